// Real numbers to and from text, every step in EXTENDED arithmetic.
#pragma once

#include <bit>
#include <cstdint>

#include "fieldio/rtl.h"

namespace fieldio::conversions {

// A REAL's 64 bits as stored: its sign, exponent and significand.
constexpr uint64_t REALBITS(REAL v) { return std::bit_cast<uint64_t>(v); }

// The text of v right-aligned in width, with decimals digits after the
// point (at most 16): fixed notation up to 10^36, scientific above.
void STR_REAL(REAL v, LONGINT width, LONGINT decimals, SHORTSTRING<255> &s);

// The value of a number token. pos is 0 when the whole text was accepted,
// otherwise the 1-based index at which it stopped being acceptable, and
// the value is 0. Overflow while scaling is the floating-point fault.
EXTENDED PARSEREAL(const char *s, uint8_t len, LONGINT &pos);

}  // namespace fieldio::conversions
