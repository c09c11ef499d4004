// Every EXTENDED operation in software (Soft/...) beside the same on the
// x87 unit as the runtime does it today (X87/..., extended_bench_x87.cpp),
// on the same operands.
#include <cstdint>
#include <cstdlib>

#include "extended_bench.h"
#include "extended_soft.h"

[[noreturn]] void EXTENDEDFAULT(uint16_t number, const void *) { std::exit(number); }

namespace {

using E = EXTENDED;

BENCHMARK_CAPTURE(BINARY, Soft/add, E{}, [](E a, E b) { return a + b; });
BENCHMARK_CAPTURE(BINARY, Soft/subtract, E{}, [](E a, E b) { return a - b; });
BENCHMARK_CAPTURE(BINARY, Soft/multiply, E{}, [](E a, E b) { return a * b; });
BENCHMARK_CAPTURE(BINARY, Soft/divide, E{}, [](E a, E b) { return a / b; });
BENCHMARK_CAPTURE(BINARY, Soft/less, E{}, [](E a, E b) { return a < b; });
BENCHMARK_CAPTURE(UNARY, Soft/negate, E{}, [](E a) { return -a; });
BENCHMARK_CAPTURE(UNARY, Soft/intpart, E{}, [](E a) { return INT(a); });
BENCHMARK_CAPTURE(UNARY, Soft/fracpart, E{}, [](E a) { return FRAC(a); });
BENCHMARK_CAPTURE(UNARY, Soft/trunc, E{}, [](E a) { return TRUNC(a); });
BENCHMARK_CAPTURE(UNARY, Soft/todouble, E{}, [](E a) { return TOREAL(a); });
BENCHMARK_CAPTURE(FROMDOUBLE, Soft/fromdouble, E{});
BENCHMARK_CAPTURE(FROMINT, Soft/fromint64, E{});

}  // namespace
