// Heap memory for the programs' records.
#include "memory/memory.h"

#include <cstddef>

#include "errors/errors.h"
#include "errors/reportline.h"
#include "platform/platform.h"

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

namespace fieldio::memory {

namespace {

// A record is never released, so records are laid one after another in
// blocks taken from the platform. One longer than a cache line starts a
// line and takes whole lines: its fields sit at the same place in their
// line whichever record it is, and a list walked out of allocation order
// touches no more lines per record than the record must have. Shorter ones
// are packed in steps of 16 bytes, the platform's alignment, as densely as
// the platform would have put them. A record larger than a quarter of a
// block, and any record once a block cannot be had, is allocated alone, as
// every record is under the address sanitizer, whose red zones need
// records apart.
constexpr size_t CACHELINE = 64;
constexpr size_t ALIGNMENT = alignof(std::max_align_t);
constexpr size_t BLOCKSIZE = 64 * 1024;

thread_local constinit char *NEXTFREE = nullptr;
thread_local constinit size_t FREELEFT = 0;

void *ALONE(size_t size) {
  void *p = platform::ALLOCATE(size);
  if (p == nullptr) RTL_ENDSHERE(run::RUNERRORENTRY(MEMORYEXHAUSTED));
  return p;
}

}  // namespace

[[gnu::noinline]] void *GETMEM(size_t size) {
  if (RTL_SANITIZED || size > BLOCKSIZE / 4) return ALONE(size);
  const size_t step = size > CACHELINE ? CACHELINE : ALIGNMENT;
  const size_t taken = (size + step - (size != 0)) / step * step;
  if (taken > FREELEFT) [[unlikely]] {
    // The platform's memory is zero-filled, and so is every record.
    char *block = static_cast<char *>(platform::ALLOCATE(BLOCKSIZE + CACHELINE));
    if (block == nullptr) return ALONE(size);
    const uintptr_t skip = (CACHELINE - reinterpret_cast<uintptr_t>(block) % CACHELINE) % CACHELINE;
    NEXTFREE = block + skip;
    FREELEFT = BLOCKSIZE;
  }
  void *p = NEXTFREE;
  NEXTFREE += taken;
  FREELEFT -= taken;
  return p;
}

}  // namespace fieldio::memory
