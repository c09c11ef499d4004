// Integers to and from text, for the integer field reads and writes.
#pragma once

#include <cstring>

#include "fieldio/rtl.h"

namespace fieldio::conversions {

// The value of an integer token: blanks and tabs first, an optional sign,
// an optional base prefix ("$", "x", "X" or "0x" for 16, "%" for 2, "&"
// for 8), then digits. pos is 0 when the whole text was accepted,
// otherwise the 1-based index at which it stopped being acceptable, and
// the value is 0.
LONGINT PARSEINTEGER(const char *s, uint8_t len, LONGINT &pos);

// "00" to "99": the digits go two at a time, half the divisions.
inline constexpr char DIGITPAIRS[201] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// The decimal text of v, "-" first when negative, written at `to`, which
// has room for INTTEXTMAX characters; the result is its length. Inline:
// the integer field writes it straight into the stream's buffer.
constexpr size_t INTTEXTMAX = 11;
inline uint8_t INT_STR(LONGINT v, char *to) {
  // The magnitude is unsigned so that the most negative value has one too.
  uint32_t u = static_cast<uint32_t>(v);
  const uint8_t sign = v < 0;
  if (sign) {
    u = 0u - u;
    *to++ = '-';
  }
  // Small values, ages for one, have their own short way.
  if (u < 10) {
    *to = static_cast<char>('0' + u);
    return static_cast<uint8_t>(sign + 1);
  }
  if (u < 100) {
    std::memcpy(to, DIGITPAIRS + 2 * u, 2);
    return static_cast<uint8_t>(sign + 2);
  }
  // Count the digits, then write them from the last one back.
  uint8_t n = 3;
  for (uint64_t p = 1000; u >= p; p *= 10) ++n;
  char *at = to + n;
  while (u >= 100) {
    at -= 2;
    std::memcpy(at, DIGITPAIRS + 2 * (u % 100), 2);
    u /= 100;
  }
  if (u >= 10) std::memcpy(at - 2, DIGITPAIRS + 2 * u, 2);
  else at[-1] = static_cast<char>('0' + u);
  return static_cast<uint8_t>(sign + n);
}

}  // namespace fieldio::conversions
