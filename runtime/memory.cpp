// Heap memory for the programs' records.
#include "platform.h"
#include "rtl.h"

[[gnu::noinline]] void *GETMEM(size_t size) {
  void *p = platform::ALLOCATE(size);
  if (p == nullptr) RUNERROR(203);
  return p;
}
