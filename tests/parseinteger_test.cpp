// Integer tokens: every prefix, sign and limit, and where a bad one fails.
#include <gtest/gtest.h>

#include <string>

#include "fieldio/detail/conversions/inttext.h"

using namespace fieldio;
using namespace fieldio::conversions;

namespace {

// One token and what the parser must give for it. The text is a std::string, not a C string, so
// that a row can hold a code 0 and still pass its full length.
struct PARSECASE {
  std::string TEXT;
  LONGINT VALUE;
  // Counted from 1; a token that ends too soon fails one past its last character, so "" gives 1
  // and "0x" gives 3.
  LONGINT POS;  // 0: accepted
};

// Decimals stop at the signed limits, while prefixed tokens may fill all 32 bits and wrap:
// "4294967295" fails at its tenth digit, but "$FFFFFFFF" is -1 and "-$FFFFFFFF" is 1. Rejected
// rows also expect the value 0.
const PARSECASE CASES[] = {
    // accepted
    {"0", 0, 0},
    {"7", 7, 0},
    {"+7", 7, 0},
    {"-7", -7, 0},
    {"-0", 0, 0},
    {"00", 0, 0},
    {"007", 7, 0},
    {"000000000000000000002147483647", 2147483647, 0},
    {"2147483647", 2147483647, 0},
    {"-2147483648", -2147483647 - 1, 0},
    {" \t 5", 5, 0},
    {"$1F", 31, 0},
    {"$1f", 31, 0},
    {"0x1f", 31, 0},
    {"0X1F", 31, 0},
    {"x1F", 31, 0},
    {"X1f", 31, 0},
    {"$0", 0, 0},
    {"0x0", 0, 0},
    {"$7FFFFFFF", 2147483647, 0},
    {"$80000000", -2147483647 - 1, 0},
    {"$FFFFFFFF", -1, 0},
    {"-$1", -1, 0},
    {"-$FFFFFFFF", 1, 0},
    {"$00000000FFFFFFFF", -1, 0},
    {"%101", 5, 0},
    {"%11111111111111111111111111111111", -1, 0},
    {"%0000000000000000000000000000000000000001", 1, 0},
    {"&17", 15, 0},
    {"&37777777777", -1, 0},
    {"+$10", 16, 0},
    {std::string("12\0"
                 "9x",
                 5),
     12, 0},  // code 0 ends the text
    // rejected: position of the first unacceptable character
    {"", 0, 1},
    {" ", 0, 2},
    {"-", 0, 2},
    {"+", 0, 2},
    {"$", 0, 2},
    {"x", 0, 2},
    {"%", 0, 2},
    {"&", 0, 2},
    {"0x", 0, 3},
    {"-0x", 0, 4},
    {"12abc", 0, 3},
    {"12.5", 0, 3},
    {"1,000", 0, 2},
    {"$1G", 0, 3},
    {"2147483648", 0, 10},
    {"-2147483649", 0, 11},
    {"4294967295", 0, 10},
    {"99999999999", 0, 10},
    {"$100000000", 0, 10},
    {"%2", 0, 2},
    {"%1012", 0, 5},
    {"&8", 0, 2},
    {"&40000000000", 0, 12},
    {"+-1", 0, 2},
    {"--1", 0, 2},
    {"5 ", 0, 2},
    {"1e3", 0, 2},
    {"0b1", 0, 2},
    {"00x1", 0, 3},
    {"x0x1", 0, 3},
    {"\xb1", 0, 1},
    {"7\xb1", 0, 2},
};

class ParseInteger : public ::testing::TestWithParam<PARSECASE> {};

TEST_P(ParseInteger, ValueAndPosition) {
  const PARSECASE &c = GetParam();
  // No row expects -99, so a parser that leaves the position unset fails the test.
  LONGINT pos = -99;
  // The length goes in as one byte, so a row's text must not exceed 255 characters.
  const LONGINT v = PARSEINTEGER(c.TEXT.data(), static_cast<uint8_t>(c.TEXT.size()), pos);
  EXPECT_EQ(v, c.VALUE) << '"' << c.TEXT << '"';
  EXPECT_EQ(pos, c.POS) << '"' << c.TEXT << '"';
}

INSTANTIATE_TEST_SUITE_P(Table, ParseInteger, ::testing::ValuesIn(CASES));

// Every decimal around the points where the limit test changes its mind.
TEST(ParseInteger, DecimalRoundTrip) {
  // 214748364 is 2147483647 / 10 rounded down: after those nine digits, whether a tenth fits
  // depends on the digit and the sign.
  for (int64_t v : {0LL, 9LL, 10LL, 99LL, 214748364LL, 214748365LL, 2147483639LL, 2147483646LL,
                    2147483647LL, -1LL, -214748364LL, -2147483647LL, -2147483648LL}) {
    const std::string s = std::to_string(v);
    LONGINT pos = -1;
    EXPECT_EQ(PARSEINTEGER(s.data(), static_cast<uint8_t>(s.size()), pos), v) << s;
    EXPECT_EQ(pos, 0) << s;
  }
}

}  // namespace
