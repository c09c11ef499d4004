// The 64-bit ARM processor (A64) as the error path sees it. Every function
// keeps a frame pointer in x29 (the build asks for one, leaf functions
// too), which points at its frame record: the frames form a chain as on
// x86-64.
//
// Which faults the processor raises: memory faults (ACCESSVIOLATION, or
// STACKOVERFLOW near the stack pointer), undefined instructions and bus
// errors, such as a misaligned stack pointer or a mapped page beyond its
// file's end (ACCESSVIOLATION). It raises no arithmetic fault at all.
// Floating-point traps are optional in the architecture and absent from
// common cores, and EXTENDED is computed in software here anyway, which
// raises its three arithmetic errors itself. Integer division never traps:
// a zero divisor gives 0, and the minimum divided by -1 gives the minimum.
// The runtime compiles in no check in their place: neither program divides
// an integer by anything but a constant, so a zero divisor or that overflow
// cannot arise from any input.
#pragma once

#include <cstdint>

#include "fieldio/detail/processor/framerecord.h"

namespace fieldio::processor {

// Whether an integer division can trap (see above).
constexpr bool DIVISIONTRAPS = false;

// Every instruction is 4 bytes, so the call (bl or blr) lies 4 bytes before
// its return point. It belongs to the calling line, while the return point
// may already belong to the next one.
inline const void *CALLSITE(const void *returnpoint) {
  return static_cast<const char *>(returnpoint) - 4;
}

// The registers of a thread stopped by a fault; LR is x30, the link
// register that a call leaves its return point in.
struct REGISTERS {
  uintptr_t PC;
  uintptr_t SP;
  uintptr_t FP;
  uintptr_t LR;
};

// The place to name for a fault: the faulting instruction. A call through
// a null pointer faults at address 0 with the call's return point in the
// link register, and the call is the place.
inline const void *FAULTPLACE(const REGISTERS &r) {
  if (r.PC == 0 && r.LR != 0) return CALLSITE(reinterpret_cast<const void *>(r.LR));
  return reinterpret_cast<const void *>(r.PC);
}

}  // namespace fieldio::processor
