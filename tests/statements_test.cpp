// The three kinds of statement as the programs write them: the fields in
// order, the statement's end, and a check after each that ends the
// program at the first failure.
#include <gtest/gtest.h>

#include "fieldstreams.h"
#include "rtl.h"
#include "streams.h"

namespace {

using fieldtest::SINK;
using fieldtest::SOURCE;

TEST(Statements, WriteLineOfMixedFields) {
  SINK sink;
  sink.device = true;
  TEXT T = sink.open();
  INOUTRES = 0;
  SHORTSTRING<20> name{5, {'S', 'm', 'i', 't', 'h'}};
  const SMALLINT age = 19;
  const LONGINT big = -2147483647 - 1;
  WRITELN(T, "Name: ", name, ' ', age, WIDTH(name, 7), WIDTH('x', 2), WIDTH(big, 12), WIDTH("ab", 3), ' ',
          FIXED(3.5, 5, 3));
  EXPECT_EQ(sink.out, "Name: Smith 19  Smith x -2147483648 ab 3.500\r\n");
  EXPECT_EQ(sink.flushes, 1);
}

TEST(Statements, WriteEndsWithoutLineEnd) {
  SINK sink;
  sink.device = true;
  TEXT T = sink.open();
  INOUTRES = 0;
  WRITE(T, "Name? ");
  EXPECT_EQ(sink.out, "Name? ");
  WRITE(T);
  WRITELN(T);
  EXPECT_EQ(sink.out, "Name? \r\n");
  EXPECT_EQ(sink.flushes, 3);
}

TEST(Statements, ReadLineTakesFieldsThenSkipsTheLine) {
  SOURCE src;
  src.data = "Smith               19 3.25 rest\r\n  -7\r\n2.5\r\nlast";
  TEXT T = src.open();
  INOUTRES = 0;
  SHORTSTRING<20> name;
  SMALLINT age = 0;
  REAL gpa = 0;
  LONGINT n = 0;
  EXTENDED x = 0;
  READLN(T, name, age, gpa);
  EXPECT_EQ(std::string(name.CH, name.LEN), "Smith               ");
  EXPECT_EQ(age, 19);
  EXPECT_EQ(gpa, 3.25);
  READLN(T, n);
  EXPECT_EQ(n, -7);
  READLN(T, x);
  EXPECT_EQ(x, 2.5L);
  READLN(T);
  EXPECT_EQ(src.rest(T), "");
}

TEST(Statements, RealIsRoundedToDouble) {
  SOURCE src;
  src.data = "0.1\n";
  TEXT T = src.open();
  INOUTRES = 0;
  REAL v = 0;
  READLN(T, v);
  EXPECT_EQ(v, 0.1);
}

TEST(Statements, SmallintLimitsAreAccepted) {
  SOURCE src;
  src.data = "32767\n-32768\n";
  TEXT T = src.open();
  INOUTRES = 0;
  SMALLINT a = 0, b = 0;
  READLN(T, a);
  READLN(T, b);
  EXPECT_EQ(a, 32767);
  EXPECT_EQ(b, -32768);
}

// A program whose statement fails ends with the code as its exit code;
// nothing after the failing field runs.
TEST(StatementDeath, OutOfRangeSmallintIs201) {
  EXPECT_EXIT(
      {
        SETUPSTANDARDSTREAMS();
        SOURCE src;
        src.data = "32768\n";
        TEXT T = src.open();
        SMALLINT v = 0;
        READLN(T, v);
      },
      ::testing::ExitedWithCode(201), "");
}

TEST(StatementDeath, MalformedFieldIs106) {
  EXPECT_EXIT(
      {
        SETUPSTANDARDSTREAMS();
        SOURCE src;
        src.data = "12x\n";
        TEXT T = src.open();
        LONGINT v = 0;
        READLN(T, v);
      },
      ::testing::ExitedWithCode(106), "");
}

TEST(StatementDeath, ReadOnAnOutputStreamIs104) {
  EXPECT_EXIT(
      {
        SETUPSTANDARDSTREAMS();
        SINK sink;
        TEXT T = sink.open();
        SHORTSTRING<255> s;
        READLN(T, s);
      },
      ::testing::ExitedWithCode(104), "");
}

}  // namespace
