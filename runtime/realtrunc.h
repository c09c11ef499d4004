// Exact truncations and small powers of ten in EXTENDED, shared by the two
// real-number conversions. None of them rounds.
#pragma once

#include <array>
#include <cstdint>

#include "rtl.h"

#if !defined(__x86_64__) && !defined(__i386__)
#error "the truncations below store through the x87 unit"
#endif

namespace realtrunc {

// From 2^63 on every EXTENDED is a whole number.
constexpr EXTENDED TWO63 = 9223372036854775808.0L;
constexpr EXTENDED TWO62 = 4611686018427387904.0L;

// int(x): the integer part, toward zero, of any finite x.
inline EXTENDED INT(EXTENDED x) {
  if (x >= 0 && x < TWO62) {
    // x + 2^63 lies where the unit in the last place is 1, so the sum holds
    // x rounded to a whole number and taking 2^63 off again is exact; one
    // step down undoes a rounding up. No control word switch, as a
    // conversion to an integer would need.
    const EXTENDED i = (x + TWO63) - TWO63;
    return i > x ? i - 1 : i;
  }
  if (!(x < TWO63 && x > -TWO63)) return x;
  const EXTENDED i = static_cast<EXTENDED>(static_cast<int64_t>(x));
  return i == 0 && x < 0 ? -i : i;  // int(-0.5) is -0
}

// trunc(x): the integer part as a 64-bit integer, toward zero; |x| < 2^63.
inline int64_t TRUNC(EXTENDED x) {
  if (x >= 0 && x < TWO62) {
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

// 10^0 .. 10^27 are exact in EXTENDED (5^27 < 2^64), so a table gives the
// same value as multiplying 1 by 10 that many times.
constexpr int EXACTPOWERS = 27;
constexpr std::array<EXTENDED, EXACTPOWERS + 1> POWERS = [] {
  std::array<EXTENDED, EXACTPOWERS + 1> t{};
  t[0] = 1;
  for (int i = 1; i <= EXACTPOWERS; ++i) t[i] = t[i - 1] * 10;
  return t;
}();

// 10^n for 0 <= n <= EXACTPOWERS.
inline EXTENDED POWER10(int n) { return POWERS[static_cast<unsigned>(n)]; }

// 0.5 / 10^n, each one division rounded to nearest as at run time, for the
// rounding of up to 16 decimals.
constexpr int HALFSTEPS = 16;
constexpr std::array<EXTENDED, HALFSTEPS + 1> HALFSTEP = [] {
  std::array<EXTENDED, HALFSTEPS + 1> t{};
  for (int i = 0; i <= HALFSTEPS; ++i) t[i] = 0.5L / POWERS[i];
  return t;
}();

}  // namespace realtrunc
