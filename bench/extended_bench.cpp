// Every EXTENDED operation in software (Soft/...) beside the same on the
// x87 unit as the runtime does it today (X87/..., extended_bench_x87.cpp),
// on the same operands.
#include "extended_bench.h"

#include <cstdint>

#include "fieldio/detail/extended/soft.h"

using namespace fieldio;

namespace {

EXTENDED_BENCHMARKS(Soft, [](EXTENDED a) { return ROUNDTOREAL(a); });

}  // namespace
