// The x87 side of extended_bench.cpp: the same operations on long double,
// as the runtime does them today.
#include "extended_bench.h"
#include "fieldio/detail/extended/x87.h"

using namespace fieldio;

namespace {

EXTENDED_BENCHMARKS(X87, [](EXTENDED a) { return static_cast<double>(a); });

}  // namespace
