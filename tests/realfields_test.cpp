// The real-number reader and writer around the conversions: which token
// reaches the parser, when an empty one does, and the width of the text.
#include <gtest/gtest.h>

#include <sstream>

#include "fieldfixture.h"
#include "fieldio/detail/errors/errors.h"
#include "fieldio/rtl.h"
#include "fieldstreams.h"

using namespace fieldio;

namespace {

using fieldtest::FEED;
using fieldtest::SHOW;
using fieldtest::SINK;
using fieldtest::SOURCE;

struct READCASE {
  const char *WHAT;
  const char *INPUT;
  bool SKIPFIRST;  // a SKIPLINE before the read
  EXTENDED VALUE;
  uint16_t CODE;
  const char *REST;
};

const READCASE READS[] = {
    {"token then line end", "3.5\r\n", false, 3.5, 0, "\\r\\n"},
    {"integer form", "  4\n", false, 4.0, 0, "\\n"},
    {"across line ends", "\r\n\r\n 2.75 x\r\n", false, 2.75, 0, " x\\r\\n"},
    {"negative", "-0.5", false, -0.5, 0, ""},
    {"trailing comma", "3.5,\r\n", false, 0, INVALIDNUMBER, "\\r\\n"},
    {"letters", "abc def", false, 0, INVALIDNUMBER, " def"},
    {"data ended right before", "3.5\r\n", true, 0, INVALIDNUMBER, ""},
    {"nothing at all", "", false, 0, INVALIDNUMBER, ""},
    {"an empty line is left", "x\r\n\r\n", true, 0, 0, ""},
    {"blanks then end of data", "  \t ", false, 0, 0, ""},
    {"at a 26",
     "\x1a"
     "3.5",
     false, 0, INVALIDNUMBER, "^Z3.5"},
    {"blanks then a 26",
     " \r\n\x1a"
     "3.5",
     false, 0, INVALIDNUMBER, "^Z3.5"},
    {"26 ends a token", "1.5\x1a", false, 1.5, 0, "^Z"},
};

void PrintTo(const READCASE &c, std::ostream *os) { *os << c.WHAT; }

class ReadReal : public fieldtest::FIELDSWITH<std::tuple<READCASE, FEED>> {};

TEST_P(ReadReal, ValueCodeAndRest) {
  const auto &[c, feed] = GetParam();
  SOURCE src;
  src.DATA = c.INPUT;
  src.FEEDING = feed;
  TEXT T = src.OPEN();
  if (c.SKIPFIRST) SKIPLINE(T);
  EXPECT_EQ(READREAL(T), c.VALUE) << c.WHAT;
  EXPECT_EQ(INOUTRES, c.CODE) << c.WHAT;
  EXPECT_EQ(SHOW(src.REST(T)), c.REST) << c.WHAT;
}

INSTANTIATE_TEST_SUITE_P(Reads, ReadReal,
                         ::testing::Combine(::testing::ValuesIn(READS),
                                            ::testing::ValuesIn(fieldtest::FEEDS())),
                         fieldtest::ROWANDFEED<ReadReal::ParamType>);

TEST_F(ReadReal, TokenOf300CharactersIsCutAt255) {
  SOURCE src;
  src.DATA = "0." + std::string(253, '0') + std::string(45, '5') + "\r\n";
  TEXT T = src.OPEN();
  EXPECT_EQ(READREAL(T), EXTENDED(0));
  EXPECT_EQ(INOUTRES, 0);
  EXPECT_EQ(src.REST(T), std::string(45, '5') + "\r\n");
}

TEST_F(ReadReal, ReadErrorIsKept) {
  SOURCE src;
  src.DATA = "3.5\n";
  src.FAILON = 1;
  src.FAILCODE = INVALIDHANDLE;
  TEXT T = src.OPEN();
  EXPECT_EQ(READREAL(T), EXTENDED(0));
  EXPECT_EQ(INOUTRES, INVALIDHANDLE);
}

struct WRITECASE {
  REAL V;
  LONGINT WIDTH, DECIMALS;
  const char *EXPECTED;
};

// Each row pads, so blanks added again for the unpadded text would show.
const WRITECASE WRITES[] = {
    {3.5, 8, 3, "   3.500"},  {3.5, 6, 2, "  3.50"}, {4.0, 6, 3, " 4.000"},
    {-3.25, 7, 2, "  -3.25"}, {2.5, 3, 0, "  3"},    {1e36, 25, 3, "   1.000000000000000E+036"},
};

class WriteReal : public fieldtest::FIELDSWITH<WRITECASE> {};

TEST_P(WriteReal, WidthAppliedOnce) {
  const WRITECASE &c = GetParam();
  SINK sink;
  TEXT T = sink.OPEN();
  WRITEREAL(1, c.DECIMALS, c.WIDTH, T, c.V);
  EXPECT_EQ(INOUTRES, 0);
  EXPECT_EQ(sink.ALL(T), c.EXPECTED);
}

INSTANTIATE_TEST_SUITE_P(Fields, WriteReal, ::testing::ValuesIn(WRITES));

// A listing writes the same values again and again; each write must give
// the text of its own value, width and decimals, whatever came before it:
// the same bits with another format, +0 and -0, a text too long to keep.
TEST_F(WriteReal, RepeatsGiveTheirOwnText) {
  const WRITECASE seq[] = {
      {3.5, 3, 2, "3.50"},
      {3.5, 5, 3, "3.500"},
      {3.5, 3, 2, "3.50"},
      {0.0, 5, 3, "0.000"},
      {-0.0, 5, 3, "-0.000"},
      {0.0, 5, 3, "0.000"},
      {3.5, 0, 1, "3.5"},
      {3.5, 5, 3, "3.500"},
      {-0.0, 5, 3, "-0.000"},
      {1e30, 0, 16, "1000000000000000000000000000000.0000000000000000"},
      {1e30, 0, 16, "1000000000000000000000000000000.0000000000000000"},
      {1e30, 3, 2, "1000000000000000000000000000000.00"},
  };
  SINK sink;
  TEXT T = sink.OPEN();
  std::string want;
  for (int round = 0; round < 2; ++round)
    for (const WRITECASE &c : seq) {
      WRITEREAL(1, c.DECIMALS, c.WIDTH, T, c.V);
      want += c.EXPECTED;
    }
  EXPECT_EQ(INOUTRES, 0);
  EXPECT_EQ(sink.ALL(T), want);
}

}  // namespace
