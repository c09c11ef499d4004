// EXTENDED on the x87 unit: every x87 instruction of the runtime is here.
// The unit computes in the 80-bit format itself; its control word sets the
// precision, the rounding and which exceptions trap.
#pragma once

#include <bit>
#include <cstdint>
#include <limits>

#include "fieldio/detail/extended/traps.h"

namespace fieldio {

using EXTENDED = long double;

static_assert(std::numeric_limits<EXTENDED>::digits == 64 &&
                  std::numeric_limits<EXTENDED>::max_exponent == 16384,
              "the x87 backend needs long double to be the 80-bit format");

}  // namespace fieldio

namespace fieldio::extended {

// The exceptions that trap: their mask bits in the control word and their
// flags in the status word sit at the same places.
constexpr uint16_t TRAPINVALID = 0x01;     // INVALIDOPERATION
constexpr uint16_t TRAPZERODIVIDE = 0x04;  // DIVISIONBYZERO
constexpr uint16_t TRAPOVERFLOW = 0x08;    // FLOATOVERFLOW
constexpr uint16_t TRAPS = TRAPINVALID | TRAPZERODIVIDE | TRAPOVERFLOW;

// The program's settings: 64-bit significands, round to nearest, and the
// three traps above unmasked; denormal operands, underflow and inexact
// results are masked and give results.
constexpr uint16_t CONTROLWORD = 0x1332;

inline void LOADCONTROL(uint16_t word) { __asm__ volatile("fldcw %0" : : "m"(word)); }

// The unit's traps are processor faults: they reach the platform's fault
// handler, and no operation calls the error path itself.
inline void CATCHTRAPS(TRAPHANDLER) {}

// Loads the settings, leaving any other state of the unit as it is.
inline void SETFPU() { LOADCONTROL(CONTROLWORD); }

// Clears the register stack and every pending exception, then SETFPU: the
// state at program start, for the error path after a fault.
inline void RESETFPU() {
  __asm__ volatile("fninit");
  SETFPU();
}

// The same settings with every trap masked, for checks that run the
// conversions in their own process: an exception then shows as a flag.
inline void MASKTRAPS() { LOADCONTROL(CONTROLWORD | TRAPS); }
inline void CLEARFLAGS() { __asm__ volatile("fnclex"); }
// The trapping exceptions raised since CLEARFLAGS.
inline uint16_t RAISEDFLAGS() {
  uint16_t status;
  __asm__ volatile("fnstsw %0" : "=m"(status));
  return status & TRAPS;
}

// The unit raises a pending exception only at its next waiting
// instruction. This waits, so that an overflow in making x faults here,
// while the frame is still that of the function that made it.
inline void AWAITFAULT(EXTENDED x) { __asm__ volatile("fwait" : : "f"(x)); }

// From 2^63 on every EXTENDED is a whole number.
constexpr EXTENDED TWO63 = 9223372036854775808.0L;
constexpr EXTENDED TWO62 = 4611686018427387904.0L;

}  // namespace fieldio::extended

// X rounded to REAL (to nearest), beyond REAL's range the overflow fault.
// A macro, so that the store and its wait are the calling code's own
// instructions (see reportline.h): the fault's address names the caller's
// line, and its frame is the caller's.
#define RTL_ROUNDTOREAL(X)                                      \
  __extension__({                                               \
    ::fieldio::REAL RTL_ROUNDED;                                \
    __asm__ volatile("fstpl %0\n\tfwait"                        \
                     : "=m"(RTL_ROUNDED)                        \
                     : "t"(static_cast<::fieldio::EXTENDED>(X)) \
                     : "st");                                   \
    RTL_ROUNDED;                                                \
  })

namespace fieldio {

// The value of sign and biased exponent se and significand m: the unit's
// register image, which is what a long double holds in memory.
constexpr EXTENDED FROMBITS(uint16_t se, uint64_t m) {
  struct IMAGE {
    uint64_t SIGNIFICAND;
    uint16_t SIGNEXPONENT;
    uint16_t PADDING[(sizeof(EXTENDED) - 10) / 2];
  };
  return std::bit_cast<EXTENDED>(IMAGE{m, se, {}});
}

// int(x): the integer part, toward zero, of any finite x.
inline EXTENDED INT(EXTENDED x) {
  if (x >= 0 && x < extended::TWO62) {
    // x + 2^63 lies where the unit in the last place is 1, so the sum holds
    // x rounded to a whole number and taking 2^63 off again is exact; one
    // step down undoes a rounding up. No control word switch, as a
    // conversion to an integer would need.
    const EXTENDED i = (x + extended::TWO63) - extended::TWO63;
    return i > x ? i - 1 : i;
  }
  if (!(x < extended::TWO63 && x > -extended::TWO63)) return x;
  const EXTENDED i = static_cast<EXTENDED>(static_cast<int64_t>(x));
  return i == 0 && x < 0 ? -i : i;  // int(-0.5) is -0
}

// trunc(x): the integer part as a 64-bit integer, toward zero; |x| < 2^63.
inline int64_t TRUNC(EXTENDED x) {
  if (x >= 0 && x < extended::TWO62) {
    // A whole number is stored as it is in any rounding mode, so this needs
    // no switch of the control word as a conversion would.
    int64_t i;
    __asm__("fistpll %0" : "=m"(i) : "t"(INT(x)) : "st");
    return i;
  }
  return static_cast<int64_t>(x);
}

// frac(x) = x - int(x); the subtraction is exact.
inline EXTENDED FRAC(EXTENDED x) { return x - INT(x); }

inline EXTENDED DECIMALSTEP(EXTENDED r, int digit) { return r * 10 + digit; }

}  // namespace fieldio
