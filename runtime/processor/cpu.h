// The processor this runtime is built for, decided here once: which
// processor file describes its frames and faults (processor.h), whether
// it has the x87 unit that EXTENDED arithmetic runs on (extended.h; without
// it, the same arithmetic in software), its one instruction that the
// software arithmetic uses, and how a function names its own frame
// (RTL_HERE). The build asks this file too (CMakeLists.txt).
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

// The frame of the function that writes it, as the error path walks
// frames: an error raised by a call is given the frame of the function
// whose call the report names, and steps once from it to that call and
// the caller's frame. The frame pointer, which every function keeps; in
// WebAssembly, whose frames are not in the program's memory, the
// function's place on the platform's record of the engine's call stack,
// taken as it is asked for.
#if RTL_CPU_WASM32
namespace fieldio::platform {
uintptr_t HERE();
}
#define RTL_HERE() ::fieldio::platform::HERE()
#else
#define RTL_HERE() reinterpret_cast<uintptr_t>(__builtin_frame_address(0))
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
