// Heap memory for the programs' records, on the platform's memory. NEW in
// rtl.h calls down to it.
#pragma once

#include <cstddef>

namespace fieldio::memory {

// Never null: a refusal is run-time error MEMORYEXHAUSTED.
void *GETMEM(size_t size);

}  // namespace fieldio::memory
