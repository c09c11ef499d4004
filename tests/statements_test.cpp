// The three kinds of statement as the programs write them: the fields in
// order, the statement's end, and a check after each that ends the
// program at the first failure; for a read, the check comes before the
// range check or the rounding of the value read.
#include "statements.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "errors/errors.h"
#include "fieldfixture.h"
#include "fieldstreams.h"
#include "platform/platform.h"
#include "rtl.h"
#include "run/runerror.h"
#include "streams/streams.h"

using namespace fieldio;
using namespace fieldio::extended;
using namespace fieldio::run;
using namespace fieldio::streams;

namespace {

using fieldtest::SINK;
using fieldtest::SOURCE;

using Statements = fieldtest::FIELDS;

TEST_F(Statements, WriteLineOfMixedFields) {
  SINK sink;
  sink.DEVICE = true;
  TEXT T = sink.OPEN();
  SHORTSTRING<20> name{5, {'S', 'm', 'i', 't', 'h'}};
  const SMALLINT age = -19;
  WRITELN(T, "Name: ", name, ' ', age, ' ', FIXED(3.5, 5, 3), ' ', FIXED(-2.25, 7, 1));
  EXPECT_EQ(sink.OUT, "Name: Smith -19 3.500    -2.3\r\n");
  EXPECT_EQ(sink.FLUSHES, 1);
}

TEST_F(Statements, WriteEndsWithoutLineEnd) {
  SINK sink;
  sink.DEVICE = true;
  TEXT T = sink.OPEN();
  WRITE(T, "Name? ");
  EXPECT_EQ(sink.OUT, "Name? ");
  WRITE(T);
  WRITELN(T);
  EXPECT_EQ(sink.OUT, "Name? \r\n");
  EXPECT_EQ(sink.FLUSHES, 3);
}

// A record line as the programs write it, at every distance from the end
// of the block: each field goes straight into the buffer or to its writer,
// never a character lost or cut. The second real is a kept text.
TEST_F(Statements, RecordLineAtEveryRoom) {
  SHORTSTRING<20> name{};
  name.LEN = 17;
  std::memcpy(name.CH, "Featherstonehaugh", 17);
  const SMALLINT age = -32768;
  for (int before = 216; before <= 256; ++before) {
    SINK sink;
    TEXT T = sink.OPEN();
    for (int i = 0; i < before; ++i) WRITE(T, '.');
    WRITELN(T, name, ' ', age, ' ', FIXED(3.5, 5, 3), FIXED(3.5, 5, 3), "|end");
    EXPECT_EQ(sink.ALL(T), std::string(static_cast<size_t>(before), '.') +
                               "Featherstonehaugh -32768 3.5003.500|end\r\n")
        << before;
    EXPECT_EQ(sink.TRANSFERS, std::vector<size_t>{256}) << before;
  }
}

TEST_F(Statements, ConstantTextEndsAtItsFirstCodeZero) {
  SINK sink;
  TEXT T = sink.OPEN();
  WRITE(T, "ab\0cd", "", "ef\0");
  EXPECT_EQ(sink.ALL(T), "abef");
}

TEST_F(Statements, ReadLineTakesFieldsThenSkipsTheLine) {
  SOURCE src;
  src.DATA = "Smith               19 3.25 rest\r\n  -7\r\n2.5\r\nlast";
  TEXT T = src.OPEN();
  SHORTSTRING<20> name;
  SMALLINT age = 0;
  REAL gpa = 0;
  READLN(T, name, age, gpa);
  EXPECT_EQ(std::string(name.CH, name.LEN), "Smith               ");
  EXPECT_EQ(age, 19);
  EXPECT_EQ(gpa, 3.25);
  READLN(T, age);
  EXPECT_EQ(age, -7);
  READLN(T, gpa);
  EXPECT_EQ(gpa, 2.5);
  READLN(T);
  EXPECT_EQ(src.REST(T), "");
}

// The EXTENDED read, rounded once to the nearest REAL.
TEST_F(Statements, RealIsRoundedToDouble) {
  SOURCE src;
  src.DATA = "0.1\n2.8\n";
  TEXT T = src.OPEN();
  REAL a = 0, b = 0;
  READLN(T, a);
  READLN(T, b);
  EXPECT_EQ(a, 0.1);
  EXPECT_EQ(b, 2.8);
}

TEST_F(Statements, SmallintLimitsAreAccepted) {
  SOURCE src;
  src.DATA = "32767\n-32768\n";
  TEXT T = src.OPEN();
  SMALLINT a = 0, b = 0;
  READLN(T, a);
  READLN(T, b);
  EXPECT_EQ(a, 32767);
  EXPECT_EQ(b, -32768);
}

// A statement that fails ends the program with the code as its exit code
// and the report; nothing after the failing step runs. The death tests set
// up what a program's start-up sets up (the fault handler and the traps of
// the floating-point unit), with the standard output on the standard
// error, where the test can see the report.
void STARTLIKEAPROGRAM() {
  dup2(2, 1);
  platform::CATCHFAULTS(FAULT, 0);
  CATCHTRAPS(EXTENDEDFAULT);
  SETFPU();
  SETUPSTANDARDSTREAMS();
}

struct DEATHCASE {
  const char *NAME;
  bool REALFIELD;  // the field read: a REAL, or a SMALLINT
  const char *DATA;
  int FAILON;  // the refill that fails with ACCESSDENIED, one character a refill; 0: none
  int CODE;    // the exit code, and the number in the report
};

const DEATHCASE DEATHS[] = {
    {"SmallintOutOfRangeIs201", false, "32768\n", 0, OUTOFRANGE},
    {"SmallintMalformedIs106", false, "12x\n", 0, INVALIDNUMBER},
    // The read fails after "40000": the read's own code, not 201.
    {"SmallintReadFailingInsideTheToken", false, "400000\n", 6, ACCESSDENIED},
    {"RealBeyondRangeIs205", true, "1.8e308\n", 0, FLOATOVERFLOW},
    {"RealMalformedIs106", true, "1.5x\n", 0, INVALIDNUMBER},
    // The read fails after "1E399", which would overflow REAL: the read's
    // own code, not 205.
    {"RealReadFailingInsideTheToken", true, "1E3999\n", 6, ACCESSDENIED},
};

void PrintTo(const DEATHCASE &c, std::ostream *os) { *os << c.NAME; }

std::string REPORTED(int code) { return "Runtime error " + std::to_string(code) + " at \\$"; }

class StatementDeath : public testing::TestWithParam<DEATHCASE> {};

TEST_P(StatementDeath, EndsWithItsCodeAndReport) {
  const DEATHCASE &c = GetParam();
  EXPECT_EXIT(
      {
        STARTLIKEAPROGRAM();
        SOURCE src;
        src.DATA = c.DATA;
        src.FEEDING.CHUNK = 1;
        src.FAILON = c.FAILON;
        src.FAILCODE = ACCESSDENIED;
        TEXT T = src.OPEN();
        SMALLINT age = 0;
        REAL gpa = 0;
        if (c.REALFIELD) READLN(T, gpa);
        else READLN(T, age);
      },
      ::testing::ExitedWithCode(c.CODE), REPORTED(c.CODE));
}

INSTANTIATE_TEST_SUITE_P(Table, StatementDeath, testing::ValuesIn(DEATHS),
                         [](const testing::TestParamInfo<DEATHCASE> &i) { return i.param.NAME; });

TEST(StatementDeath, ReadOnAnOutputStreamIs104) {
  EXPECT_EXIT(
      {
        STARTLIKEAPROGRAM();
        SINK sink;
        TEXT T = sink.OPEN();
        SHORTSTRING<255> s;
        READLN(T, s);
      },
      ::testing::ExitedWithCode(NOTOPENFORINPUT), REPORTED(NOTOPENFORINPUT));
}

}  // namespace
