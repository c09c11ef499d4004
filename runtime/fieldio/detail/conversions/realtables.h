// The constants of the real-number conversions. Each is made the same way
// by any EXTENDED backend: by its bits, or by the very operations that
// would make it at run time, so that no compiler's reading of a decimal
// literal is involved.
#pragma once

#include <array>

#include "fieldio/detail/extended/extended.h"

namespace fieldio::conversions::realtables {

// The EXTENDED values nearest to 1 - 10^-15, 0.1 - 10^-15 and 5 - 10^-15.
constexpr EXTENDED T1 = FROMBITS(0x3FFE, 0xFFFFFFFFFFFFB7F1);
constexpr EXTENDED T2 = FROMBITS(0x3FFB, 0xCCCCCCCCCCCA8C57);
constexpr EXTENDED T5 = FROMBITS(0x4001, 0x9FFFFFFFFFFFF6FE);

// The base of the digits, for the steps that scale by it.
constexpr EXTENDED TEN = EXTENDED(10);

// The largest finite EXTENDED.
constexpr EXTENDED LARGEST = FROMBITS(0x7FFE, 0xFFFFFFFFFFFFFFFF);

// 10^0 .. 10^27 are exact in EXTENDED (5^27 < 2^64), so a table gives the
// same value as multiplying 1 by 10 that many times.
constexpr int EXACTPOWERS = 27;
constexpr std::array<EXTENDED, EXACTPOWERS + 1> POWERS = [] {
  std::array<EXTENDED, EXACTPOWERS + 1> t{};
  t[0] = EXTENDED(1);
  for (int i = 1; i <= EXACTPOWERS; ++i) t[i] = t[i - 1] * TEN;
  return t;
}();

// 0.5 / 10^n, each one division rounded to nearest as at run time, for the
// rounding of up to 16 decimals.
constexpr int HALFSTEPS = 16;
constexpr std::array<EXTENDED, HALFSTEPS + 1> HALFSTEP = [] {
  const EXTENDED half = EXTENDED(1) / EXTENDED(2);
  std::array<EXTENDED, HALFSTEPS + 1> t{};
  for (int i = 0; i <= HALFSTEPS; ++i) t[i] = half / POWERS[i];
  return t;
}();

}  // namespace fieldio::conversions::realtables
