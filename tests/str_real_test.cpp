/*
 * Checks the text that STR_REAL makes of a REAL for a given width and number of decimals. A table
 * row holds a value, both arguments and the exact text expected; gtest hands the rows one at a
 * time to a single parameterised test, which formats the value through a small wrapper and
 * compares strings. The four instantiations share that test and differ in what their rows probe:
 * documented results, digits that follow from the rounding steps, padding, and carries or the
 * scientific form. A new case is therefore a new row, not new code.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <string>

#include "fieldio/detail/conversions/realtext.h"

using namespace fieldio;
using namespace fieldio::conversions;

namespace {

// Copies LEN characters out of CH, so the result does not depend on a terminator after the text.
std::string STR(REAL v, LONGINT width, LONGINT decimals) {
  SHORTSTRING<255> s;
  // s is declared without an initialiser, so its length is set here and does not rest on what the
  // type does by itself.
  s.LEN = 0;
  STR_REAL(v, width, decimals, s);
  return std::string(s.CH, s.LEN);
}

// One row of a table. gtest copies the rows, but WHAT and TEXT are bare pointers, so what they
// point to must outlive the test run.
struct CASE {
  // A label for messages. It need not be unique, since gtest numbers these tests: two rows are
  // called 9.999999999999991.
  const char *WHAT;
  // Holds the nearest binary value, not the decimal as written: 2.675 is stored slightly below
  // that, which is why two decimals give 2.67.
  REAL VALUE;
  // A minimum. 123.5 with width 3 and 3 decimals still gives the seven characters 123.500, and a
  // zero or negative width adds no blanks.
  LONGINT WIDTH;
  // Sixteen is the most that the rows ever get: 3.5 with 20 decimals ends after sixteen. From 1e36
  // on, the scientific form takes over and the count no longer matters.
  LONGINT DECIMALS;
  const char *TEXT;
};

// gtest also uses this to print a parameter, which would otherwise appear as raw bytes.
std::ostream &operator<<(std::ostream &o, const CASE &c) {
  return o << c.WHAT << " w=" << c.WIDTH << " d=" << c.DECIMALS;
}

class StrRealTest : public testing::TestWithParam<CASE> {};

TEST_P(StrRealTest, Text) {
  const CASE &c = GetParam();
  // Compares contents, not pointers, so leading blanks and the sign of a zero count too.
  EXPECT_EQ(STR(c.VALUE, c.WIDTH, c.DECIMALS), c.TEXT) << c;
}

constexpr REAL INF = std::numeric_limits<REAL>::infinity();

// The published behaviour, row by row.
INSTANTIATE_TEST_SUITE_P(
    Published, StrRealTest,
    testing::Values(
        CASE{"3.5", 3.5, 5, 3, "3.500"}, CASE{"4", 4, 5, 3, "4.000"},
        CASE{"10.25", 10.25, 5, 3, "10.250"}, CASE{"-1.5", -1.5, 5, 3, "-1.500"},
        CASE{"0", 0.0, 5, 3, "0.000"}, CASE{"-0", -0.0, 5, 3, "-0.000"},
        CASE{"0.0005 (just above)", 0.0005, 5, 3, "0.001"}, CASE{"0.00049", 0.00049, 5, 3, "0.000"},
        CASE{"2.0625", 2.0625, 5, 3, "2.063"},
        CASE{"1e20", 1e20, 5, 3, "100000000000000000000.000"},
        CASE{"1e35", 1e35, 5, 3, "100000000000000000000000000000000000.000"},
        CASE{"1e36", 1e36, 5, 3, " 1.000000000000000E+036"},
        CASE{"-1e36", -1e36, 5, 3, "-1.000000000000000E+036"},
        CASE{"largest", std::numeric_limits<REAL>::max(), 5, 3, " 1.797693134862316E+308"},
        CASE{"smallest subnormal", std::numeric_limits<REAL>::denorm_min(), 5, 3, "0.000"},
        CASE{"NaN", std::numeric_limits<REAL>::quiet_NaN(), 5, 3, "  Nan"},
        CASE{"-NaN", -std::numeric_limits<REAL>::quiet_NaN(), 5, 3, "  Nan"},
        CASE{"+inf", INF, 5, 3, " +Inf"}, CASE{"-inf", -INF, 5, 3, " -Inf"},
        CASE{"3.456", 3.456, 3, 2, "3.46"}, CASE{"3.5", 3.5, 3, 2, "3.50"},
        CASE{"10", 10, 3, 2, "10.00"}, CASE{"99.999", 99.999, 3, 2, "100.00"},
        CASE{"2.675 (just below)", 2.675, 3, 2, "2.67"}, CASE{"0.125", 0.125, 3, 2, "0.12"},
        CASE{"0.375", 0.375, 3, 2, "0.37"}, CASE{"3.875", 3.875, 3, 2, "3.88"},
        CASE{"0.005 (just above)", 0.005, 3, 2, "0.01"}, CASE{"-0.004", -0.004, 3, 2, "-0.00"},
        CASE{"just below 1", 0.99999999999999989, 0, 3, "1.000"}, CASE{"0.4", 0.4, 3, 0, "  0"},
        CASE{"-0.6", -0.6, 3, 0, " -1"}, CASE{"2.5", 2.5, 3, 0, "  3"},
        CASE{"3.5, too many decimals", 3.5, 3, 20, "3.5000000000000000"}));

// Digits that only this sequence of roundings gives.
INSTANTIATE_TEST_SUITE_P(
    Consequences, StrRealTest,
    testing::Values(
        // 16 significant digits, then zeros.
        CASE{"12345678901234567", 12345678901234567.0, 0, 3, "12345678901234570.000"},
        // Just below a power of ten: a leading 0 digit, unless rounding
        // carries into it.
        CASE{"9.999999999999991", 9.999999999999991, 0, 3, "10.000"},
        CASE{"9.999999999999991", 9.999999999999991, 0, 16, "09.9999999999999900"},
        CASE{"9.999999999999991e20", 9.999999999999991e20, 0, 3, "0999999999999999000000.000"},
        // Exact halves: neither half-up nor half-even.
        CASE{"0.125", 0.125, 0, 2, "0.12"}, CASE{"0.375", 0.375, 0, 2, "0.37"},
        CASE{"3.875", 3.875, 0, 2, "3.88"}, CASE{"2.0625", 2.0625, 0, 3, "2.063"},
        CASE{"2.5", 2.5, 0, 0, "3"},
        // A negative value rounding to zero keeps its sign.
        CASE{"-0.0004", -0.0004, 0, 3, "-0.000"}, CASE{"-0", -0.0, 3, 0, " -0"}));

// The width: applied once, never cuts, and the text holds 255 at most.
const std::string WIDEST = std::string(254, ' ') + "1";

// 3.500 has five characters, so width 8 puts three blanks before it. Widths 255 and 100000 both
// give 254 blanks and a 1. Those rows keep a pointer into WIDEST, which must therefore stay at
// namespace scope and unchanged.
INSTANTIATE_TEST_SUITE_P(
    Width, StrRealTest,
    testing::Values(CASE{"exact fit", 3.5, 5, 3, "3.500"}, CASE{"wider", 3.5, 8, 3, "   3.500"},
                    CASE{"narrower grows", 123.5, 3, 3, "123.500"}, CASE{"zero", 3.5, 0, 1, "3.5"},
                    CASE{"negative", 3.5, -7, 1, "3.5"},
                    CASE{"largest of a short string", 1, 255, 0, WIDEST.c_str()},
                    CASE{"beyond 255", 1, 100000, 0, WIDEST.c_str()},
                    CASE{"Inf wider", INF, 6, 3, "  +Inf"},
                    CASE{"Inf narrower", -INF, 2, 3, "-Inf"}));

// Typical grades, carries, budgets and the scientific form. Worked out by
// hand along the steps, and checked against a model of them in exact
// rational arithmetic with every operation rounded to a 64-bit significand.
INSTANTIATE_TEST_SUITE_P(
    Digits, StrRealTest,
    testing::Values(
        CASE{"3.7 (0.7 is inexact)", 3.7, 5, 3, "3.700"}, CASE{"2.1", 2.1, 3, 2, "2.10"},
        CASE{"0.1", 0.1, 5, 3, "0.100"}, CASE{"0.05", 0.05, 5, 3, "0.050"},
        CASE{"carry through every digit", 9.9996, 5, 3, "10.000"},
        CASE{"carry into a new place", 0.9996, 5, 3, "1.000"},
        CASE{"no carry", 9.9994, 5, 3, "9.999"},
        CASE{"a half that lies just below", 9.9995, 5, 3, "9.999"},
        CASE{"a half that is exact", 0.0625, 0, 3, "0.063"}, CASE{"1", 1, 3, 2, "1.00"},
        CASE{"4.0 at 16 decimals", 4, 0, 16, "4.0000000000000000"},
        CASE{"0.1 at 16 decimals", 0.1, 0, 16, "0.1000000000000000"},
        CASE{"1/3 at 16 decimals", 1.0 / 3, 0, 16, "0.3333333333333333"},
        CASE{"leading zeros use up the budget", 1e-5, 0, 16, "0.0000100000000000"},
        CASE{"rounds up into the 16th decimal", 5.5e-17, 0, 16, "0.0000000000000001"},
        CASE{"tiny negative, no decimals", -1e-300, 0, 0, "-0"},
        CASE{"16 integer digits round the fraction", 1234567890123456.5, 0, 2,
             "1234567890123457.00"},
        CASE{"17 integer digits round on the 17th", 98765432109876543.0, 0, 1,
             "98765432109876540.0"},
        CASE{"36 integer digits", 123456789012345678e18, 0, 0,
             "123456789012345700000000000000000000"},
        CASE{"scientific, three-digit exponent", 1.5e100, 0, 2, " 1.500000000000000E+100"},
        CASE{"scientific ignores decimals", 2.5e40, 0, 0, " 2.500000000000000E+040"},
        CASE{"scientific, negative", -6.02214076e123, 0, 3, "-6.022140760000000E+123"}));

}  // namespace
