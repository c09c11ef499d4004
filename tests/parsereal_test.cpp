#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <ostream>
#include <string>

#include "child.h"
#include "realtext.h"

namespace {

struct PARSED {
  EXTENDED VALUE;
  LONGINT POS;
};

PARSED PARSE(const std::string &s) {
  PARSED p{};
  p.POS = -1;
  p.VALUE = PARSEREAL(s.data(), static_cast<uint8_t>(s.size()), p.POS);
  return p;
}

// mant * 2^(exp - 63): an EXTENDED given by its significand and exponent.
EXTENDED EXT(uint64_t mant, int exp) {
  return std::ldexp(static_cast<EXTENDED>(mant), exp - 63);
}

bool SAMEBITS(EXTENDED a, EXTENDED b) {
  // Only the 10 bytes of the value; the rest is padding.
  return std::memcmp(&a, &b, 10) == 0;
}

struct ACCEPT {
  const char *TEXT;
  EXTENDED VALUE;
};

// Quoted, with a tab shown as \t so that test names stay on one line.
std::ostream &QUOTED(std::ostream &o, const char *text) {
  o << '"';
  for (const char *p = text; *p; ++p) {
    if (*p == '\t') {
      o << "\\t";
    } else {
      o << *p;
    }
  }
  return o << '"';
}

std::ostream &operator<<(std::ostream &o, const ACCEPT &c) { return QUOTED(o, c.TEXT); }

class ParseRealAccepts : public testing::TestWithParam<ACCEPT> {};

TEST_P(ParseRealAccepts, Value) {
  const ACCEPT &c = GetParam();
  const PARSED p = PARSE(c.TEXT);
  EXPECT_EQ(p.POS, 0);
  EXPECT_TRUE(SAMEBITS(p.VALUE, c.VALUE))
      << std::hexfloat << p.VALUE << " != " << c.VALUE;
}

INSTANTIATE_TEST_SUITE_P(
    Published, ParseRealAccepts,
    testing::Values(ACCEPT{"2.75", 2.75L}, ACCEPT{"2.8", 2.8L}, ACCEPT{"3.5", 3.5L},
                    ACCEPT{"4", 4.0L}, ACCEPT{"+2.75", 2.75L}, ACCEPT{"-0.5", -0.5L},
                    ACCEPT{"5.", 5.0L}, ACCEPT{".5", 0.5L}, ACCEPT{"1e2", 100.0L},
                    ACCEPT{"1.5E-3", 0.0015L}, ACCEPT{"007", 7.0L}, ACCEPT{"-0", -0.0L}));

// Each step rounds on its own, so long digit strings and large powers can
// land one unit away from the nearest EXTENDED. Expected significands come
// from a model of the steps in exact rational arithmetic, each operation
// rounded to 64 bits, nearest-even.
INSTANTIATE_TEST_SUITE_P(
    Steps, ParseRealAccepts,
    testing::Values(
        ACCEPT{" \t3.5", 3.5L},
        ACCEPT{"1E+2", 100.0L},
        ACCEPT{"0.1", 0.1L},
        ACCEPT{"123.456e-2", 1.23456L},
        ACCEPT{"3.14159265358979323846", EXT(0xc90fdaa22168c234, 1)},
        ACCEPT{"1e27", 1e27L},  // the last exact power
        ACCEPT{"1e30", EXT(0xc9f2c9cd04674ede, 99)},
        ACCEPT{"1.7976931348623157e308", EXT(0xfffffffffffff7af, 1023)},
        ACCEPT{"1e4930", EXT(0x89b634e7456ffa1d, 16377)},
        ACCEPT{"1e-4930", EXT(0xedf240a7ec18e59d, -16378)},
        ACCEPT{"1e-4940", EXT(0xcc64f1cc40000000, -16411)},  // subnormal
        ACCEPT{"1e-9862", 0.0L},  // two steps down, far below the range
        ACCEPT{"-1e-5000", -0.0L}));

TEST(ParseReal, LongTokenDigitsMatter) {
  // The digit string itself, not the name of the row above.
  const PARSED p = PARSE("12345678901234567890123456789");
  EXPECT_EQ(p.POS, 0);
  EXPECT_TRUE(SAMEBITS(p.VALUE, EXT(0x9f906cc91afb26c5, 93)));
}

TEST(ParseReal, RoundsToTheNearestReal) {
  EXPECT_EQ(static_cast<REAL>(PARSE("2.8").VALUE), 2.8);
  EXPECT_EQ(static_cast<REAL>(PARSE("1.7976931348623157e308").VALUE),
            std::numeric_limits<REAL>::max());
}

TEST(ParseReal, BelowTheSmallestRealIsZeroWithoutError) {
  const PARSED p = PARSE("1e-400");
  EXPECT_EQ(p.POS, 0);
  EXPECT_GT(p.VALUE, 0.0L);
  EXPECT_EQ(static_cast<REAL>(p.VALUE), 0.0);
}

TEST(ParseReal, MinusZeroKeepsItsSign) {
  const PARSED p = PARSE("-0");
  EXPECT_EQ(p.POS, 0);
  EXPECT_TRUE(std::signbit(p.VALUE));
}

struct REJECT {
  const char *TEXT;
  LONGINT POS;
};

std::ostream &operator<<(std::ostream &o, const REJECT &c) { return QUOTED(o, c.TEXT); }

class ParseRealRejects : public testing::TestWithParam<REJECT> {};

TEST_P(ParseRealRejects, PositionAndZero) {
  const REJECT &c = GetParam();
  const PARSED p = PARSE(c.TEXT);
  EXPECT_EQ(p.POS, c.POS);
  EXPECT_TRUE(SAMEBITS(p.VALUE, 0.0L)) << "a positive zero";
}

INSTANTIATE_TEST_SUITE_P(
    Published, ParseRealRejects,
    testing::Values(REJECT{"", 1}, REJECT{"+", 2}, REJECT{"-", 2}, REJECT{".", 2},
                    REJECT{"E5", 1}, REJECT{"1e", 3}, REJECT{"1e+", 4}, REJECT{"3,5", 2},
                    REJECT{"1.2.3", 4}, REJECT{"3.5x", 4}, REJECT{"Nan", 1}, REJECT{"Inf", 1},
                    REJECT{"12abc", 3}));

INSTANTIATE_TEST_SUITE_P(
    More, ParseRealRejects,
    testing::Values(REJECT{"  ", 3}, REJECT{"-.", 3}, REJECT{"+-1", 2}, REJECT{"1e-", 4},
                    REJECT{"1e5x", 4}, REJECT{"3.5 ", 4}, REJECT{"1 2", 2}, REJECT{"e", 1},
                    REJECT{".e1", 2}, REJECT{"1.5e2.5", 6}));

TEST(ParseReal, WholeShortString) {
  // 255 characters: the last one decides.
  std::string s(254, '1');
  EXPECT_EQ(PARSE(s + "x").POS, 255);
  const PARSED p = PARSE(s + "0");
  EXPECT_EQ(p.POS, 0);
  EXPECT_GT(p.VALUE, 1e254L);
}

// In this test process overflow is masked: the scaling gives an infinity or
// a zero instead of the fault, and a huge exponent must neither wrap nor
// take billions of steps.
TEST(ParseReal, MaskedOverflow) {
  const EXTENDED inf = std::numeric_limits<EXTENDED>::infinity();
  EXPECT_EQ(PARSE("1e4933").VALUE, inf);
  EXPECT_EQ(PARSE("-1e4933").VALUE, -inf);
  EXPECT_EQ(PARSE("1e9863").VALUE, inf);
  EXPECT_EQ(PARSE("1e-9863").VALUE, 0.0L);
  EXPECT_EQ(PARSE("1e4294967297").VALUE, inf);  // not 1e1
  EXPECT_EQ(PARSE("1e99999999999999999999").VALUE, inf);
  EXPECT_EQ(PARSE("1e-99999999999999999999").VALUE, 0.0L);
  EXPECT_TRUE(std::isnan(PARSE("0e99999").VALUE));  // 0 times infinity
}

// Overflow in a program: the fault ends it with run-time error 205. The
// driver parses its standard input, rounds to REAL and prints the bits.
struct FAULTCASE {
  const char *TOKEN;
  bool OVERFLOWS;
  const char *BITS;  // printed when it does not
};

std::ostream &operator<<(std::ostream &o, const FAULTCASE &c) { return QUOTED(o, c.TOKEN); }

class ParseRealInProgram : public testing::TestWithParam<FAULTCASE> {};

TEST_P(ParseRealInProgram, EndsWith205OnOverflow) {
  const FAULTCASE &c = GetParam();
  const testsupport::RESULT r = testsupport::RUN({REALDRIVER}, {.STDIN = c.TOKEN});
  if (c.OVERFLOWS) {
    EXPECT_EQ(r.EXITCODE, 205) << r.OUT;
    EXPECT_EQ(r.OUT.rfind("Runtime error 205 at $", 0), 0u) << r.OUT;
  } else {
    EXPECT_EQ(r.EXITCODE, 0) << r.OUT;
    EXPECT_EQ(r.OUT, c.BITS);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, ParseRealInProgram,
    testing::Values(
        FAULTCASE{"1e4933", true, ""},                  // beyond EXTENDED
        FAULTCASE{"-1e4933", true, ""},
        FAULTCASE{"10000000000e4931", true, ""},        // in the first step of 10^4930
        FAULTCASE{"1e-9863", true, ""},                 // the power itself overflows
        FAULTCASE{"1e9863", true, ""},
        FAULTCASE{"0e99999", true, ""},                 // even for a zero
        FAULTCASE{"1e4294967297", true, ""},            // an exponent beyond its counter
        FAULTCASE{"1e309", true, ""},                   // beyond REAL, in the rounding
        FAULTCASE{"-1.797693134862316e308", true, ""},  // just past the largest REAL's half-unit
        FAULTCASE{"1.7976931348623157e308", false, "7fefffffffffffff"},
        FAULTCASE{"2.8", false, "4006666666666666"},
        FAULTCASE{"1e-400", false, "0000000000000000"},
        FAULTCASE{"4.9406564584124654e-324", false, "0000000000000001"},
        FAULTCASE{"1e4932", true, ""},                  // within EXTENDED, not REAL
        FAULTCASE{"1e-9862", false, "0000000000000000"}));

}  // namespace
