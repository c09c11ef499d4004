#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <ostream>
#include <string>

#include "child.h"
#include "realtext.h"

namespace {

struct Parsed {
  EXTENDED value;
  LONGINT pos;
};

Parsed Parse(const std::string &s) {
  Parsed p{};
  p.pos = -1;
  p.value = PARSEREAL(s.data(), static_cast<uint8_t>(s.size()), p.pos);
  return p;
}

// mant * 2^(exp - 63): an EXTENDED given by its significand and exponent.
EXTENDED Ext(uint64_t mant, int exp) {
  return std::ldexp(static_cast<EXTENDED>(mant), exp - 63);
}

bool SameBits(EXTENDED a, EXTENDED b) {
  // Only the 10 bytes of the value; the rest is padding.
  return std::memcmp(&a, &b, 10) == 0;
}

struct Accept {
  const char *text;
  EXTENDED value;
};

// Quoted, with a tab shown as \t so that test names stay on one line.
std::ostream &Quoted(std::ostream &o, const char *text) {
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

std::ostream &operator<<(std::ostream &o, const Accept &c) { return Quoted(o, c.text); }

class ParseRealAccepts : public testing::TestWithParam<Accept> {};

TEST_P(ParseRealAccepts, Value) {
  const Accept &c = GetParam();
  const Parsed p = Parse(c.text);
  EXPECT_EQ(p.pos, 0);
  EXPECT_TRUE(SameBits(p.value, c.value))
      << std::hexfloat << p.value << " != " << c.value;
}

INSTANTIATE_TEST_SUITE_P(
    Published, ParseRealAccepts,
    testing::Values(Accept{"2.75", 2.75L}, Accept{"2.8", 2.8L}, Accept{"3.5", 3.5L},
                    Accept{"4", 4.0L}, Accept{"+2.75", 2.75L}, Accept{"-0.5", -0.5L},
                    Accept{"5.", 5.0L}, Accept{".5", 0.5L}, Accept{"1e2", 100.0L},
                    Accept{"1.5E-3", 0.0015L}, Accept{"007", 7.0L}, Accept{"-0", -0.0L}));

// Each step rounds on its own, so long digit strings and large powers can
// land one unit away from the nearest EXTENDED. Expected significands come
// from a model of the steps in exact rational arithmetic, each operation
// rounded to 64 bits, nearest-even.
INSTANTIATE_TEST_SUITE_P(
    Steps, ParseRealAccepts,
    testing::Values(
        Accept{" \t3.5", 3.5L},
        Accept{"1E+2", 100.0L},
        Accept{"0.1", 0.1L},
        Accept{"123.456e-2", 1.23456L},
        Accept{"3.14159265358979323846", Ext(0xc90fdaa22168c234, 1)},
        Accept{"1e27", 1e27L},  // the last exact power
        Accept{"1e30", Ext(0xc9f2c9cd04674ede, 99)},
        Accept{"1.7976931348623157e308", Ext(0xfffffffffffff7af, 1023)},
        Accept{"1e4930", Ext(0x89b634e7456ffa1d, 16377)},
        Accept{"1e-4930", Ext(0xedf240a7ec18e59d, -16378)},
        Accept{"1e-4940", Ext(0xcc64f1cc40000000, -16411)},  // subnormal
        Accept{"1e-9862", 0.0L},  // two steps down, far below the range
        Accept{"-1e-5000", -0.0L}));

TEST(ParseReal, LongTokenDigitsMatter) {
  // The digit string itself, not the name of the row above.
  const Parsed p = Parse("12345678901234567890123456789");
  EXPECT_EQ(p.pos, 0);
  EXPECT_TRUE(SameBits(p.value, Ext(0x9f906cc91afb26c5, 93)));
}

TEST(ParseReal, RoundsToTheNearestReal) {
  EXPECT_EQ(static_cast<REAL>(Parse("2.8").value), 2.8);
  EXPECT_EQ(static_cast<REAL>(Parse("1.7976931348623157e308").value),
            std::numeric_limits<REAL>::max());
}

TEST(ParseReal, BelowTheSmallestRealIsZeroWithoutError) {
  const Parsed p = Parse("1e-400");
  EXPECT_EQ(p.pos, 0);
  EXPECT_GT(p.value, 0.0L);
  EXPECT_EQ(static_cast<REAL>(p.value), 0.0);
}

TEST(ParseReal, MinusZeroKeepsItsSign) {
  const Parsed p = Parse("-0");
  EXPECT_EQ(p.pos, 0);
  EXPECT_TRUE(std::signbit(p.value));
}

struct Reject {
  const char *text;
  LONGINT pos;
};

std::ostream &operator<<(std::ostream &o, const Reject &c) { return Quoted(o, c.text); }

class ParseRealRejects : public testing::TestWithParam<Reject> {};

TEST_P(ParseRealRejects, PositionAndZero) {
  const Reject &c = GetParam();
  const Parsed p = Parse(c.text);
  EXPECT_EQ(p.pos, c.pos);
  EXPECT_TRUE(SameBits(p.value, 0.0L)) << "a positive zero";
}

INSTANTIATE_TEST_SUITE_P(
    Published, ParseRealRejects,
    testing::Values(Reject{"", 1}, Reject{"+", 2}, Reject{"-", 2}, Reject{".", 2},
                    Reject{"E5", 1}, Reject{"1e", 3}, Reject{"1e+", 4}, Reject{"3,5", 2},
                    Reject{"1.2.3", 4}, Reject{"3.5x", 4}, Reject{"Nan", 1}, Reject{"Inf", 1},
                    Reject{"12abc", 3}));

INSTANTIATE_TEST_SUITE_P(
    More, ParseRealRejects,
    testing::Values(Reject{"  ", 3}, Reject{"-.", 3}, Reject{"+-1", 2}, Reject{"1e-", 4},
                    Reject{"1e5x", 4}, Reject{"3.5 ", 4}, Reject{"1 2", 2}, Reject{"e", 1},
                    Reject{".e1", 2}, Reject{"1.5e2.5", 6}));

TEST(ParseReal, WholeShortString) {
  // 255 characters: the last one decides.
  std::string s(254, '1');
  EXPECT_EQ(Parse(s + "x").pos, 255);
  const Parsed p = Parse(s + "0");
  EXPECT_EQ(p.pos, 0);
  EXPECT_GT(p.value, 1e254L);
}

// In this test process overflow is masked: the scaling gives an infinity or
// a zero instead of the fault, and a huge exponent must neither wrap nor
// take billions of steps.
TEST(ParseReal, MaskedOverflow) {
  const EXTENDED inf = std::numeric_limits<EXTENDED>::infinity();
  EXPECT_EQ(Parse("1e4933").value, inf);
  EXPECT_EQ(Parse("-1e4933").value, -inf);
  EXPECT_EQ(Parse("1e9863").value, inf);
  EXPECT_EQ(Parse("1e-9863").value, 0.0L);
  EXPECT_EQ(Parse("1e4294967297").value, inf);  // not 1e1
  EXPECT_EQ(Parse("1e99999999999999999999").value, inf);
  EXPECT_EQ(Parse("1e-99999999999999999999").value, 0.0L);
  EXPECT_TRUE(std::isnan(Parse("0e99999").value));  // 0 times infinity
}

// Overflow in a program: the fault ends it with run-time error 205. The
// driver parses its standard input, rounds to REAL and prints the bits.
struct Fault {
  const char *token;
  bool overflows;
  const char *bits;  // printed when it does not
};

std::ostream &operator<<(std::ostream &o, const Fault &c) { return Quoted(o, c.token); }

class ParseRealInProgram : public testing::TestWithParam<Fault> {};

TEST_P(ParseRealInProgram, EndsWith205OnOverflow) {
  const Fault &c = GetParam();
  const testsupport::RESULT r = testsupport::RUN({REALDRIVER}, {.STDIN = c.token});
  if (c.overflows) {
    EXPECT_EQ(r.EXITCODE, 205) << r.OUT;
    EXPECT_EQ(r.OUT.rfind("Runtime error 205 at $", 0), 0u) << r.OUT;
  } else {
    EXPECT_EQ(r.EXITCODE, 0) << r.OUT;
    EXPECT_EQ(r.OUT, c.bits);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, ParseRealInProgram,
    testing::Values(
        Fault{"1e4933", true, ""},                  // beyond EXTENDED
        Fault{"-1e4933", true, ""},
        Fault{"10000000000e4931", true, ""},        // in the first step of 10^4930
        Fault{"1e-9863", true, ""},                 // the power itself overflows
        Fault{"1e9863", true, ""},
        Fault{"0e99999", true, ""},                 // even for a zero
        Fault{"1e4294967297", true, ""},            // an exponent beyond its counter
        Fault{"1e309", true, ""},                   // beyond REAL, in the rounding
        Fault{"-1.797693134862316e308", true, ""},  // just past the largest REAL's half-unit
        Fault{"1.7976931348623157e308", false, "7fefffffffffffff"},
        Fault{"2.8", false, "4006666666666666"},
        Fault{"1e-400", false, "0000000000000000"},
        Fault{"4.9406564584124654e-324", false, "0000000000000001"},
        Fault{"1e4932", true, ""},                  // within EXTENDED, not REAL
        Fault{"1e-9862", false, "0000000000000000"}));

}  // namespace
