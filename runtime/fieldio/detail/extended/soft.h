// EXTENDED in software: the 80-bit extended format with the x87's results
// bit for bit, under the programs' settings (64-bit precision, rounding to
// nearest; invalid operation, division by zero and overflow trap). The
// backend for a processor without the unit, and for any build that asks
// for it. Everything is constexpr, so tables of constants are computed by
// the compiler with the same rounding; there, a trap is a compile error.
#pragma once

#include <concepts>
#include <cstdint>
#include <type_traits>

#include "fieldio/detail/errors/errors.h"
#include "fieldio/detail/errors/reportline.h"
#include "fieldio/detail/extended/soft_arith.h"
#include "fieldio/detail/extended/soft_convert.h"
#include "fieldio/detail/extended/soft_format.h"
#include "fieldio/detail/extended/traps.h"
#include "fieldio/detail/platform/platform.h"

namespace fieldio::extended {

// The exceptions that trap, as flags; run-time errors INVALIDOPERATION,
// DIVISIONBYZERO and FLOATOVERFLOW.
constexpr uint16_t TRAPINVALID = softext::IE;
constexpr uint16_t TRAPZERODIVIDE = softext::ZE;
constexpr uint16_t TRAPOVERFLOW = softext::OE;

}  // namespace fieldio::extended

namespace fieldio::softext {

using extended::TRAPINVALID;
using extended::TRAPOVERFLOW;
using extended::TRAPZERODIVIDE;

inline constexpr uint16_t TRAPS = TRAPINVALID | TRAPZERODIVIDE | TRAPOVERFLOW;

// The unit's state as far as it shows: whether the traps are masked, and
// which trapping exceptions were raised while they were. Per thread, as a
// control word is, and masked until SETFPU, as a new thread's unit is.
struct TRAPSTATE {
  bool MASKED;
  uint16_t RAISED;
};
inline thread_local constinit TRAPSTATE STATE{true, 0};

// Where an operation that traps goes, set by CATCHTRAPS: the runtime's
// error path in a program, which does not return. frame is the frame of
// the operation itself: the report names the call of the operation and
// walks from the caller's frame, as a trap of the unit names the
// instruction and walks from its function's frame.
inline constinit extended::TRAPHANDLER TRAPSINK = nullptr;

// An operation raised a trapping exception: with the traps masked it is
// recorded and the operation's result stands; otherwise the program ends.
// frame is the trapping operation's own frame (RTL_RAISEHERE).
[[gnu::noinline, gnu::cold]] inline void RAISE(uint16_t flags, uintptr_t frame) {
  if (STATE.MASKED) {
    STATE.RAISED |= flags & TRAPS;
    return;
  }
  TRAPSINK(flags & IE ? INVALIDOPERATION : flags & ZE ? DIVISIONBYZERO : FLOATOVERFLOW, frame);
  __builtin_unreachable();
}

}  // namespace fieldio::softext

// An operation's trap, raised from the operation's own frame. The mark
// after the call keeps it a call: as the operation's last act it could
// otherwise become a jump that leaves the frame it names (reportline.h).
#define RTL_RAISEHERE(FLAGS)                      \
  do {                                            \
    ::fieldio::softext::RAISE(FLAGS, RTL_HERE()); \
    RTL_ONLINE();                                 \
  } while (0)

namespace fieldio::softext {

// The trap of an operation made inline, raised as every operation raises
// its own: this call is the operation's, named in the function that made
// it, and its frame is the one RTL_HERE() gives here.
[[gnu::noinline, gnu::cold]] inline void RAISEINLINE(uint16_t flags) { RTL_RAISEHERE(flags); }

}  // namespace fieldio::softext

namespace fieldio {

class EXTENDED {
 public:
  constexpr EXTENDED() = default;  // +0
  template <std::integral T>
  requires(std::is_signed_v<T> || sizeof(T) < sizeof(int64_t)) constexpr EXTENDED(T i)
      : V(softext::FROMINT64(static_cast<int64_t>(i))) {}
  constexpr EXTENDED(double d) : V(INLINECHECK(softext::FROMDOUBLE(d))) {}
  // A long double literal would pass through double, or be some other
  // format altogether: constants come from their bits (FROMBITS).
  EXTENDED(long double) = delete;

  // The register image; tests compare it.
  constexpr softext::BITS RAW() const { return V; }

  // The four operations that can trap in the conversions are calls of
  // their own, so that a trap names the call, on the caller's line.
  [[gnu::noinline]] friend constexpr EXTENDED operator+(EXTENDED a, EXTENDED b) {
    const softext::RESULT r = softext::ADD(a.V, b.V);
    if (r.FLAGS & softext::TRAPS) [[unlikely]]
      RTL_RAISEHERE(r.FLAGS);
    return EXTENDED(r.VALUE);
  }
  [[gnu::noinline]] friend constexpr EXTENDED operator-(EXTENDED a, EXTENDED b) {
    const softext::RESULT r = softext::SUB(a.V, b.V);
    if (r.FLAGS & softext::TRAPS) [[unlikely]]
      RTL_RAISEHERE(r.FLAGS);
    return EXTENDED(r.VALUE);
  }
  [[gnu::noinline]] friend constexpr EXTENDED operator*(EXTENDED a, EXTENDED b) {
    const softext::RESULT r = softext::MUL(a.V, b.V);
    if (r.FLAGS & softext::TRAPS) [[unlikely]]
      RTL_RAISEHERE(r.FLAGS);
    return EXTENDED(r.VALUE);
  }
  [[gnu::noinline]] friend constexpr EXTENDED operator/(EXTENDED a, EXTENDED b) {
    const softext::RESULT r = softext::DIV(a.V, b.V);
    if (r.FLAGS & softext::TRAPS) [[unlikely]]
      RTL_RAISEHERE(r.FLAGS);
    return EXTENDED(r.VALUE);
  }
  friend constexpr EXTENDED operator-(EXTENDED a) { return EXTENDED(softext::NEG(a.V)); }

  // As the compiler compares long doubles on the unit: < <= > >= as fcomi,
  // which finds any NaN invalid; == and != as fucomi, only a signalling
  // one. Without a NaN the flags cannot matter (DE is masked), so the rest
  // is one compare of the order keys.
  friend constexpr bool operator<(EXTENDED a, EXTENDED b) {
    return ORDERED(a, b) && KEY(a) < KEY(b);
  }
  friend constexpr bool operator<=(EXTENDED a, EXTENDED b) {
    return ORDERED(a, b) && KEY(a) <= KEY(b);
  }
  friend constexpr bool operator>(EXTENDED a, EXTENDED b) {
    return ORDERED(a, b) && KEY(a) > KEY(b);
  }
  friend constexpr bool operator>=(EXTENDED a, EXTENDED b) {
    return ORDERED(a, b) && KEY(a) >= KEY(b);
  }
  friend constexpr bool operator==(EXTENDED a, EXTENDED b) {
    if (softext::ISNAN(a.V) || softext::ISNAN(b.V)) [[unlikely]] {
      INLINECHECK(softext::COMPARE(a.V, b.V).FLAGS);
      return false;
    }
    return KEY(a) == KEY(b);
  }

  // The integer part toward zero, and what is left beside it.
  friend constexpr EXTENDED INT(EXTENDED a) { return EXTENDED(INLINECHECK(softext::INT(a.V))); }
  friend constexpr EXTENDED FRAC(EXTENDED a) { return EXTENDED(INLINECHECK(softext::FRAC(a.V))); }
  // The integer part as a 64-bit integer; out of range is an invalid operation.
  friend constexpr int64_t TRUNC(EXTENDED a) {
    const softext::STORED<int64_t> s = softext::TOINT64(a.V);
    INLINECHECK(s.FLAGS);
    return s.VALUE;
  }
  // The one rounding to REAL; beyond its range is an overflow, named at
  // the call, in the caller's frame (TOREAL, checks.h).
  [[gnu::noinline]] friend constexpr double ROUNDTOREAL(EXTENDED a) {
    const softext::STORED<double> s = softext::TODOUBLE(a.V);
    if (s.FLAGS & softext::TRAPS) [[unlikely]]
      RTL_RAISEHERE(s.FLAGS);
    return s.VALUE;
  }

  // r * 10 + digit. While r is a whole number below 2^59 both steps are
  // exact, and integer arithmetic gives the same bits; otherwise the two
  // operations.
  friend constexpr EXTENDED DECIMALSTEP(EXTENDED r, int digit) {
    const int32_t e = softext::EXPONENT(r.V) - softext::BIAS;
    if (e >= 0 && e < 59 && !softext::SIGN(r.V) && (r.V.SIG << 1 << e) == 0)
      return EXTENDED(static_cast<int64_t>(r.V.SIG >> (63 - e)) * 10 + digit);
    if (softext::ISZERO(r.V) && !softext::SIGN(r.V)) return EXTENDED(digit);
    return r * EXTENDED(10) + EXTENDED(digit);
  }

  friend constexpr EXTENDED FROMBITS(uint16_t se, uint64_t m);

 private:
  constexpr explicit EXTENDED(softext::BITS v) : V(v) {}

  static constexpr softext::I128 KEY(EXTENDED a) { return softext::ORDERKEY(a.V); }
  static constexpr bool ORDERED(EXTENDED a, EXTENDED b) {
    if (softext::ISNAN(a.V) || softext::ISNAN(b.V)) [[unlikely]] {
      INLINECHECK(softext::IE);
      return false;
    }
    return true;
  }

  // The operations made inline trap only on operands that the conversions
  // never give them (NaNs, infinities, integers beyond 64 bits).
  static constexpr void INLINECHECK(uint16_t flags) {
    if (flags & softext::TRAPS) [[unlikely]] {
      softext::RAISEINLINE(flags);
      RTL_ONLINE();
    }
  }
  static constexpr softext::BITS INLINECHECK(softext::RESULT r) {
    INLINECHECK(r.FLAGS);
    return r.VALUE;
  }

  softext::BITS V{0, 0};
};

}  // namespace fieldio

// As on the x87 unit, a macro: the rounding is a call here, so its trap
// names the caller's line through the mark TOREAL puts after it.
#define RTL_ROUNDTOREAL(X) ROUNDTOREAL(X)

namespace fieldio {

// The value of sign and biased exponent se and significand m, any
// encoding the operations make (see fieldio/detail/extended/soft_format.h).
constexpr EXTENDED FROMBITS(uint16_t se, uint64_t m) { return EXTENDED(softext::BITS{m, se}); }

}  // namespace fieldio

namespace fieldio::extended {

// Each operation traps where it is made: nothing is left pending.
constexpr void AWAITFAULT(EXTENDED) {}

// The error path that an unmasked trap calls.
inline void CATCHTRAPS(TRAPHANDLER handler) { softext::TRAPSINK = handler; }
// The program's settings: the traps unmasked.
inline void SETFPU() { softext::STATE.MASKED = false; }
// After a fault: nothing raised, the program's settings.
inline void RESETFPU() { softext::STATE = {false, 0}; }

inline void MASKTRAPS() { softext::STATE.MASKED = true; }
inline void CLEARFLAGS() { softext::STATE.RAISED = 0; }
// The trapping exceptions raised since CLEARFLAGS.
inline uint16_t RAISEDFLAGS() { return softext::STATE.RAISED; }

}  // namespace fieldio::extended
