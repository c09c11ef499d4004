// What both sides of the EXTENDED benchmark share: the operands, values of
// the sizes the real-number conversions meet (grades, their powers of ten,
// long fractions, a few large and small numbers), and the loops that run
// one operation over them in turn. T is the side's EXTENDED type.
#pragma once

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

constexpr size_t OPERANDCOUNT = 1024;  // a power of two: the index wraps by a mask

inline const std::vector<double> &DOUBLES() {
  static const std::vector<double> v = [] {
    std::vector<double> d;
    std::mt19937_64 g(1);
    for (size_t i = 0; i < OPERANDCOUNT; ++i) {
      const double grade =
          static_cast<double>(g() % 4000 + 1) / 1000.0;  // no 0: it is a divisor too
      switch (i % 4) {
        case 0:
          d.push_back(grade);
          break;
        case 1:
          d.push_back(grade * std::pow(10.0, static_cast<int>(g() % 9)));
          break;
        case 2:
          d.push_back(1.0 / static_cast<double>(g() % 997 + 3));
          break;
        default:
          d.push_back(
              std::ldexp(static_cast<double>(g() >> 11), static_cast<int>(g() % 160) - 150));
          break;
      }
    }
    return d;
  }();
  return v;
}

template <typename T>
const std::vector<T> &VALUES() {
  static const std::vector<T> v(DOUBLES().begin(), DOUBLES().end());
  return v;
}

template <typename OP>
void EACHOPERAND(benchmark::State &state, OP op) {
  size_t i = 0;
  for (auto _ : state) {
    op(i);
    i = (i + 1) & (OPERANDCOUNT - 1);
  }
}

// Each loop takes a value of the side's type (any: only its type counts)
// to tell which side it runs.
template <typename T, typename OP>
void UNARY(benchmark::State &state, T, OP op) {
  const std::vector<T> &v = VALUES<T>();
  EACHOPERAND(state, [&](size_t i) { benchmark::DoNotOptimize(op(v[i])); });
}

template <typename T, typename OP>
void BINARY(benchmark::State &state, T, OP op) {
  const std::vector<T> &v = VALUES<T>();
  EACHOPERAND(state, [&](size_t i) {
    benchmark::DoNotOptimize(op(v[i], v[(i + 7) & (OPERANDCOUNT - 1)]));
  });
}

template <typename T>
void FROMDOUBLE(benchmark::State &state, T) {
  const std::vector<double> &v = DOUBLES();
  EACHOPERAND(state, [&](size_t i) { benchmark::DoNotOptimize(T(v[i])); });
}

template <typename T>
void FROMINT(benchmark::State &state, T) {
  const std::vector<double> &v = DOUBLES();
  EACHOPERAND(state,
              [&](size_t i) { benchmark::DoNotOptimize(T(static_cast<int64_t>(v[i] * 1000))); });
}

// Every operation of one side, registered as SIDE/operation, the same list
// for both. A macro, so that INT, FRAC and TRUNC are the side's own, as its
// header declares them; TODOUBLE is how the side rounds to double.
#define EXTENDED_BENCHMARKS(SIDE, TODOUBLE)                                                        \
  BENCHMARK_CAPTURE(BINARY, SIDE / add, EXTENDED{}, [](EXTENDED a, EXTENDED b) { return a + b; }); \
  BENCHMARK_CAPTURE(BINARY, SIDE / subtract, EXTENDED{},                                           \
                    [](EXTENDED a, EXTENDED b) { return a - b; });                                 \
  BENCHMARK_CAPTURE(BINARY, SIDE / multiply, EXTENDED{},                                           \
                    [](EXTENDED a, EXTENDED b) { return a * b; });                                 \
  BENCHMARK_CAPTURE(BINARY, SIDE / divide, EXTENDED{},                                             \
                    [](EXTENDED a, EXTENDED b) { return a / b; });                                 \
  BENCHMARK_CAPTURE(BINARY, SIDE / less, EXTENDED{},                                               \
                    [](EXTENDED a, EXTENDED b) { return a < b; });                                 \
  BENCHMARK_CAPTURE(UNARY, SIDE / negate, EXTENDED{}, [](EXTENDED a) { return -a; });              \
  BENCHMARK_CAPTURE(UNARY, SIDE / intpart, EXTENDED{}, [](EXTENDED a) { return INT(a); });         \
  BENCHMARK_CAPTURE(UNARY, SIDE / fracpart, EXTENDED{}, [](EXTENDED a) { return FRAC(a); });       \
  BENCHMARK_CAPTURE(UNARY, SIDE / trunc, EXTENDED{}, [](EXTENDED a) { return TRUNC(a); });         \
  BENCHMARK_CAPTURE(UNARY, SIDE / todouble, EXTENDED{}, TODOUBLE);                                 \
  BENCHMARK_CAPTURE(FROMDOUBLE, SIDE / fromdouble, EXTENDED{});                                    \
  BENCHMARK_CAPTURE(FROMINT, SIDE / fromint64, EXTENDED{})
