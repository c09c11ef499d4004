// Heap memory for the programs' records.
#include "fieldio/detail/memory/memory.h"

#include <cstddef>

#include "fieldio/detail/errors/errors.h"
#include "fieldio/detail/errors/reportline.h"
#include "fieldio/detail/platform/platform.h"

#if defined(__SANITIZE_ADDRESS__)
#define RTL_SANITIZED true
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define RTL_SANITIZED true
#endif
#endif
#ifndef RTL_SANITIZED
#define RTL_SANITIZED false
#endif

// Under the address sanitizer, the part of a block not yet handed out is
// poisoned, and a record's bytes are made addressable as it is handed out:
// a read or write past a record, into the rest of the block, is reported.
#if RTL_SANITIZED
#include <sanitizer/asan_interface.h>
#define RTL_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define RTL_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define RTL_POISON(p, n) static_cast<void>(0)
#define RTL_UNPOISON(p, n) static_cast<void>(0)
#endif

namespace fieldio::memory {

namespace {

// A record is never released, so records are laid one after another in
// blocks taken from the platform. One longer than a cache line starts a
// line and takes whole lines: its fields sit at the same place in their
// line whichever record it is, and a list walked out of allocation order
// touches no more lines per record than the record must have. Shorter ones
// are packed in steps of 16 bytes, the platform's alignment, as densely as
// the platform would have put them. A record larger than a quarter of a
// block, and any record once a block cannot be had, is allocated alone.
constexpr size_t CACHELINE = 64;
constexpr size_t ALIGNMENT = alignof(std::max_align_t);
constexpr size_t BLOCKSIZE = 64 * 1024;

thread_local constinit char *NEXTFREE = nullptr;
thread_local constinit size_t FREELEFT = 0;

void *ALONE(size_t size) {
  void *p = platform::ALLOCATE(size);
  if (p == nullptr) RTL_ENDSHERE(errors::RUNERRORENTRY(MEMORYEXHAUSTED));
  return p;
}

}  // namespace

[[gnu::noinline]] void *GETMEM(size_t size) {
  if (size > BLOCKSIZE / 4) return ALONE(size);
  const size_t step = size > CACHELINE ? CACHELINE : ALIGNMENT;
  const size_t taken = (size + step - (size != 0)) / step * step;
  if (taken > FREELEFT) [[unlikely]] {
    // The platform's memory is zero-filled, and so is every record.
    char *block = static_cast<char *>(platform::ALLOCATE(BLOCKSIZE + CACHELINE));
    if (block == nullptr) return ALONE(size);
    const uintptr_t skip = (CACHELINE - reinterpret_cast<uintptr_t>(block) % CACHELINE) % CACHELINE;
    NEXTFREE = block + skip;
    FREELEFT = BLOCKSIZE;
    RTL_POISON(NEXTFREE, FREELEFT);
  }
  void *p = NEXTFREE;
  RTL_UNPOISON(p, size);
  NEXTFREE += taken;
  FREELEFT -= taken;
  return p;
}

}  // namespace fieldio::memory
