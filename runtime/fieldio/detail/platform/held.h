// The record of what a platform holds for the same-file rule, whatever the
// system: posix.h keeps its descriptors in one, win32.cpp its pipes.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace fieldio::platform {

// The first few entries are kept in the record itself, so that a program
// with a file or two takes no heap memory for them; beyond them the
// entries move to the heap, and the room doubles whenever it is full:
// there is no cap on how many a program may hold. A record is a single
// process-wide object, never copied (its entries may point into itself).
template <class ENTRY>
struct HELDRECORD {
  static constexpr size_t FIRST = 4;
  ENTRY FIRSTENTRIES[FIRST]{};
  ENTRY *ENTRIES = FIRSTENTRIES;
  size_t COUNT = 0;
  size_t ROOM = FIRST;

  constexpr HELDRECORD() = default;
  HELDRECORD(const HELDRECORD &) = delete;
  HELDRECORD &operator=(const HELDRECORD &) = delete;

  // Whether the record can take one more entry, growing it if need be;
  // false when there is no memory for that.
  bool ROOMFORONEMORE() {
    if (COUNT < ROOM) return true;
    auto *grown = static_cast<ENTRY *>(std::malloc(2 * ROOM * sizeof(ENTRY)));
    if (grown == nullptr) return false;
    std::memcpy(grown, ENTRIES, COUNT * sizeof(ENTRY));
    if (ENTRIES != FIRSTENTRIES) std::free(ENTRIES);
    ENTRIES = grown;
    ROOM *= 2;
    return true;
  }

  // Adds an entry; ROOMFORONEMORE has made the room.
  void ADD(const ENTRY &e) { ENTRIES[COUNT++] = e; }

  // Forgets the entry that match picks, if there is one: the last entry
  // takes its place.
  template <class MATCH>
  void FORGET(MATCH match) {
    for (size_t i = 0; i < COUNT; ++i) {
      if (!match(ENTRIES[i])) continue;
      ENTRIES[i] = ENTRIES[--COUNT];
      return;
    }
  }

  const ENTRY *begin() const { return ENTRIES; }
  const ENTRY *end() const { return ENTRIES + COUNT; }
};

}  // namespace fieldio::platform
