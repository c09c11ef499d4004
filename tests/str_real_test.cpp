#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <string>

#include "realtext.h"

namespace {

std::string STR(REAL v, LONGINT width, LONGINT decimals) {
  SHORTSTRING<255> s;
  s.LEN = 0;
  STR_REAL(v, width, decimals, s);
  return std::string(s.CH, s.LEN);
}

struct Case {
  const char *what;
  REAL value;
  LONGINT width;
  LONGINT decimals;
  const char *text;
};

std::ostream &operator<<(std::ostream &o, const Case &c) {
  return o << c.what << " w=" << c.width << " d=" << c.decimals;
}

class StrRealTest : public testing::TestWithParam<Case> {};

TEST_P(StrRealTest, Text) {
  const Case &c = GetParam();
  EXPECT_EQ(STR(c.value, c.width, c.decimals), c.text) << c;
}

constexpr REAL INF = std::numeric_limits<REAL>::infinity();

// The published behaviour, row by row.
INSTANTIATE_TEST_SUITE_P(
    Published, StrRealTest,
    testing::Values(
        Case{"3.5", 3.5, 5, 3, "3.500"},
        Case{"4", 4, 5, 3, "4.000"},
        Case{"10.25", 10.25, 5, 3, "10.250"},
        Case{"-1.5", -1.5, 5, 3, "-1.500"},
        Case{"0", 0.0, 5, 3, "0.000"},
        Case{"-0", -0.0, 5, 3, "-0.000"},
        Case{"0.0005 (just above)", 0.0005, 5, 3, "0.001"},
        Case{"0.00049", 0.00049, 5, 3, "0.000"},
        Case{"2.0625", 2.0625, 5, 3, "2.063"},
        Case{"1e20", 1e20, 5, 3, "100000000000000000000.000"},
        Case{"1e35", 1e35, 5, 3, "100000000000000000000000000000000000.000"},
        Case{"1e36", 1e36, 5, 3, " 1.000000000000000E+036"},
        Case{"-1e36", -1e36, 5, 3, "-1.000000000000000E+036"},
        Case{"largest", std::numeric_limits<REAL>::max(), 5, 3, " 1.797693134862316E+308"},
        Case{"smallest subnormal", std::numeric_limits<REAL>::denorm_min(), 5, 3, "0.000"},
        Case{"NaN", std::numeric_limits<REAL>::quiet_NaN(), 5, 3, "  Nan"},
        Case{"-NaN", -std::numeric_limits<REAL>::quiet_NaN(), 5, 3, "  Nan"},
        Case{"+inf", INF, 5, 3, " +Inf"},
        Case{"-inf", -INF, 5, 3, " -Inf"},
        Case{"3.456", 3.456, 3, 2, "3.46"},
        Case{"3.5", 3.5, 3, 2, "3.50"},
        Case{"10", 10, 3, 2, "10.00"},
        Case{"99.999", 99.999, 3, 2, "100.00"},
        Case{"2.675 (just below)", 2.675, 3, 2, "2.67"},
        Case{"0.125", 0.125, 3, 2, "0.12"},
        Case{"0.375", 0.375, 3, 2, "0.37"},
        Case{"3.875", 3.875, 3, 2, "3.88"},
        Case{"0.005 (just above)", 0.005, 3, 2, "0.01"},
        Case{"-0.004", -0.004, 3, 2, "-0.00"},
        Case{"just below 1", 0.99999999999999989, 0, 3, "1.000"},
        Case{"0.4", 0.4, 3, 0, "  0"},
        Case{"-0.6", -0.6, 3, 0, " -1"},
        Case{"2.5", 2.5, 3, 0, "  3"},
        Case{"3.5, too many decimals", 3.5, 3, 20, "3.5000000000000000"}));

// Digits that only this sequence of roundings gives.
INSTANTIATE_TEST_SUITE_P(
    Consequences, StrRealTest,
    testing::Values(
        // 16 significant digits, then zeros.
        Case{"12345678901234567", 12345678901234567.0, 0, 3, "12345678901234570.000"},
        // Just below a power of ten: a leading 0 digit, unless rounding
        // carries into it.
        Case{"9.999999999999991", 9.999999999999991, 0, 3, "10.000"},
        Case{"9.999999999999991", 9.999999999999991, 0, 16, "09.9999999999999900"},
        Case{"9.999999999999991e20", 9.999999999999991e20, 0, 3, "0999999999999999000000.000"},
        // Exact halves: neither half-up nor half-even.
        Case{"0.125", 0.125, 0, 2, "0.12"},
        Case{"0.375", 0.375, 0, 2, "0.37"},
        Case{"3.875", 3.875, 0, 2, "3.88"},
        Case{"2.0625", 2.0625, 0, 3, "2.063"},
        Case{"2.5", 2.5, 0, 0, "3"},
        // A negative value rounding to zero keeps its sign.
        Case{"-0.0004", -0.0004, 0, 3, "-0.000"},
        Case{"-0", -0.0, 3, 0, " -0"}));

// The width: applied once, never cuts, and the text holds 255 at most.
INSTANTIATE_TEST_SUITE_P(
    Width, StrRealTest,
    testing::Values(
        Case{"exact fit", 3.5, 5, 3, "3.500"},
        Case{"wider", 3.5, 8, 3, "   3.500"},
        Case{"narrower grows", 123.5, 3, 3, "123.500"},
        Case{"zero", 3.5, 0, 1, "3.5"},
        Case{"negative", 3.5, -7, 1, "3.5"},
        Case{"largest of a short string", 1, 255, 0,
             "                                                  "
             "                                                  "
             "                                                  "
             "                                                  "
             "                                                  "
             "    1"},
        Case{"beyond 255", 1, 100000, 0,
             "                                                  "
             "                                                  "
             "                                                  "
             "                                                  "
             "                                                  "
             "    1"},
        Case{"Inf wider", INF, 6, 3, "  +Inf"},
        Case{"Inf narrower", -INF, 2, 3, "-Inf"}));

// Typical grades, carries, budgets and the scientific form. Worked out by
// hand along the steps, and checked against a model of them in exact
// rational arithmetic with every operation rounded to a 64-bit significand.
INSTANTIATE_TEST_SUITE_P(
    Digits, StrRealTest,
    testing::Values(
        Case{"3.7 (0.7 is inexact)", 3.7, 5, 3, "3.700"},
        Case{"2.1", 2.1, 3, 2, "2.10"},
        Case{"0.1", 0.1, 5, 3, "0.100"},
        Case{"0.05", 0.05, 5, 3, "0.050"},
        Case{"carry through every digit", 9.9996, 5, 3, "10.000"},
        Case{"carry into a new place", 0.9996, 5, 3, "1.000"},
        Case{"no carry", 9.9994, 5, 3, "9.999"},
        Case{"a half that lies just below", 9.9995, 5, 3, "9.999"},
        Case{"a half that is exact", 0.0625, 0, 3, "0.063"},
        Case{"1", 1, 3, 2, "1.00"},
        Case{"4.0 at 16 decimals", 4, 0, 16, "4.0000000000000000"},
        Case{"0.1 at 16 decimals", 0.1, 0, 16, "0.1000000000000000"},
        Case{"1/3 at 16 decimals", 1.0 / 3, 0, 16, "0.3333333333333333"},
        Case{"leading zeros use up the budget", 1e-5, 0, 16, "0.0000100000000000"},
        Case{"rounds up into the 16th decimal", 5.5e-17, 0, 16, "0.0000000000000001"},
        Case{"tiny negative, no decimals", -1e-300, 0, 0, "-0"},
        Case{"16 integer digits round the fraction", 1234567890123456.5, 0, 2,
             "1234567890123457.00"},
        Case{"17 integer digits round on the 17th", 98765432109876543.0, 0, 1,
             "98765432109876540.0"},
        Case{"36 integer digits", 123456789012345678e18, 0, 0,
             "123456789012345700000000000000000000"},
        Case{"scientific, three-digit exponent", 1.5e100, 0, 2, " 1.500000000000000E+100"},
        Case{"scientific ignores decimals", 2.5e40, 0, 0, " 2.500000000000000E+040"},
        Case{"scientific, negative", -6.02214076e123, 0, 3, "-6.022140760000000E+123"}));

}  // namespace
