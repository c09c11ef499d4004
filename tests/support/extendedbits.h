// An EXTENDED's 80 bits, whichever backend holds the value: in memory the
// 64-bit significand comes first, then sign and exponent; the rest of the
// object is padding.
#pragma once

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "fieldio/detail/extended/extended.h"

// Tests of the runtime: its names, unqualified.
using namespace fieldio;

inline bool SAMEBITS(EXTENDED a, EXTENDED b) { return std::memcmp(&a, &b, 10) == 0; }

// "SSSS:MMMMMMMMMMMMMMMM": sign and exponent, then the significand.
inline std::string BITSOF(EXTENDED x) {
  uint64_t m;
  uint16_t se;
  std::memcpy(&m, &x, 8);
  std::memcpy(&se, reinterpret_cast<const char *>(&x) + 8, 2);
  char s[24];
  std::snprintf(s, sizeof s, "%04X:%016" PRIX64, se, m);
  return s;
}
