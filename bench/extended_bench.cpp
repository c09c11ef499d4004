// Every EXTENDED operation in software (Soft/...) beside the same on the
// x87 unit as the runtime does it today (X87/..., extended_bench_x87.cpp),
// on the same operands.
#include <cstdint>
#include <cstdlib>

#include "extended_bench.h"
#include "extended_soft.h"

[[noreturn]] void EXTENDEDFAULT(uint16_t number, const void *) { std::exit(number); }

namespace {

EXTENDED_BENCHMARKS(Soft, [](EXTENDED a) { return TOREAL(a); });

}  // namespace
