// The string and integer readers and the line skip, driven by small
// scripts over in-memory input delivered in different pieces.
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
using fieldtest::SOURCE;

using ReadInteger = fieldtest::FIELDS;
using ReadString = fieldtest::FIELDS;
using Refill = fieldtest::FIELDS;

// Runs ops on a stream over input and describes what each one gave:
//   S<n>  READSTRING with capacity n  -> [characters]
//   I     READINTEGER                 -> value
//   L     SKIPLINE                    -> L
// A code left by an op follows it as !code and is then cleared, as the
// check after each statement would. After " | " comes the unread input.
std::string RUNSCRIPT(const std::string &input, const std::string &script, FEED feed) {
  SOURCE src;
  src.DATA = input;
  src.FEEDING = feed;
  TEXT T = src.OPEN();
  std::istringstream ops(script);
  std::string op, trace;
  while (ops >> op) {
    if (!trace.empty()) trace += ' ';
    if (op[0] == 'S') {
      const int capacity = std::stoi(op.substr(1));
      char dest[255 + 16];
      std::memset(dest, 0x5A, sizeof dest);
      uint8_t len = 99;
      READSTRING(T, dest, len, capacity);
      for (size_t i = static_cast<size_t>(capacity); i < sizeof dest; ++i)
        if (dest[i] != 0x5A) return "overrun at " + std::to_string(i);
      trace += "[" + SHOW(std::string(dest, len)) + "]";
    } else if (op == "I") {
      trace += std::to_string(READINTEGER(T));
    } else if (op == "L") {
      SKIPLINE(T);
      trace += "L";
    }
    if (INOUTRES != 0) trace += "!" + std::to_string(INOUTRES);
    INOUTRES = 0;
  }
  return trace + " | " + SHOW(src.REST(T));
}

struct SCRIPTCASE {
  const char *WHAT;
  std::string INPUT;
  const char *SCRIPT;
  std::string EXPECTED;
};

// The code of a malformed number in a trace.
const std::string MALFORMED = "!" + std::to_string(INVALIDNUMBER);

std::string REPEAT(int n, char c = 'A') { return std::string(static_cast<size_t>(n), c); }

const SCRIPTCASE SCRIPTS[] = {
    // READSTRING
    {"name column", "Smith\r\n", "S20", "[Smith] | \\r\\n"},
    {"name then skip", "Smith\r\nJones", "S20 L", "[Smith] L | Jones"},
    {"cut at 20", "ABCDEFGHIJKLMNOPQRST1234567890\r\n", "S20 I",
     "[ABCDEFGHIJKLMNOPQRST] 1234567890 | \\r\\n"},
    {"cut at 1", "xy\n", "S1 S1 S1", "[x] [y] [] | \\n"},
    {"empty line is not consumed", "\r\nX", "S255 S255", "[] [] | \\r\\nX"},
    {"blanks and tabs kept", " \t a b\t \r\n", "S255", "[ \\t a b\\t ] | \\r\\n"},
    {"control and high characters kept",
     "a\x01\x7f\xff\x1b"
     "b\n",
     "S255", "[a\\x01\x7f\xff\\x1bb] | \\n"},
    {"at end of data", "", "S255 S20", "[] [] | "},
    {"last line without line end", "abc", "S255 L S255", "[abc] L [] | "},
    {"lone CR ends the string", "ab\rcd", "S255", "[ab] | \\rcd"},
    {"LF ends the string", "ab\ncd", "S255", "[ab] | \\ncd"},
    {"26 ends the string",
     "ab\x1a"
     "cd\r\n",
     "S255 L S255", "[ab] L [] | ^Zcd\\r\\n"},
    {"string after a number", "42 Smith  \r\n", "I S255", "42 [ Smith  ] | \\r\\n"},

    // SKIPLINE and the line-end forms
    {"CR LF", "a\r\nb", "S9 L S9", "[a] L [b] | "},
    {"LF", "a\nb", "S9 L S9", "[a] L [b] | "},
    {"lone CR", "a\rb", "S9 L S9", "[a] L [b] | "},
    {"CR CR LF is two line ends", "a\r\r\nb", "S9 L S9 L S9", "[a] L [] L [b] | "},
    {"LF CR is two line ends", "a\n\rb", "S9 L S9 L S9", "[a] L [] L [b] | "},
    {"LF LF", "a\n\nb", "S9 L L S9", "[a] L L [b] | "},
    {"skip rest of line", "skip me\r\nnext", "L S9", "L [next] | "},
    {"skip last line to the end", "no line end", "L L", "L L | "},
    {"skip at end of data", "", "L", "L | "},
    {"skip stops before 26",
     "ab\x1a"
     "cd\n",
     "L L", "L L | ^Zcd\\n"},
    {"skip at 26", "\x1a\n", "L", "L | ^Z\\n"},
    {"CR then 26", "a\r\x1a\n", "S9 L", "[a] L | ^Z\\n"},
    {"CR LF as the last characters", "a\r\n", "S9 L S9", "[a] L [] | "},
    {"lone CR as the last character", "a\r", "S9 L", "[a] L | "},

    // READINTEGER
    {"blank after the token stays", " 42 junk", "I", "42 |  junk"},
    {"across an empty line", "\r\n7\r\n", "I", "7 | \\r\\n"},
    {"across many line ends", "\n\r\n\r \t\r\n  -12\n", "I L", "-12 L | "},
    {"two on a line", "1 2\n", "I I L", "1 2 L | "},
    {"one per line", "12\r\n34\r56\n78", "I I I I", "12 34 56 78 | "},
    {"token ends at a control character",
     "5\x01"
     "6",
     "I I", "5 6 | "},
    {"token ends at LF", "99\n", "I", "99 | \\n"},
    {"token at the end of data", "  99", "I L", "99 L | "},
    {"at end of data", "", "I", "0 | "},
    {"only blanks and line ends", " \r\n\t\r\n  ", "I", "0 | "},
    {"at a 26",
     "\x1a"
     "5",
     "I", "0 | ^Z5"},
    {"blanks then a 26",
     " \r\n \x1a"
     "5",
     "I", "0 | ^Z5"},
    {"26 ends a token", "5\x1a", "I", "5 | ^Z"},
    {"malformed token is consumed", "12abc\n", "I", "0" + MALFORMED + " | \\n"},
    {"reading goes on after a malformed token", "1,000 7\n", "I I", "0" + MALFORMED + " 7 | \\n"},
    {"a string then an integer at the 21st", REPEAT(20) + "  15 3.5\r\n", "S20 I",
     "[AAAAAAAAAAAAAAAAAAAA] 15 |  3.5\\r\\n"},
    {"a record line", "Smith               19 3.25\r\nJones", "S20 I",
     "[Smith               ] 19 |  3.25\\r\\nJones"},
};

void PrintTo(const SCRIPTCASE &c, std::ostream *os) { *os << c.WHAT; }

class Scripts : public fieldtest::FIELDSWITH<std::tuple<SCRIPTCASE, FEED>> {};

TEST_P(Scripts, Trace) {
  const auto &[c, feed] = GetParam();
  EXPECT_EQ(RUNSCRIPT(c.INPUT, c.SCRIPT, feed), c.EXPECTED) << c.WHAT;
}

INSTANTIATE_TEST_SUITE_P(Reads, Scripts,
                         ::testing::Combine(::testing::ValuesIn(SCRIPTS),
                                            ::testing::ValuesIn(fieldtest::FEEDS())),
                         fieldtest::ROWANDFEED<Scripts::ParamType>);

// Integer syntax through the reader: the whole token is taken, then judged.
struct INTCASE {
  const char *TOKEN;
  LONGINT VALUE;
  uint16_t CODE;
};

const INTCASE INTEGERS[] = {
    {"+7", 7, 0},
    {"-0", 0, 0},
    {"007", 7, 0},
    {"$1F", 31, 0},
    {"0x1f", 31, 0},
    {"x1F", 31, 0},
    {"%101", 5, 0},
    {"&17", 15, 0},
    {"2147483647", 2147483647, 0},
    {"-2147483648", -2147483647 - 1, 0},
    {"$FFFFFFFF", -1, 0},
    {"12abc", 0, INVALIDNUMBER},
    {"12.5", 0, INVALIDNUMBER},
    {"2147483648", 0, INVALIDNUMBER},
    {"-", 0, INVALIDNUMBER},
    {"$", 0, INVALIDNUMBER},
    {"0x", 0, INVALIDNUMBER},
    {"1,000", 0, INVALIDNUMBER},
    {"$1G", 0, INVALIDNUMBER},
    {"\xb9", 0, INVALIDNUMBER},
};

void PrintTo(const INTCASE &c, std::ostream *os) { *os << c.TOKEN; }

class Integers : public fieldtest::FIELDSWITH<INTCASE> {};

TEST_P(Integers, ReadFromALine) {
  const INTCASE &c = GetParam();
  SOURCE src;
  src.DATA = std::string(" \t") + c.TOKEN + "  \r\nnext";
  TEXT T = src.OPEN();
  EXPECT_EQ(READINTEGER(T), c.VALUE) << c.TOKEN;
  EXPECT_EQ(INOUTRES, c.CODE) << c.TOKEN;
  EXPECT_EQ(src.REST(T), "  \r\nnext") << c.TOKEN;
}

INSTANTIATE_TEST_SUITE_P(Syntax, Integers, ::testing::ValuesIn(INTEGERS));

// A run longer than a token: the first 255 characters are one token, the
// rest stays for the next read.
TEST_F(ReadInteger, TokenOf300DigitsIsCutAt255) {
  for (const FEED &feed : fieldtest::FEEDS()) {
    EXPECT_EQ(RUNSCRIPT(REPEAT(299, '0') + "7\r\n", "I I L", feed), "0 7 L | ")
        << fieldtest::FEEDNAME(feed);
    EXPECT_EQ(RUNSCRIPT(REPEAT(300, '1') + "\r\n", "I", feed),
              "0" + MALFORMED + " | " + REPEAT(45, '1') + "\\r\\n")
        << fieldtest::FEEDNAME(feed);
  }
}

TEST_F(ReadString, CutAt255) {
  const std::string line = REPEAT(200, 'a') + REPEAT(55, 'b') + REPEAT(45, 'c');
  for (const FEED &feed : fieldtest::FEEDS()) {
    EXPECT_EQ(RUNSCRIPT(line + "\r\n", "S255 S255 L", feed),
              "[" + REPEAT(200, 'a') + REPEAT(55, 'b') + "] [" + REPEAT(45, 'c') + "] L | ")
        << fieldtest::FEEDNAME(feed);
  }
}

// The typed overload writes the length beside its own characters.
TEST_F(ReadString, IntoShortString) {
  SOURCE src;
  src.DATA = "Smithsonian-Institution\r\n";
  TEXT T = src.OPEN();
  SHORTSTRING<20> name;
  READSTRING(T, name);
  EXPECT_EQ(std::string(name.CH, name.LEN), "Smithsonian-Institut");
  EXPECT_EQ(INOUTRES, 0);
}

// A field that straddles the end of a 256-byte block reads the same as
// anywhere else; only the blocks' count changes.
TEST_F(Refill, FieldsAcrossTheBlockBoundary) {
  for (int offset = 240; offset <= 258; ++offset) {
    const std::string input =
        REPEAT(offset - 2, '.') + "\r\n" + "Smith     Jones     lastpart  123456789 x\r\n";
    SOURCE src;
    src.DATA = input;
    TEXT T = src.OPEN();
    SKIPLINE(T);
    SHORTSTRING<20> name;
    READSTRING(T, name);
    EXPECT_EQ(std::string(name.CH, name.LEN), "Smith     Jones     ") << offset;
    EXPECT_EQ(READINTEGER(T), 0) << offset;
    EXPECT_EQ(INOUTRES, INVALIDNUMBER) << offset;
    INOUTRES = 0;
    EXPECT_EQ(READINTEGER(T), 123456789) << offset;
    SKIPLINE(T);
    EXPECT_EQ(INOUTRES, 0) << offset;
    EXPECT_EQ(src.REST(T), "") << offset;
  }
}

// A console hands over one line per read. A read-line statement must not
// ask for the next line before the program wants it: that would wait for
// the user.
TEST_F(Refill, ConsoleLineIsNotReadAhead) {
  SOURCE src;
  src.DATA = "in.txt\r\n42\n  7  \nlast";
  src.FEEDING.LINES = true;
  TEXT T = src.OPEN();
  SHORTSTRING<255> name;
  READSTRING(T, name);
  SKIPLINE(T);
  EXPECT_EQ(std::string(name.CH, name.LEN), "in.txt");
  EXPECT_EQ(src.REFILLS, 1);
  EXPECT_EQ(READINTEGER(T), 42);
  SKIPLINE(T);
  EXPECT_EQ(src.REFILLS, 2);
  EXPECT_EQ(READINTEGER(T), 7);
  SKIPLINE(T);
  EXPECT_EQ(src.REFILLS, 3);
  EXPECT_EQ(INOUTRES, 0);
}

// No read asks for more data while the buffer still holds some.
TEST_F(Refill, OnlyWhenTheBufferIsUsedUp) {
  SOURCE src;
  src.DATA = "ab\r\n12 34\r\n";
  TEXT T = src.OPEN();
  char dest[255];
  uint8_t len;
  READSTRING(T, dest, len, 255);
  SKIPLINE(T);
  READINTEGER(T);
  READINTEGER(T);
  EXPECT_EQ(src.REFILLS, 1);
  SKIPLINE(T);
  EXPECT_EQ(src.REFILLS, 1);
  // At the end of the data the string reader refills once more after the
  // check's refill: a console hands over a line after an empty read.
  READSTRING(T, dest, len, 255);
  EXPECT_EQ(src.REFILLS, 3);
}

// A failed platform read ends the data for the reader that met it; its
// code is the one the check reports.
struct FAILCASE {
  const char *WHAT;
  const char *INPUT;
  int FAILON;
  const char *SCRIPT;
  std::string EXPECTED;
};

// The code of the refusal in a trace.
const std::string REFUSED = "!" + std::to_string(ACCESSDENIED);

const FAILCASE FAILURES[] = {
    {"string, first read", "abc\n", 1, "S9", "[]" + REFUSED + " | abc\\n"},
    {"string, second block", "abc", 2, "S9", "[a]" + REFUSED + " | bc"},
    {"integer, first read", "12\n", 1, "I", "0" + REFUSED + " | 12\\n"},
    {"integer cut by the failure", "1234\n", 3, "I", "12" + REFUSED + " | 34\\n"},
    {"malformed part keeps the read error", "1a34\n", 3, "I", "0" + REFUSED + " | 34\\n"},
    {"skip", "abc\n", 2, "L", "L" + REFUSED + " | bc\\n"},
};

void PrintTo(const FAILCASE &c, std::ostream *os) { *os << c.WHAT; }

class Failures : public fieldtest::FIELDSWITH<FAILCASE> {};

TEST_P(Failures, ReadErrorIsEndOfData) {
  const FAILCASE &c = GetParam();
  SOURCE src;
  src.DATA = c.INPUT;
  src.FEEDING.CHUNK = 1;
  src.FAILON = c.FAILON;
  src.FAILCODE = ACCESSDENIED;
  std::string trace;
  TEXT T = src.OPEN();
  const std::string op = c.SCRIPT;
  if (op == "S9") {
    char dest[9];
    uint8_t len;
    READSTRING(T, dest, len, 9);
    trace = "[" + SHOW(std::string(dest, len)) + "]";
  } else if (op == "I") {
    trace = std::to_string(READINTEGER(T));
  } else {
    SKIPLINE(T);
    trace = "L";
  }
  if (INOUTRES != 0) trace += "!" + std::to_string(INOUTRES);
  INOUTRES = 0;
  EXPECT_EQ(trace + " | " + SHOW(src.REST(T)), c.EXPECTED) << c.WHAT;
}

INSTANTIATE_TEST_SUITE_P(Platform, Failures, ::testing::ValuesIn(FAILURES));

}  // namespace
