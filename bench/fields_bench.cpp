// One record line of a listing through the field writers, beside the C
// library writing the same line: the cost of a line in the buffer, without
// the system calls (the stream's transfer drops each full block).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "fieldio/rtl.h"
#include "fieldio/statements.h"

using namespace fieldio;

namespace {

struct RECORD {
  SHORTSTRING<255> NAME;
  SMALLINT AGE;
  REAL GPA;
};

std::vector<RECORD> Records() {
  const char *names[] = {"Abernathy",    "Chen",   "Featherstonehaugh", "Kim", "Nakamura",
                         "van-der-Berg", "Ortega", "Papadopoulos"};
  std::vector<RECORD> v;
  for (int i = 0; i < 400; ++i) {
    RECORD r{};
    const char *n = names[i % 8];
    r.NAME.LEN = static_cast<uint8_t>(std::strlen(n));
    std::memcpy(r.NAME.CH, n, r.NAME.LEN);
    r.AGE = static_cast<SMALLINT>(17 + i % 12);
    r.GPA = (200 + (i * 37) % 201) / 100.0;
    v.push_back(r);
  }
  return v;
}

void DROP(TEXT &T) { T.BUFPOS = 0; }

void FieldWriters(benchmark::State &state) {
  const std::vector<RECORD> records = Records();
  TEXT T{};
  T.MODE = MODEOUTPUT;
  T.LINEEND[0] = '\r';
  T.LINEEND[1] = '\n';
  T.TRANSFERFUNC = DROP;
  INOUTRES = 0;
  size_t i = 0;
  for (auto _ : state) {
    const RECORD &r = records[i];
    WRITELN(T, r.NAME, ' ', r.AGE, ' ', FIXED(r.GPA, 5, 3));
    if (++i == records.size()) i = 0;
  }
  benchmark::DoNotOptimize(T.BUFFER);
}

void Snprintf(benchmark::State &state) {
  const std::vector<RECORD> records = Records();
  char buf[512];
  size_t at = 0;
  size_t i = 0;
  for (auto _ : state) {
    const RECORD &r = records[i];
    at += static_cast<size_t>(std::snprintf(buf + at, sizeof buf - at, "%.*s %d %5.3f\r\n",
                                            r.NAME.LEN, r.NAME.CH, r.AGE, r.GPA));
    if (at > 256) at = 0;
    benchmark::DoNotOptimize(buf);
    if (++i == records.size()) i = 0;
  }
}

BENCHMARK(FieldWriters);
BENCHMARK(Snprintf);

}  // namespace
