// The EXTENDED backend on the x87 unit: the exact truncations, the
// conversions' constants (made by their bits, as any backend makes them,
// and equal to what the compiler makes of the decimal), the tables, the
// rounding to REAL and the flags that the fuzz checks read.
#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>
#include <ostream>

#include "extended.h"
#include "realtables.h"

namespace {

bool SAMEBITS(EXTENDED a, EXTENDED b) { return std::memcmp(&a, &b, 10) == 0; }

struct TRUNCCASE {
  EXTENDED X;
  EXTENDED INTPART;
};

void PrintTo(const TRUNCCASE &c, std::ostream *os) { *os << std::hexfloat << c.X; }

class ExtendedTruncations : public testing::TestWithParam<TRUNCCASE> {};

// At the ties and the edges of their quick paths.
TEST_P(ExtendedTruncations, IntFracTrunc) {
  const TRUNCCASE &c = GetParam();
  EXPECT_TRUE(SAMEBITS(INT(c.X), c.INTPART)) << std::hexfloat << c.X;
  EXPECT_EQ(FRAC(c.X), c.X - c.INTPART) << std::hexfloat << c.X;
  if (c.X < 0x1p63L && c.X > -0x1p63L) {
    EXPECT_EQ(TRUNC(c.X), static_cast<int64_t>(c.INTPART)) << std::hexfloat << c.X;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Edges, ExtendedTruncations,
    testing::Values(TRUNCCASE{0, 0}, TRUNCCASE{0x1p-16400L, 0}, TRUNCCASE{0.5L, 0},
                    TRUNCCASE{1 - 0x1p-64L, 0}, TRUNCCASE{1, 1}, TRUNCCASE{1.5L, 1},
                    TRUNCCASE{2.5L, 2}, TRUNCCASE{3.5L, 3}, TRUNCCASE{9.999999999999999999L, 9},
                    TRUNCCASE{10, 10}, TRUNCCASE{10 + 0x1p-60L, 10},
                    TRUNCCASE{0x1p62L - 0.5L, 0x1p62L - 1}, TRUNCCASE{0x1p62L, 0x1p62L},
                    TRUNCCASE{0x1p63L - 1, 0x1p63L - 1}, TRUNCCASE{0x1p63L, 0x1p63L},
                    TRUNCCASE{1e300L, 1e300L}, TRUNCCASE{-1e-20L, -0.0L}, TRUNCCASE{-2.5L, -2},
                    TRUNCCASE{-0x1p62L - 0.5L, -0x1p62L}));

// A constant given by its bits holds the value the compiler reads from the
// decimal it stands for, bit for bit.
TEST(ExtendedConstants, BitsAreThoseOfTheDecimals) {
  EXPECT_TRUE(SAMEBITS(realtables::T1, 0.999999999999999L));
  EXPECT_TRUE(SAMEBITS(realtables::T2, 0.099999999999999L));
  EXPECT_TRUE(SAMEBITS(realtables::T5, 4.999999999999999L));
  EXPECT_TRUE(SAMEBITS(realtables::LARGEST, LDBL_MAX));
  EXPECT_TRUE(SAMEBITS(FROMBITS(0x3FFF, 0x8000000000000000), 1.0L));
  EXPECT_TRUE(SAMEBITS(FROMBITS(0xC000, 0xA000000000000000), -2.5L));
  EXPECT_TRUE(SAMEBITS(FROMBITS(0x0001, 0x8000000000000000), LDBL_MIN));
}

TEST(ExtendedConstants, TablesAreTheOperationsAtRunTime) {
  volatile EXTENDED ten = 10, half = 0.5L;
  EXTENDED power = 1;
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

volatile EXTENDED ZERO = 0, ONE = 1;

const FLAGCASE FLAGCASES[] = {
    {"Exact", [] { return ONE / 4; }, 0, 0.25},
    {"NearestEven", [] { return ONE + 0x1p-53L; }, 0, 1.0},
    {"UpToNearest", [] { return ONE + 0x1p-53L + 0x1p-60L; }, 0, 1.0 + 0x1p-52},
    {"BeyondReal", [] { return ONE * 1.8e308L; }, TRAPOVERFLOW, __builtin_inf()},
    {"BelowRealIsNoTrap", [] { return ONE * 1e-400L; }, 0, 0.0},
    {"Overflow", [] { return LDBL_MAX * (ONE + ONE); }, TRAPOVERFLOW, __builtin_inf()},
    {"ZeroDivide", [] { return ONE / ZERO; }, TRAPZERODIVIDE, __builtin_inf()},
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
  const EXTENDED x = ZERO / ZERO;
  EXPECT_EQ(RAISEDFLAGS(), TRAPINVALID);
  EXPECT_NE(x, x);
  CLEARFLAGS();
}

INSTANTIATE_TEST_SUITE_P(Table, ExtendedFlags, testing::ValuesIn(FLAGCASES),
                         [](const testing::TestParamInfo<FLAGCASE> &i) { return i.param.NAME; });

}  // namespace
