// The frame record that a function with a frame pointer keeps, on the
// processors whose frames form a chain through it (x86-64, and A64 as
// its procedure call standard lays it out).
#pragma once

#include <cstdint>

namespace fieldio::processor {

// What a function keeps at its frame pointer: the caller's frame pointer,
// then the return point into the caller.
struct FRAMERECORD {
  uintptr_t CALLER;
  const void *RETURNPOINT;
};

// Reads the frame record at fp, when the walk may: aligned, and inside the
// live part of the stack, [low, top). Anything else ends the walk instead
// of faulting.
inline bool READRECORD(uintptr_t fp, uintptr_t low, uintptr_t top, const void *&returnpoint,
                       uintptr_t &caller) {
  if (fp % alignof(FRAMERECORD) != 0 || fp < low || fp + sizeof(FRAMERECORD) > top) return false;
  const auto *r = reinterpret_cast<const FRAMERECORD *>(fp);
  returnpoint = r->RETURNPOINT;
  caller = r->CALLER;
  return true;
}

}  // namespace fieldio::processor
