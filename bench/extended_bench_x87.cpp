// The x87 side of extended_bench.cpp: the same operations on long double,
// as the runtime does them today.
#include "extended_bench.h"
#include "extended_x87.h"

namespace {

using E = EXTENDED;

BENCHMARK_CAPTURE(BINARY, X87/add, E{}, [](E a, E b) { return a + b; });
BENCHMARK_CAPTURE(BINARY, X87/subtract, E{}, [](E a, E b) { return a - b; });
BENCHMARK_CAPTURE(BINARY, X87/multiply, E{}, [](E a, E b) { return a * b; });
BENCHMARK_CAPTURE(BINARY, X87/divide, E{}, [](E a, E b) { return a / b; });
BENCHMARK_CAPTURE(BINARY, X87/less, E{}, [](E a, E b) { return a < b; });
BENCHMARK_CAPTURE(UNARY, X87/negate, E{}, [](E a) { return -a; });
BENCHMARK_CAPTURE(UNARY, X87/intpart, E{}, [](E a) { return INT(a); });
BENCHMARK_CAPTURE(UNARY, X87/fracpart, E{}, [](E a) { return FRAC(a); });
BENCHMARK_CAPTURE(UNARY, X87/trunc, E{}, [](E a) { return TRUNC(a); });
BENCHMARK_CAPTURE(UNARY, X87/todouble, E{}, [](E a) { return static_cast<double>(a); });
BENCHMARK_CAPTURE(FROMDOUBLE, X87/fromdouble, E{});
BENCHMARK_CAPTURE(FROMINT, X87/fromint64, E{});

}  // namespace
