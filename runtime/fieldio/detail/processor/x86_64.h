// The x86-64 processor as the error path sees it. Every function keeps a
// frame pointer (the build asks for one). On Linux that makes the frames a
// chain of frame records; 64-bit Windows lets a function point it into the
// middle of its frame, and the walk there goes by the unwind tables. How
// a stopped thread's registers are read is the platform's: each platform
// file reads them from what its system hands over.
#pragma once

#include <cstdint>

#include "fieldio/detail/processor/framerecord.h"

namespace fieldio::processor {

// The report names a call by the last byte of its call instruction, one
// before the return point: that byte belongs to the calling line, while
// the return point may already belong to the next one.
inline const void *CALLSITE(const void *returnpoint) {
  return static_cast<const char *>(returnpoint) - 1;
}

// The registers of a thread stopped by a fault.
struct REGISTERS {
  uintptr_t PC;
  uintptr_t SP;
  uintptr_t FP;
};

// The place to name for a fault: the faulting instruction. A call through
// a null pointer faults at address 0; the call's return point is then on
// top of the stack, and the call is the place.
inline const void *FAULTPLACE(const REGISTERS &r) {
  if (r.PC == 0 && r.SP != 0) return CALLSITE(*reinterpret_cast<const void *const *>(r.SP));
  return reinterpret_cast<const void *>(r.PC);
}

// Whether an integer division can trap: a zero divisor, or a quotient
// that does not fit.
constexpr bool DIVISIONTRAPS = true;

// Integer division raises the same trap for a zero divisor and for a
// quotient that does not fit (the minimum divided by -1). The compilers
// sign-extend the dividend, so a signed division (idiv) whose dividend is
// its type's minimum is the overflow. ip is the faulting instruction, rax
// and rdx the dividend's registers.
inline bool ISDIVISIONOVERFLOW(const uint8_t *ip, uint64_t rax, uint64_t rdx) {
  int bits = 32;
  for (;; ++ip) {
    if (*ip == 0x66) bits = 16;  // operand size
    else if (*ip == 0x67 || *ip == 0x2E || *ip == 0x3E || *ip == 0x26 || *ip == 0x36 ||
             *ip == 0x64 || *ip == 0x65 || *ip == 0xF0)
      continue;  // address size, segments, lock
    else break;
  }
  if ((*ip & 0xF0) == 0x40) {  // REX; W makes it 64 bits
    if (*ip & 8) bits = 64;
    ++ip;
  }
  if (*ip == 0xF6) bits = 8;
  else if (*ip != 0xF7) return false;
  if (((ip[1] >> 3) & 7) != 7) return false;  // div, not idiv
  switch (bits) {
    case 8:
      return (rax & 0xFFFF) == 0xFF80;
    case 16:
      return (rax & 0xFFFF) == 0x8000 && (rdx & 0xFFFF) == 0xFFFF;
    case 32:
      return (rax & 0xFFFFFFFF) == 0x80000000 && (rdx & 0xFFFFFFFF) == 0xFFFFFFFF;
    default:
      return rax == 0x8000000000000000 && rdx == ~uint64_t{0};
  }
}

}  // namespace fieldio::processor
