// What the fuzz targets share: a check that aborts (so the fuzzer keeps the
// input), and the bits of a value.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "extendedbits.h"
#include "fieldio/rtl.h"

// Tests of the runtime: its names, unqualified.
using namespace fieldio;

#define FUZZCHECK(c)                                                                 \
  do {                                                                               \
    if (!(c)) {                                                                      \
      std::fprintf(stderr, "%s:%d: invariant broken: %s\n", __FILE__, __LINE__, #c); \
      std::abort();                                                                  \
    }                                                                                \
  } while (0)

inline std::string HEXBITS(REAL r) {
  uint64_t u;
  std::memcpy(&u, &r, sizeof u);
  char s[17];
  std::snprintf(s, sizeof s, "%016llx", static_cast<unsigned long long>(u));
  return s;
}
