// The processor this runtime is built for, decided here once: which
// processor file describes its frames and faults (processor.h), whether
// it has the x87 unit that EXTENDED arithmetic runs on (extended.h; without
// it, the same arithmetic in software), and its one instruction that the
// software arithmetic uses. The build asks this file too (CMakeLists.txt).
#pragma once

#include <cstdint>

#if defined(__x86_64__)
#define RTL_CPU_X86_64 1
#define RTL_HAS_X87 1
#define RTL_HAS_WIDEDIVIDE 1
#elif defined(__aarch64__)
#define RTL_CPU_AARCH64 1
#define RTL_HAS_X87 0
#define RTL_HAS_WIDEDIVIDE 0
#elif defined(__wasm32__)
#define RTL_CPU_WASM32 1
#define RTL_HAS_X87 0
#define RTL_HAS_WIDEDIVIDE 0
#else
#error "no frame layout and no arithmetic chosen for this processor"
#endif

namespace fieldio::processor {

#if RTL_HAS_WIDEDIVIDE
// (hi:lo) / d in one instruction, the remainder to r; hi < d, so the
// quotient fits and the division never traps.
inline uint64_t WIDEDIVIDE(uint64_t hi, uint64_t lo, uint64_t d, uint64_t &r) {
  uint64_t q;
  __asm__("divq %[d]" : "=a"(q), "=d"(r) : "a"(lo), "d"(hi), [d] "rm"(d) : "cc");
  return q;
}
#endif

}  // namespace fieldio::processor
