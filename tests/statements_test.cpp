// The three kinds of statement as the programs write them: the fields in
// order, the statement's end, and a check after each that ends the
// program at the first failure; for a read, the check comes before the
// range check or the rounding of the value read.
#include "fieldio/statements.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "child.h"
#include "fieldfixture.h"
#include "fieldio/detail/errors/errors.h"
#include "fieldio/detail/errors/reportline.h"
#include "fieldio/detail/platform/platform.h"
#include "fieldio/detail/run/runerror.h"
#include "fieldio/detail/streams/streams.h"
#include "fieldio/rtl.h"
#include "fieldstreams.h"

using namespace fieldio;
using namespace fieldio::extended;
using namespace fieldio::run;
using namespace fieldio::streams;

namespace {

using fieldtest::SHOW;
using fieldtest::SINK;
using fieldtest::SOURCE;

using Statements = fieldtest::FIELDS;

TEST_F(Statements, WriteLineOfMixedFields) {
  SINK sink;
  sink.DEVICE = true;
  TEXT T = sink.OPEN();
  SHORTSTRING<20> name{5, {'S', 'm', 'i', 't', 'h'}};
  const SMALLINT age = -19;
  const LONGINT id = -2147483647 - 1;
  WRITELN(T, "Name: ", name, ' ', age, ' ', FIXED(3.5, 5, 3), ' ', FIXED(-2.25, 7, 1), ' ', id);
  EXPECT_EQ(sink.OUT, "Name: Smith -19 3.500    -2.3 -2147483648\r\n");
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

// Strings held elsewhere: a C string up to its code 0; a std::string_view
// or a std::string whole, codes 0 and all; one longer than the buffer, in
// whole blocks.
struct HELDCASE {
  const char *WHAT;
  std::function<void(TEXT &)> STATEMENT;
  std::string EXPECTED;
};

const std::string LONGTEXT = [] {
  std::string s;
  for (int i = 0; i < 600; ++i) s += static_cast<char>('!' + i % 90);
  return s;
}();

const HELDCASE HELD[] = {
    {"C string",
     [](TEXT &T) {
       const std::string name = "Smith";
       WRITELN(T, "<", name.c_str(), ">");
     },
     "<Smith>\r\n"},
    {"C string ends at its code 0",
     [](TEXT &T) {
       const char *cut = "ab\0cd";
       WRITE(T, cut, '|');
     },
     "ab|"},
    {"empty C string",
     [](TEXT &T) {
       char none[1] = {0};
       char *p = none;
       WRITE(T, '<', p, '>');
     },
     "<>"},
    {"std::string_view, codes 0 and all",
     [](TEXT &T) { WRITE(T, std::string_view("ab\0cd", 5), '|'); }, std::string("ab\0cd|", 6)},
    {"std::string",
     [](TEXT &T) {
       const std::string s = "record";
       WRITELN(T, s, ' ', std::string(3, '-'));
     },
     "record ---\r\n"},
    {"longer than the buffer",
     [](TEXT &T) {
       WRITE(T, "..");
       WRITELN(T, LONGTEXT, "|end");
     },
     ".." + LONGTEXT + "|end\r\n"},
};

void PrintTo(const HELDCASE &c, std::ostream *os) { *os << c.WHAT; }

class HeldStrings : public fieldtest::FIELDSWITH<HELDCASE> {};

TEST_P(HeldStrings, WrittenAsTheyAre) {
  const HELDCASE &c = GetParam();
  SINK sink;
  TEXT T = sink.OPEN();
  c.STATEMENT(T);
  EXPECT_EQ(INOUTRES, 0);
  EXPECT_EQ(SHOW(sink.ALL(T)), SHOW(c.EXPECTED));
  EXPECT_EQ(sink.OUT.size() % TEXTBUFSIZE, 0u) << "a file gets whole blocks";
}

INSTANTIATE_TEST_SUITE_P(Table, HeldStrings, testing::ValuesIn(HELD));

// A write statement whose own field opens its stream (a function that
// REWRITEs it and gives the field): the field is written as the stream is
// then, at the start of the new file, and every field after it too;
// nothing of what the stream held before, and no position from before.
// Each kind of field the function may give, after each state the stream
// may have been in.
template <class V>
V OPENED(TEXT &T, V field) {
  REWRITE(T);
  return field;
}

struct OPENINGCASE {
  const char *WHAT;
  std::function<void(TEXT &)> STATEMENT;
  std::string EXPECTED;
};

const OPENINGCASE OPENINGS[] = {
    {"empty string",
     [](TEXT &T) {
       const SHORTSTRING<8> empty{};
       WRITELN(T, OPENED(T, empty), '|');
     },
     "|\r\n"},
    {"string",
     [](TEXT &T) {
       const SHORTSTRING<8> ab{2, {'a', 'b'}};
       WRITELN(T, OPENED(T, ab), '|');
     },
     "ab|\r\n"},
    {"held string", [](TEXT &T) { WRITELN(T, OPENED(T, std::string_view("xy")), "|"); }, "xy|\r\n"},
    {"char", [](TEXT &T) { WRITELN(T, OPENED(T, 'c'), 7); }, "c7\r\n"},
    {"integer", [](TEXT &T) { WRITE(T, OPENED(T, -42), "|"); }, "-42|"},
    {"real", [](TEXT &T) { WRITELN(T, OPENED(T, FIXED(2.5, 6, 2))); }, "  2.50\r\n"},
};

void PrintTo(const OPENINGCASE &c, std::ostream *os) { *os << c.WHAT; }

class OpeningField : public fieldtest::FIELDSWITH<OPENINGCASE> {};

TEST_P(OpeningField, WritesTheNewFileFromItsStart) {
  const OPENINGCASE &c = GetParam();
  const std::string dir = testsupport::TEMPDIR();
  const std::string path = dir + "/f";
  for (const char *before : {"assigned", "read one line", "written and closed"}) {
    SCOPED_TRACE(before);
    testsupport::WRITEFILE(path, "first line\r\nsecond\r\n");
    TEXT T{};
    ASSIGN(T, path.data(), path.size());
    const std::string state = before;
    if (state == "read one line") {
      RESET(T);
      READLN(T);
    } else if (state == "written and closed") {
      REWRITE(T);
      WRITE(T, "old");
      CLOSE(T);
    }
    ASSERT_EQ(INOUTRES, 0);
    c.STATEMENT(T);
    CLOSE(T);
    EXPECT_EQ(INOUTRES, 0);
    EXPECT_EQ(SHOW(testsupport::READFILE(path)), SHOW(c.EXPECTED));
  }
  std::filesystem::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Table, OpeningField, testing::ValuesIn(OPENINGS));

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

// Each kind of number field at its limits; a REAL is the EXTENDED read,
// rounded once to the nearest double.
TEST_F(Statements, NumberFieldsTakeTheirLimits) {
  SOURCE src;
  src.DATA = "32767\n-32768\n2147483647\n-2147483648\n0.1\n2.8\n";
  TEXT T = src.OPEN();
  SMALLINT s1 = 0, s2 = 0;
  LONGINT l1 = 0, l2 = 0;
  REAL r1 = 0, r2 = 0;
  READLN(T, s1);
  READLN(T, s2);
  READLN(T, l1);
  READLN(T, l2);
  READLN(T, r1);
  READLN(T, r2);
  EXPECT_EQ(s1, 32767);
  EXPECT_EQ(s2, -32768);
  EXPECT_EQ(l1, 2147483647);
  EXPECT_EQ(l2, -2147483647 - 1);
  EXPECT_EQ(r1, 0.1);
  EXPECT_EQ(r2, 2.8);
}

// A statement that fails ends the program with the code as its exit code
// and the report; nothing after the failing step runs. The death tests set
// up what a program's start-up sets up (the fault handler and the traps of
// the floating-point unit), with the standard output on the standard
// error, where the test can see the report.
void STARTLIKEAPROGRAM() {
  dup2(2, 1);
  platform::CATCHFAULTS(FAULT, 0);
  CATCHTRAPS(errors::FAULTATCALL);
  SETFPU();
  SETUPSTANDARDSTREAMS();
}

enum class FIELD { SMALLINT, LONGINT, REAL };

struct DEATHCASE {
  const char *NAME;
  FIELD KIND;  // the field read
  const char *DATA;
  int FAILON;  // the refill that fails with ACCESSDENIED, one character a refill; 0: none
  int CODE;    // the exit code, and the number in the report
};

const DEATHCASE DEATHS[] = {
    {"SmallintOutOfRangeIs201", FIELD::SMALLINT, "32768\n", 0, OUTOFRANGE},
    {"SmallintMalformedIs106", FIELD::SMALLINT, "12x\n", 0, INVALIDNUMBER},
    // The read fails after "40000": the read's own code, not 201.
    {"SmallintReadFailingInsideTheToken", FIELD::SMALLINT, "400000\n", 6, ACCESSDENIED},
    // Beyond LONGINT the token itself is malformed: there is no range check.
    {"LongintBeyondItsRangeIs106", FIELD::LONGINT, "2147483648\n", 0, INVALIDNUMBER},
    {"RealBeyondRangeIs205", FIELD::REAL, "1.8e308\n", 0, FLOATOVERFLOW},
    {"RealMalformedIs106", FIELD::REAL, "1.5x\n", 0, INVALIDNUMBER},
    // The read fails after "1E399", which would overflow REAL: the read's
    // own code, not 205.
    {"RealReadFailingInsideTheToken", FIELD::REAL, "1E3999\n", 6, ACCESSDENIED},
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
        LONGINT count = 0;
        REAL gpa = 0;
        if (c.KIND == FIELD::SMALLINT) READLN(T, age);
        else if (c.KIND == FIELD::LONGINT) READLN(T, count);
        else READLN(T, gpa);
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
