// The records' allocator (fieldio/detail/memory/memory.h) packs records
// into blocks of the platform's memory: every record must lie wholly inside
// the block it was taken from, whatever the mix of sizes, up to each
// block's last byte. Which allocation holds an address, and how far it
// reaches, the platform's allocator says: under the address sanitizer its
// own allocator, elsewhere the C library's calloc, which this test watches.
#include "fieldio/detail/memory/memory.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <set>
#include <vector>

#include "buildlimits.h"

#if GPA_SANITIZED
#include <sanitizer/asan_interface.h>
#endif

using namespace fieldio;
using namespace fieldio::memory;

namespace {

// An allocation of the platform's: [LOW, HIGH).
struct SPAN {
  uintptr_t LOW = 0, HIGH = 0;
};

#if !GPA_SANITIZED
// The allocations made while WATCHING, noted without allocating.
constexpr size_t MAXSPANS = 256;
SPAN SPANS[MAXSPANS];
size_t SPANCOUNT = 0;
bool WATCHING = false;
#endif

}  // namespace

#if !GPA_SANITIZED
// The platform takes its memory from calloc: this one is the C library's,
// noted.
extern "C" void *__libc_calloc(size_t n, size_t size);
extern "C" void *calloc(size_t n, size_t size) noexcept {
  void *p = __libc_calloc(n, size);
  if (WATCHING && p != nullptr && SPANCOUNT < MAXSPANS) {
    const auto low = reinterpret_cast<uintptr_t>(p);
    SPANS[SPANCOUNT++] = {low, low + n * size};
  }
  return p;
}
#endif

namespace {

void WATCH(bool on) {
#if !GPA_SANITIZED
  WATCHING = on;
#else
  (void)on;
#endif
}

// The allocation that holds p; an empty span when none does.
SPAN BLOCKOF(const char *p) {
  const auto at = reinterpret_cast<uintptr_t>(p);
#if GPA_SANITIZED
  char name[64];
  void *region = nullptr;
  size_t size = 0;
  const char *kind =
      __asan_locate_address(const_cast<char *>(p), name, sizeof name, &region, &size);
  if (std::strcmp(kind, "heap") != 0) return {};
  const auto low = reinterpret_cast<uintptr_t>(region);
  return at >= low && at < low + size ? SPAN{low, low + size} : SPAN{};
#else
  for (size_t i = 0; i < SPANCOUNT; ++i)
    if (at >= SPANS[i].LOW && at < SPANS[i].HIGH) return SPANS[i];
  return {};
#endif
}

struct RECORD {
  char *AT;
  size_t SIZE;
};

// Kept for the whole run: blocks are never given back, and records that
// nothing points to would be leaks to the leak checker.
std::vector<RECORD> *const RECORDS = new std::vector<RECORD>;

TEST(Records, EachLiesInsideItsBlock) {
  // Records of a few sizes, then a run of the smallest, which fills the
  // block in hand to its last byte before the next one is begun; three
  // times over, so that several blocks end so.
  constexpr size_t SIZES[] = {1, 24, 40, 100, 250};
  constexpr int MIXED = 100, SMALLEST = 2000, ROUNDS = 3;
  RECORDS->reserve(ROUNDS * (MIXED * std::size(SIZES) + SMALLEST));
  WATCH(true);
  for (int round = 0; round < ROUNDS; ++round) {
    for (int i = 0; i < MIXED; ++i)
      for (size_t size : SIZES) RECORDS->push_back({static_cast<char *>(GETMEM(size)), size});
    for (int i = 0; i < SMALLEST; ++i) RECORDS->push_back({static_cast<char *>(GETMEM(16)), 16});
  }
  WATCH(false);

  std::set<uintptr_t> blocks;
  size_t outside = 0;
  for (const RECORD &r : *RECORDS) {
    const SPAN b = BLOCKOF(r.AT);
    blocks.insert(b.LOW);
    if (b.LOW == 0 || reinterpret_cast<uintptr_t>(r.AT) + r.SIZE > b.HIGH) ++outside;
    // A record is the program's to fill.
    std::memset(r.AT, 0xA5, r.SIZE);
  }
  EXPECT_GE(blocks.size(), 3u) << "the records filled too few blocks to test their ends";
  EXPECT_EQ(outside, 0u) << "records run past the end of their block";
}

#if GPA_SANITIZED
// Under the address sanitizer the rest of a block is poisoned: a byte
// just past a record is addressable only where the next record begins.
TEST(Records, TheRestOfABlockIsPoisoned) {
  std::vector<RECORD> records;
  for (int i = 0; i < 50; ++i)
    for (size_t size : {1, 8, 24, 40, 64, 100, 250}) {
      records.push_back({static_cast<char *>(GETMEM(size)), size});
      RECORDS->push_back(records.back());
    }
  std::set<const char *> starts;
  for (const RECORD &r : records) starts.insert(r.AT);
  for (const RECORD &r : records) {
    EXPECT_EQ(__asan_region_is_poisoned(r.AT, r.SIZE), nullptr);
    if (starts.count(r.AT + r.SIZE) == 0) {
      EXPECT_TRUE(__asan_address_is_poisoned(r.AT + r.SIZE)) << "after a record of " << r.SIZE;
    }
  }
}
#endif

}  // namespace
