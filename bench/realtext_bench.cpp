// The real-number conversions on grade point averages, beside the C
// library's conversions of the same values and formats.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fieldio/detail/conversions/realtext.h"

using namespace fieldio;
using namespace fieldio::conversions;

namespace {

// Grades as they come: 0 to 4 with up to three decimals, and a few above.
std::vector<REAL> Grades() {
  // k counts thousandths, and dividing it afresh each time keeps step errors from adding up. The
  // first loop ends at 3.997 and the second at 9.917, 634 values in all.
  std::vector<REAL> v;
  for (int k = 0; k <= 4000; k += 7) v.push_back(k / 1000.0);
  for (int k = 4000; k <= 10000; k += 97) v.push_back(k / 1000.0);
  return v;
}

// Three significant digits, not three decimals: 0.007 stays "0.007", but 3.997 becomes "4", so
// token lengths vary from one to five characters.
std::vector<std::string> Tokens() {
  std::vector<std::string> t;
  char buf[32];
  for (REAL g : Grades()) {
    std::snprintf(buf, sizeof buf, "%.3g", g);
    t.push_back(buf);
  }
  return t;
}

void StrReal(benchmark::State &state, int width, int decimals) {
  const std::vector<REAL> grades = Grades();
  SHORTSTRING<255> s;
  size_t i = 0;
  for (auto _ : state) {
    STR_REAL(grades[i], width, decimals, s);
    // The text comes back through s, so s itself must be kept or the conversion could be dropped
    // as unused.
    benchmark::DoNotOptimize(s);
    if (++i == grades.size()) i = 0;
  }
}

void Snprintf(benchmark::State &state, const char *format) {
  const std::vector<REAL> grades = Grades();
  char buf[64];
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(std::snprintf(buf, sizeof buf, format, grades[i]));
    benchmark::DoNotOptimize(buf);
    if (++i == grades.size()) i = 0;
  }
}

void ParseReal(benchmark::State &state) {
  const std::vector<std::string> tokens = Tokens();
  size_t i = 0;
  for (auto _ : state) {
    LONGINT pos;
    const std::string &t = tokens[i];
    // The parser takes a length, which these short tokens keep well within uint8_t.
    benchmark::DoNotOptimize(PARSEREAL(t.data(), static_cast<uint8_t>(t.size()), pos));
    benchmark::DoNotOptimize(pos);
    if (++i == tokens.size()) i = 0;
  }
}

void Strtod(benchmark::State &state) {
  const std::vector<std::string> tokens = Tokens();
  size_t i = 0;
  for (auto _ : state) {
    char *end;
    // strtod gets no length and stops at the terminator, hence c_str.
    benchmark::DoNotOptimize(std::strtod(tokens[i].c_str(), &end));
    benchmark::DoNotOptimize(end);
    if (++i == tokens.size()) i = 0;
  }
}

BENCHMARK_CAPTURE(StrReal, w5d3, 5, 3);
BENCHMARK_CAPTURE(Snprintf, w5d3, "%5.3f");
// Even "0.00" is wider than 3, so this format never pads.
BENCHMARK_CAPTURE(StrReal, w3d2, 3, 2);
BENCHMARK_CAPTURE(Snprintf, w3d2, "%3.2f");
BENCHMARK(ParseReal);
BENCHMARK(Strtod);

}  // namespace
