// The real-number token parser (PARSEREAL): the tokens it takes and the
// EXTENDED each gives, bit for bit as its steps round, the tokens it
// refuses and where, and, in a program (realdriver), the overflow that
// ends the program with 205.
#include <gtest/gtest.h>

#include <limits>
#include <ostream>
#include <string>

#include "buildlimits.h"
#include "child.h"
#include "extendedbits.h"
#include "fieldio/checks.h"
#include "fieldio/detail/conversions/realtext.h"
#include "fieldio/detail/errors/errors.h"

using namespace fieldio;
using namespace fieldio::conversions;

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

// mant * 2^(exp - 63), mant's top bit set: an EXTENDED given by its
// significand and exponent; below the normal range, the denormal that
// holds it exactly.
EXTENDED EXT(uint64_t mant, int exp) {
  constexpr int BIAS = 16383;
  if (exp + BIAS >= 1) return FROMBITS(static_cast<uint16_t>(exp + BIAS), mant);
  return FROMBITS(0, mant >> (1 - BIAS - exp));
}

const EXTENDED INFINITE = FROMBITS(0x7FFF, 0x8000000000000000);
const EXTENDED MINUSZERO = FROMBITS(0x8000, 0);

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
  EXPECT_TRUE(SAMEBITS(p.VALUE, c.VALUE)) << BITSOF(p.VALUE) << " != " << BITSOF(c.VALUE);
}

INSTANTIATE_TEST_SUITE_P(Published, ParseRealAccepts,
                         testing::Values(ACCEPT{"2.75", 2.75},
                                         ACCEPT{"2.8", FROMBITS(0x4000, 0xB333333333333333)},
                                         ACCEPT{"3.5", 3.5}, ACCEPT{"4", 4.0},
                                         ACCEPT{"+2.75", 2.75}, ACCEPT{"-0.5", -0.5},
                                         ACCEPT{"5.", 5.0}, ACCEPT{".5", 0.5}, ACCEPT{"1e2", 100.0},
                                         ACCEPT{"1.5E-3", FROMBITS(0x3FF5, 0xC49BA5E353F7CED9)},
                                         ACCEPT{"007", 7.0}, ACCEPT{"-0", MINUSZERO}));

// Each step rounds on its own, so long digit strings and large powers can
// land one unit away from the nearest EXTENDED. Expected significands come
// from a model of the steps in exact rational arithmetic, each operation
// rounded to 64 bits, nearest-even.
INSTANTIATE_TEST_SUITE_P(
    Steps, ParseRealAccepts,
    testing::Values(ACCEPT{" \t3.5", 3.5}, ACCEPT{"1E+2", 100.0},
                    ACCEPT{"0.1", FROMBITS(0x3FFB, 0xCCCCCCCCCCCCCCCD)},
                    ACCEPT{"123.456e-2", FROMBITS(0x3FFF, 0x9E060FE47991BC56)},
                    ACCEPT{"3.14159265358979323846", EXT(0xc90fdaa22168c234, 1)},
                    ACCEPT{"1e27", FROMBITS(0x4058, 0xCECB8F27F4200F3A)},  // the last exact power
                    ACCEPT{"1e30", EXT(0xc9f2c9cd04674ede, 99)},
                    ACCEPT{"1.7976931348623157e308", EXT(0xfffffffffffff7af, 1023)},
                    ACCEPT{"1e4930", EXT(0x89b634e7456ffa1d, 16377)},
                    ACCEPT{"1e-4930", EXT(0xedf240a7ec18e59d, -16378)},
                    ACCEPT{"1e-4940", EXT(0xcc64f1cc40000000, -16411)},  // subnormal
                    ACCEPT{"1e-9862", 0.0},  // two steps down, far below the range
                    ACCEPT{"-1e-5000", MINUSZERO}));

TEST(ParseReal, LongTokenDigitsMatter) {
  // The digit string itself, not the name of the row above.
  const PARSED p = PARSE("12345678901234567890123456789");
  EXPECT_EQ(p.POS, 0);
  EXPECT_TRUE(SAMEBITS(p.VALUE, EXT(0x9f906cc91afb26c5, 93)));
}

TEST(ParseReal, RoundsToTheNearestReal) {
  EXPECT_EQ(TOREAL(PARSE("2.8").VALUE), 2.8);
  EXPECT_EQ(TOREAL(PARSE("1.7976931348623157e308").VALUE), std::numeric_limits<REAL>::max());
}

TEST(ParseReal, BelowTheSmallestRealIsZeroWithoutError) {
  const PARSED p = PARSE("1e-400");
  EXPECT_EQ(p.POS, 0);
  EXPECT_GT(p.VALUE, EXTENDED(0));
  EXPECT_EQ(TOREAL(p.VALUE), 0.0);
}

TEST(ParseReal, MinusZeroKeepsItsSign) {
  const PARSED p = PARSE("-0");
  EXPECT_EQ(p.POS, 0);
  EXPECT_TRUE(SAMEBITS(p.VALUE, MINUSZERO));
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
  EXPECT_TRUE(SAMEBITS(p.VALUE, EXTENDED(0))) << "a positive zero";
}

INSTANTIATE_TEST_SUITE_P(Published, ParseRealRejects,
                         testing::Values(REJECT{"", 1}, REJECT{"+", 2}, REJECT{"-", 2},
                                         REJECT{".", 2}, REJECT{"E5", 1}, REJECT{"1e", 3},
                                         REJECT{"1e+", 4}, REJECT{"3,5", 2}, REJECT{"1.2.3", 4},
                                         REJECT{"3.5x", 4}, REJECT{"Nan", 1}, REJECT{"Inf", 1},
                                         REJECT{"12abc", 3}));

INSTANTIATE_TEST_SUITE_P(More, ParseRealRejects,
                         testing::Values(REJECT{"  ", 3}, REJECT{"-.", 3}, REJECT{"+-1", 2},
                                         REJECT{"1e-", 4}, REJECT{"1e5x", 4}, REJECT{"3.5 ", 4},
                                         REJECT{"1 2", 2}, REJECT{"e", 1}, REJECT{".e1", 2},
                                         REJECT{"1.5e2.5", 6}));

TEST(ParseReal, WholeShortString) {
  // 255 characters: the last one decides.
  std::string s(254, '1');
  EXPECT_EQ(PARSE(s + "x").POS, 255);
  const PARSED p = PARSE(s + "0");
  EXPECT_EQ(p.POS, 0);
  EXPECT_GT(p.VALUE, EXTENDED(1e254));
}

// In this test process overflow is masked: the scaling gives an infinity or
// a zero instead of the fault, and a huge exponent must neither wrap nor
// take billions of steps.
TEST(ParseReal, MaskedOverflow) {
  EXPECT_TRUE(SAMEBITS(PARSE("1e4933").VALUE, INFINITE));
  EXPECT_TRUE(SAMEBITS(PARSE("-1e4933").VALUE, -INFINITE));
  EXPECT_TRUE(SAMEBITS(PARSE("1e9863").VALUE, INFINITE));
  EXPECT_TRUE(SAMEBITS(PARSE("1e-9863").VALUE, EXTENDED(0)));
  EXPECT_TRUE(SAMEBITS(PARSE("1e4294967297").VALUE, INFINITE));  // not 1e1
  EXPECT_TRUE(SAMEBITS(PARSE("1e99999999999999999999").VALUE, INFINITE));
  EXPECT_TRUE(SAMEBITS(PARSE("1e-99999999999999999999").VALUE, EXTENDED(0)));
  const EXTENDED nan = PARSE("0e99999").VALUE;  // 0 times infinity
  EXPECT_FALSE(nan == nan);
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
  GPA_SKIPWHEN(SANITIZERFAULTS);
  const FAULTCASE &c = GetParam();
  const testsupport::RESULT r = testsupport::RUN({REALDRIVER}, {.STDIN = c.TOKEN});
  if (c.OVERFLOWS) {
    EXPECT_EQ(r.EXITCODE, FLOATOVERFLOW) << r.OUT;
    EXPECT_EQ(r.OUT.rfind("Runtime error " + std::to_string(FLOATOVERFLOW) + " at $", 0), 0u)
        << r.OUT;
  } else {
    EXPECT_EQ(r.EXITCODE, 0) << r.OUT;
    EXPECT_EQ(r.OUT, c.BITS);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, ParseRealInProgram,
    testing::Values(
        FAULTCASE{"1e4933", true, ""},  // beyond EXTENDED
        FAULTCASE{"-1e4933", true, ""},
        FAULTCASE{"10000000000e4931", true, ""},  // in the first step of 10^4930
        FAULTCASE{"1e-9863", true, ""},           // the power itself overflows
        FAULTCASE{"1e9863", true, ""}, FAULTCASE{"0e99999", true, ""},  // even for a zero
        FAULTCASE{"1e4294967297", true, ""},            // an exponent beyond its counter
        FAULTCASE{"1e309", true, ""},                   // beyond REAL, in the rounding
        FAULTCASE{"-1.797693134862316e308", true, ""},  // just past the largest REAL's half-unit
        FAULTCASE{"1.7976931348623157e308", false, "7fefffffffffffff"},
        FAULTCASE{"2.8", false, "4006666666666666"}, FAULTCASE{"1e-400", false, "0000000000000000"},
        FAULTCASE{"4.9406564584124654e-324", false, "0000000000000001"},
        FAULTCASE{"1e4932", true, ""},  // within EXTENDED, not REAL
        FAULTCASE{"1e-9862", false, "0000000000000000"}));

}  // namespace
