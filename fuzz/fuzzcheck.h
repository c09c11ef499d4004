// What the fuzz targets share: a check that aborts (so the fuzzer keeps the
// input), and the x87 status flags that tell an overflow in-process, where
// the traps the programs enable are masked.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "rtl.h"

#define FUZZCHECK(c)                                                        \
  do {                                                                      \
    if (!(c)) {                                                             \
      std::fprintf(stderr, "%s:%d: invariant broken: %s\n", __FILE__,       \
                   __LINE__, #c);                                           \
      std::abort();                                                         \
    }                                                                       \
  } while (0)

constexpr uint16_t FPU_IE = 0x01;  // invalid operation: 207 in a program
constexpr uint16_t FPU_ZE = 0x04;  // division by zero: 200
constexpr uint16_t FPU_OE = 0x08;  // overflow: 205

// The programs' settings (extended precision, round to nearest) with every
// exception masked, so that an overflow shows as a flag, not a signal.
inline void FPUUNMASKNOTHING() {
  const unsigned short cw = 0x133F;
  asm volatile("fldcw %0" : : "m"(cw));
}
inline void FPUCLEAR() { asm volatile("fnclex"); }
inline uint16_t FPUFLAGS() {
  uint16_t sw;
  asm volatile("fnstsw %0" : "=m"(sw));
  return sw;
}

inline bool SAMEBITS(EXTENDED a, EXTENDED b) { return std::memcmp(&a, &b, 10) == 0; }

inline std::string HEXBITS(REAL r) {
  uint64_t u;
  std::memcpy(&u, &r, sizeof u);
  char s[17];
  std::snprintf(s, sizeof s, "%016llx", static_cast<unsigned long long>(u));
  return s;
}
