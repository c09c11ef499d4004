// The EXTENDED backend the build picked: the exact truncations, the
// conversions' constants (made by their bits, as any backend makes them,
// and the nearest values to the decimals they stand for), the tables, the
// rounding to REAL and the flags that the fuzz checks read.
#include "fieldio/detail/extended/extended.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>

#include "extendedbits.h"
#include "fieldio/checks.h"
#include "fieldio/detail/conversions/realtables.h"

using namespace fieldio;
using namespace fieldio::conversions;
using namespace fieldio::extended;

namespace {

constexpr uint64_t TOP = uint64_t{1} << 63;

// 2^n, for n in the normal range.
constexpr EXTENDED TWO(int n) { return FROMBITS(static_cast<uint16_t>(16383 + n), TOP); }

// A value the compiler cannot know, so that the operation happens at run
// time, where its flags can be seen.
template <class T>
T OPAQUE(T v) {
  asm volatile("" : "+m"(v));
  return v;
}

struct TRUNCCASE {
  const char *WHAT;
  EXTENDED X;
  EXTENDED INTPART;
  int64_t TRUNCATED;  // when |X| < 2^63
};

void PrintTo(const TRUNCCASE &c, std::ostream *os) { *os << c.WHAT << " " << BITSOF(c.X); }

class ExtendedTruncations : public testing::TestWithParam<TRUNCCASE> {};

// At the ties and the edges of their quick paths.
TEST_P(ExtendedTruncations, IntFracTrunc) {
  const TRUNCCASE &c = GetParam();
  EXPECT_EQ(BITSOF(INT(c.X)), BITSOF(c.INTPART));
  EXPECT_EQ(BITSOF(FRAC(c.X)), BITSOF(c.X - c.INTPART));
  if (c.X < TWO(63) && c.X > -TWO(63)) {
    EXPECT_EQ(TRUNC(c.X), c.TRUNCATED);
  }
}

const EXTENDED MINUSZERO = FROMBITS(0x8000, 0);

INSTANTIATE_TEST_SUITE_P(
    Edges, ExtendedTruncations,
    testing::Values(TRUNCCASE{"zero", 0, 0, 0},
                    TRUNCCASE{"denormal", FROMBITS(0, uint64_t{1} << 45), 0, 0},
                    TRUNCCASE{"half", 0.5, 0, 0},
                    TRUNCCASE{"just below 1", FROMBITS(0x3FFE, ~uint64_t{0}), 0, 0},
                    TRUNCCASE{"one", 1, 1, 1}, TRUNCCASE{"1.5", 1.5, 1, 1},
                    TRUNCCASE{"2.5", 2.5, 2, 2}, TRUNCCASE{"3.5", 3.5, 3, 3},
                    TRUNCCASE{"just below 10", FROMBITS(0x4002, 0x9FFFFFFFFFFFFFFF), 9, 9},
                    TRUNCCASE{"ten", 10, 10, 10},
                    TRUNCCASE{"just above 10", FROMBITS(0x4002, 0xA000000000000001), 10, 10},
                    TRUNCCASE{"2^62 - 1/2", FROMBITS(0x403C, 0xFFFFFFFFFFFFFFFE),
                              FROMBITS(0x403C, 0xFFFFFFFFFFFFFFFC), (int64_t{1} << 62) - 1},
                    TRUNCCASE{"2^62", TWO(62), TWO(62), int64_t{1} << 62},
                    TRUNCCASE{"2^63 - 1", FROMBITS(0x403D, 0xFFFFFFFFFFFFFFFE),
                              FROMBITS(0x403D, 0xFFFFFFFFFFFFFFFE), INT64_MAX},
                    TRUNCCASE{"2^63", TWO(63), TWO(63), 0}, TRUNCCASE{"1e300", 1e300, 1e300, 0},
                    TRUNCCASE{"-1e-20", -1e-20, MINUSZERO, 0}, TRUNCCASE{"-2.5", -2.5, -2, -2},
                    TRUNCCASE{"-2^62 - 1/2", FROMBITS(0xC03D, 0x8000000000000001), -TWO(62),
                              -(int64_t{1} << 62)}),
    [](const testing::TestParamInfo<TRUNCCASE> &i) { return "Case" + std::to_string(i.index); });

// Each constant is the EXTENDED nearest to its decimal: m * 2^-s lies
// within half a unit of n / 10^15, that is |m * 10^15 - n * 2^s| is at
// most 10^15 / 2, in exact integer arithmetic.
TEST(ExtendedConstants, NearestToTheirDecimals) {
  __extension__ typedef unsigned __int128 U128;
  const U128 E15 = 1000000000000000;
  struct {
    const char *NAME;
    EXTENDED VALUE;
    uint16_t SIGNEXPONENT;
    U128 NUMERATOR;  // of the decimal, over 10^15
  } const cases[] = {
      {"T1 = 1 - 10^-15", realtables::T1, 0x3FFE, E15 - 1},
      {"T2 = 0.1 - 10^-15", realtables::T2, 0x3FFB, E15 / 10 - 1},
      {"T5 = 5 - 10^-15", realtables::T5, 0x4001, 5 * E15 - 1},
  };
  for (const auto &c : cases) {
    const std::string bits = BITSOF(c.VALUE);
    ASSERT_EQ(bits.substr(0, 4), BITSOF(FROMBITS(c.SIGNEXPONENT, 0)).substr(0, 4)) << c.NAME;
    const U128 m = std::stoull(bits.substr(5), nullptr, 16);
    const int s = 16383 + 63 - c.SIGNEXPONENT;  // the value is m * 2^-s
    const U128 a = m * E15, b = c.NUMERATOR << s;
    EXPECT_LE(a > b ? a - b : b - a, E15 / 2) << c.NAME;
  }
}

TEST(ExtendedConstants, BitsAreTheFormat) {
  EXPECT_EQ(FROMBITS(0x3FFF, TOP), EXTENDED(1));
  EXPECT_EQ(FROMBITS(0xC000, 0xA000000000000000), EXTENDED(-2.5));
  EXPECT_EQ(FROMBITS(0x3FFB, 0xCCCCCCCCCCCCCCCD), EXTENDED(1) / EXTENDED(10));
  // Halving the smallest normal is exact: the largest denormal power.
  EXPECT_TRUE(SAMEBITS(FROMBITS(1, TOP) / EXTENDED(2), FROMBITS(0, TOP >> 1)));
  EXPECT_TRUE(SAMEBITS(realtables::LARGEST, FROMBITS(0x7FFE, ~uint64_t{0})));
}

TEST(ExtendedConstants, TablesAreTheOperationsAtRunTime) {
  const EXTENDED ten = OPAQUE(EXTENDED(10)), half = OPAQUE(EXTENDED(1)) / EXTENDED(2);
  EXTENDED power = OPAQUE(EXTENDED(1));
  for (int i = 0; i <= realtables::EXACTPOWERS; ++i) {
    EXPECT_TRUE(SAMEBITS(realtables::POWERS[static_cast<size_t>(i)], power)) << i;
    if (i <= realtables::HALFSTEPS) {
      EXPECT_TRUE(SAMEBITS(realtables::HALFSTEP[static_cast<size_t>(i)], half / power)) << i;
    }
    power = power * ten;
  }
}

// With the traps masked, as in a check that runs the conversions in its
// own process, each exception is a flag; so is the overflow of the
// rounding to REAL, which faults in a program.
struct FLAGCASE {
  const char *NAME;
  EXTENDED (*MAKE)();
  uint16_t FLAGS;
  REAL ROUNDED;  // TOREAL of what MAKE made
};

EXTENDED ONE() { return OPAQUE(EXTENDED(1)); }

const FLAGCASE FLAGCASES[] = {
    {"Exact", [] { return ONE() / EXTENDED(4); }, 0, 0.25},
    {"NearestEven", [] { return ONE() + TWO(-53); }, 0, 1.0},
    {"UpToNearest", [] { return ONE() + TWO(-53) + TWO(-60); }, 0, 1.0 + 0x1p-52},
    {"BeyondReal", [] { return ONE() * TWO(1024); }, TRAPOVERFLOW, __builtin_inf()},
    {"BelowRealIsNoTrap", [] { return ONE() * TWO(-1100); }, 0, 0.0},
    {"Overflow", [] { return realtables::LARGEST * (ONE() + ONE()); }, TRAPOVERFLOW,
     __builtin_inf()},
    {"ZeroDivide", [] { return ONE() / OPAQUE(EXTENDED(0)); }, TRAPZERODIVIDE, __builtin_inf()},
};

class ExtendedFlags : public testing::TestWithParam<FLAGCASE> {};

TEST_P(ExtendedFlags, RaisedByTheOperationOrTheRounding) {
  const FLAGCASE &c = GetParam();
  MASKTRAPS();
  CLEARFLAGS();
  const EXTENDED x = c.MAKE();
  const REAL r = TOREAL(x);
  EXPECT_EQ(RAISEDFLAGS(), c.FLAGS);
  EXPECT_EQ(r, c.ROUNDED);
  CLEARFLAGS();
}

TEST(ExtendedFlags, InvalidOperation) {
  MASKTRAPS();
  CLEARFLAGS();
  const EXTENDED x = OPAQUE(EXTENDED(0)) / OPAQUE(EXTENDED(0));
  EXPECT_EQ(RAISEDFLAGS(), TRAPINVALID);
  EXPECT_FALSE(x == x);
  CLEARFLAGS();
}

INSTANTIATE_TEST_SUITE_P(Table, ExtendedFlags, testing::ValuesIn(FLAGCASES),
                         [](const testing::TestParamInfo<FLAGCASE> &i) { return i.param.NAME; });

}  // namespace
