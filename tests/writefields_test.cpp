// The field writers, the statement ends, and what every field operation
// does in each state of its stream.
#include <gtest/gtest.h>

#include <functional>

#include "fieldfixture.h"
#include "fieldio/detail/errors/errors.h"
#include "fieldio/rtl.h"
#include "fieldstreams.h"

using namespace fieldio;

namespace {

using fieldtest::SINK;
using fieldtest::SOURCE;

using WriteBuffer = fieldtest::FIELDS;
using StatementEnd = fieldtest::FIELDS;

// The cast is needed because std::string takes an unsigned count; a negative n would ask for an
// enormous string.
std::string REPEAT(int n, char c) { return std::string(static_cast<size_t>(n), c); }

// One row of the table below: WRITE runs on a newly opened stream, and EXPECTED is everything the
// stream must then have received, buffered characters included.
struct WRITECASE {
  const char *WHAT;
  std::function<void(TEXT &)> WRITE;
  // A std::string and not a C string, since some rows expect code 0 in the output; those rows give
  // the length, as in std::string(" \0", 2), or the literal would end at the zero.
  std::string EXPECTED;
};

// The width is a minimum: shorter text gets spaces on its left, and a smaller, zero or negative
// width neither cuts nor pads. WRITESTRING trusts its length, so 5 of "abc\0de" writes the zero
// and the d. WRITETEXT stops at the first code 0 and pads what is left, so "\0cd" at width 3 gives
// three spaces.
const WRITECASE WRITES[] = {
    {"string, wider", [](TEXT &T) { WRITESTRING(5, T, "abc", 3); }, "  abc"},
    {"string, exact", [](TEXT &T) { WRITESTRING(3, T, "abc", 3); }, "abc"},
    {"string, narrower", [](TEXT &T) { WRITESTRING(2, T, "abc", 3); }, "abc"},
    {"string, zero width", [](TEXT &T) { WRITESTRING(0, T, "abc", 3); }, "abc"},
    {"string, negative width", [](TEXT &T) { WRITESTRING(-7, T, "abc", 3); }, "abc"},
    {"string, length not characters", [](TEXT &T) { WRITESTRING(0, T, "abc\0de", 5); },
     std::string("abc\0d", 5)},
    {"empty string padded", [](TEXT &T) { WRITESTRING(4, T, "", 0); }, "    "},
    {"string, typed",
     [](TEXT &T) {
       // The length comes first, then the characters. This overload takes the length from the
       // value, so two characters at width 3 get one space.
       SHORTSTRING<20> s{2, {'h', 'i'}};
       WRITESTRING(3, T, s);
     },
     " hi"},
    {"char, width 3", [](TEXT &T) { WRITECHAR(3, T, 'x'); }, "  x"},
    {"char, width 1", [](TEXT &T) { WRITECHAR(1, T, 'x'); }, "x"},
    {"char, width 0", [](TEXT &T) { WRITECHAR(0, T, 'x'); }, "x"},
    {"char, negative width", [](TEXT &T) { WRITECHAR(-2147483647 - 1, T, 'x'); }, "x"},
    {"char, code 0", [](TEXT &T) { WRITECHAR(2, T, '\0'); }, std::string(" \0", 2)},
    {"char, high", [](TEXT &T) { WRITECHAR(0, T, '\xe9'); }, "\xe9"},
    {"integer, padded negative", [](TEXT &T) { WRITEINTEGER(4, T, -5); }, "  -5"},
    {"integer, smallest", [](TEXT &T) { WRITEINTEGER(0, T, -2147483647 - 1); }, "-2147483648"},
    {"integer, largest", [](TEXT &T) { WRITEINTEGER(11, T, 2147483647); }, " 2147483647"},
    {"integer, zero", [](TEXT &T) { WRITEINTEGER(0, T, 0); }, "0"},
    {"integer, wider by one", [](TEXT &T) { WRITEINTEGER(3, T, 42); }, " 42"},
    {"integer, narrower", [](TEXT &T) { WRITEINTEGER(1, T, 42); }, "42"},
    {"text", [](TEXT &T) { WRITETEXT(0, T, "Hello", 5); }, "Hello"},
    {"text, padded", [](TEXT &T) { WRITETEXT(7, T, "Hello", 5); }, "  Hello"},
    {"text stops at code 0", [](TEXT &T) { WRITETEXT(0, T, "ab\0cd", 5); }, "ab"},
    {"text, code 0 first", [](TEXT &T) { WRITETEXT(0, T, "\0cd", 3); }, ""},
    {"text, code 0 first, padded", [](TEXT &T) { WRITETEXT(3, T, "\0cd", 3); }, "   "},
    {"text, code 0 first, then line end",
     [](TEXT &T) {
       // The text is empty, but it must leave no code behind that would stop the line end after
       // it.
       WRITETEXT(0, T, "\0", 1);
       ENDLINE(T);
     },
     "\r\n"},
    {"line end alone", [](TEXT &T) { ENDLINE(T); }, "\r\n"},
    {"statement end adds nothing",
     [](TEXT &T) {
       WRITECHAR(0, T, 'a');
       ENDWRITE(T);
     },
     "a"},
    {"a listing line",
     [](TEXT &T) {
       // Two spaces stand before Smith: one is the character written here, the other pads five
       // letters to width 6.
       WRITETEXT(0, T, "Age: ", 5);
       WRITEINTEGER(0, T, 19);
       WRITECHAR(0, T, ' ');
       WRITESTRING(6, T, "Smith", 5);
       ENDLINE(T);
     },
     "Age: 19  Smith\r\n"},
    {"wide padding over several blocks", [](TEXT &T) { WRITECHAR(700, T, '|'); },
     REPEAT(699, ' ') + "|"},
};

// GoogleTest finds this through the argument's namespace, so it must stay beside WRITECASE;
// without it a failing row would be printed as raw bytes.
void PrintTo(const WRITECASE &c, std::ostream *os) { *os << c.WHAT; }

class Writes : public fieldtest::FIELDSWITH<WRITECASE> {};

TEST_P(Writes, Characters) {
  const WRITECASE &c = GetParam();
  // The characters must not depend on the kind of stream; a device differs in when they are
  // transferred, which the StatementEnd tests cover.
  for (bool device : {false, true}) {
    SINK sink;
    sink.DEVICE = device;
    TEXT T = sink.OPEN();
    c.WRITE(T);
    EXPECT_EQ(INOUTRES, 0) << c.WHAT;
    // ALL joins what was transferred with what still waits in T's buffer, so a row needs no
    // statement end. It adds no entry to TRANSFERS, which later tests check after calling it.
    EXPECT_EQ(sink.ALL(T), c.EXPECTED) << c.WHAT;
  }
}

INSTANTIATE_TEST_SUITE_P(Fields, Writes, ::testing::ValuesIn(WRITES));

// A file stream transfers only full blocks, each when the next character
// arrives; padding and field text share one buffer.
TEST_F(WriteBuffer, FullBlockWaitsForTheNextCharacter) {
  SINK sink;
  TEXT T = sink.OPEN();
  // The 256 characters fill the block exactly and stay there. Character 257 sends the block first
  // and is then stored at its start, which leaves BUFPOS at 1.
  for (int i = 0; i < 256; ++i) WRITECHAR(0, T, 'a');
  EXPECT_TRUE(sink.TRANSFERS.empty());
  EXPECT_EQ(T.BUFPOS, 256u);
  // On a file stream the statement end transfers nothing, even when the block is full.
  ENDWRITE(T);
  EXPECT_TRUE(sink.TRANSFERS.empty());
  WRITECHAR(0, T, 'b');
  EXPECT_EQ(sink.TRANSFERS, std::vector<size_t>{256});
  EXPECT_EQ(T.BUFPOS, 1u);
  EXPECT_EQ(sink.ALL(T), REPEAT(256, 'a') + "b");
}

TEST_F(WriteBuffer, FieldsAcrossTheBlockBoundary) {
  // The fields and the line end take 6 + 4 + 2 = 12 characters, so these starts put the block's
  // end at each point inside them. From 245 only the line feed crosses (245 + 12 = 257); from 255
  // only the first padding space still fits. The start stops at 255 because the string length is a
  // uint8_t.
  for (int before = 245; before <= 255; ++before) {
    SINK sink;
    TEXT T = sink.OPEN();
    WRITESTRING(0, T, REPEAT(before, '.').c_str(), static_cast<uint8_t>(before));
    WRITEINTEGER(6, T, -1234);
    WRITESTRING(4, T, "ab", 2);
    ENDLINE(T);
    EXPECT_EQ(sink.ALL(T), REPEAT(before, '.') + " -1234  ab\r\n") << before;
    EXPECT_EQ(sink.TRANSFERS, std::vector<size_t>{256}) << before;
  }
}

// Each field of a record line at every distance from the end of the block:
// the text goes straight into the buffer or around it, never lost or cut.
TEST_F(WriteBuffer, RecordLineAtEveryRoom) {
  // The line is 42 characters long. From 215 its line feed alone passes the block's end (215 + 42
  // = 257); from 256 the block is already full when the name arrives. The longest output, 298,
  // stays below two blocks, hence exactly one transfer.
  for (int before = 215; before <= 256; ++before) {
    SINK sink;
    TEXT T = sink.OPEN();
    // Written one at a time because 256 does not fit the uint8_t length of WRITESTRING.
    for (int i = 0; i < before; ++i) WRITECHAR(0, T, '.');
    WRITESTRING(0, T, "Featherstonehaugh", 17);
    WRITECHAR(0, T, ' ');
    WRITEINTEGER(0, T, -2147483647 - 1);
    WRITECHAR(0, T, ' ');
    WRITEREAL(1, 3, 5, T, 3.5);
    WRITEREAL(1, 3, 5, T, 3.5);  // the kept text, whatever the first was
    ENDLINE(T);
    EXPECT_EQ(sink.ALL(T), REPEAT(before, '.') + "Featherstonehaugh -2147483648 3.5003.500\r\n")
        << before;
    EXPECT_EQ(sink.TRANSFERS, std::vector<size_t>{256}) << before;
  }
}

// Texts of every length, no two nearby characters alike, so that a copy
// of the wrong piece shows.
TEST_F(WriteBuffer, EveryStringLength) {
  std::string all;
  // The codes run from 33 to 122, so a character comes back only 90 places later and a copy
  // shifted by less than that cannot match.
  for (int i = 0; i < 255; ++i) all += static_cast<char>('!' + i % 90);
  // From 0 even the longest string fits in the block. From 5 a string of 251 fills it exactly, and
  // lengths from 252 are split, with up to four characters going into the next block.
  for (int at : {0, 5}) {
    for (int n = 0; n <= 255; ++n) {
      SINK sink;
      TEXT T = sink.OPEN();
      WRITESTRING(0, T, REPEAT(at, '.').c_str(), static_cast<uint8_t>(at));
      WRITESTRING(0, T, all.c_str(), static_cast<uint8_t>(n));
      EXPECT_EQ(sink.ALL(T), REPEAT(at, '.') + all.substr(0, static_cast<size_t>(n)))
          << at << " " << n;
    }
  }
}

TEST_F(WriteBuffer, LineEndFillingTheBlockStaysBuffered) {
  SINK sink;
  TEXT T = sink.OPEN();
  // 254 characters and the two of the line end make 256, a full block with nothing to push it out.
  // The second ENDLINE sends it and leaves its own two characters in the buffer.
  WRITESTRING(0, T, REPEAT(254, 'x').c_str(), 254);
  ENDLINE(T);
  EXPECT_TRUE(sink.TRANSFERS.empty());
  EXPECT_EQ(T.BUFPOS, 256u);
  ENDLINE(T);
  EXPECT_EQ(sink.TRANSFERS, std::vector<size_t>{256});
  EXPECT_EQ(sink.ALL(T), REPEAT(254, 'x') + "\r\n\r\n");
}

// On a device every statement end shows what the statement wrote.
TEST_F(StatementEnd, DeviceIsFlushedAtEveryStatementEnd) {
  SINK sink;
  sink.DEVICE = true;
  TEXT T = sink.OPEN();
  WRITETEXT(0, T, "Name? ", 6);
  // The write alone does not reach the device; the statement end sends it.
  EXPECT_EQ(sink.OUT, "");
  ENDWRITE(T);
  EXPECT_EQ(sink.OUT, "Name? ");
  WRITEINTEGER(0, T, 7);
  ENDLINE(T);
  EXPECT_EQ(sink.OUT, "Name? 7\r\n");
  EXPECT_EQ(sink.FLUSHES, 2);
  // Six characters for the prompt, then the digit with its line end: the second flush does not
  // send the prompt again.
  EXPECT_EQ(sink.TRANSFERS, (std::vector<size_t>{6, 3}));
}

TEST_F(StatementEnd, FileWaitsInTheBuffer) {
  SINK sink;
  TEXT T = sink.OPEN();
  WRITETEXT(0, T, "Name? ", 6);
  ENDWRITE(T);
  ENDLINE(T);
  EXPECT_EQ(sink.OUT, "");
  // Six characters and the line end: on a file ENDLINE does not flush either.
  EXPECT_EQ(T.BUFPOS, 8u);
}

// ENDWRITE flushes whatever the state: even a pending code does not keep
// an earlier statement's text from the screen.
TEST_F(StatementEnd, EndWriteFlushesWithACodePending) {
  SINK sink;
  sink.DEVICE = true;
  TEXT T = sink.OPEN();
  WRITETEXT(0, T, "shown", 5);
  INOUTRES = INVALIDNUMBER;
  ENDWRITE(T);
  EXPECT_EQ(sink.OUT, "shown");
  // The flush succeeds, yet the earlier code must survive it for the check that comes later.
  EXPECT_EQ(INOUTRES, INVALIDNUMBER);
  // Only the mode changes, so the stream keeps its flush routine. ENDWRITE still calls it, which
  // is the second flush counted below, and reports no code for the closed stream.
  T.MODE = MODECLOSED;
  INOUTRES = 0;
  ENDWRITE(T);
  EXPECT_EQ(INOUTRES, 0);
  EXPECT_EQ(sink.FLUSHES, 2);
  // No OPEN has prepared this stream, so there is nothing to flush with; ENDWRITE must return
  // without a code.
  TEXT never{};
  ENDWRITE(never);
  EXPECT_EQ(INOUTRES, 0);
}

TEST_F(StatementEnd, FailedTransferLeaves101) {
  SINK sink;
  sink.DEVICE = true;
  sink.FAILING = true;
  TEXT T = sink.OPEN();
  WRITETEXT(0, T, "lost", 4);
  ENDLINE(T);
  EXPECT_EQ(INOUTRES, DISKWRITEERROR);
  // The buffer is emptied although the transfer failed, so the lost text is not sent again by a
  // later flush.
  EXPECT_EQ(T.BUFPOS, 0u);
}

// The failure table: what each operation leaves by the state it meets.
enum STATE { PENDING, READING, WRITING, CLOSED, NEVER, GARBAGE };
// Indexed by STATE, as CODES is: the enum, these names and the columns of OPS must keep one order.
const char *const STATENAMES[] = {"pending", "reading", "writing", "closed", "never", "garbage"};

// The code an earlier failure left pending.
constexpr uint16_t EARLIER = FILENOTFOUND;

struct OPCASE {
  const char *NAME;
  // Chooses the stream for the pending state: one the operation could normally use, so that the
  // pending code alone stops it.
  bool READER;
  // Runs the operation; returns what it produced ("" or a value).
  std::function<std::string(TEXT &)> RUN;
  // Expected code per state; -1: the operation works normally there.
  int CODES[6];
};

// The 77 is a marker: a refused read has to set the length to 0 itself, or the result would not be
// "[]".
std::string READSTRINGOF(TEXT &T) {
  char d[255];
  uint8_t len = 77;
  READSTRING(T, d, len, 255);
  return "[" + std::string(d, len) + "]";
}

// A row per operation, a column per state.
// clang-format off
const OPCASE OPS[] = {
    //                                              pending reading writing closed never garbage
    {"READSTRING", true, READSTRINGOF, {EARLIER, -1, NOTOPENFORINPUT, FILENOTOPEN, FILENOTOPEN, FILENOTOPEN}},
    {"READINTEGER", true, [](TEXT &T) { return std::to_string(READINTEGER(T)); }, {EARLIER, -1, NOTOPENFORINPUT, FILENOTOPEN, FILENOTOPEN, FILENOTOPEN}},
    {"READREAL", true, [](TEXT &T) { return READREAL(T) == EXTENDED(0) ? "0" : "not 0"; }, {EARLIER, -1, NOTOPENFORINPUT, FILENOTOPEN, FILENOTOPEN, FILENOTOPEN}},
    {"SKIPLINE", true, [](TEXT &T) { SKIPLINE(T); return std::string(); }, {EARLIER, -1, NOTOPENFORINPUT, FILENOTOPEN, FILENOTOPEN, FILENOTOPEN}},
    {"WRITETEXT", false, [](TEXT &T) { WRITETEXT(3, T, "x", 1); return std::string(); }, {EARLIER, NOTOPENFOROUTPUT, -1, FILENOTOPEN, FILENOTOPEN, FILENOTOPEN}},
    {"WRITESTRING", false, [](TEXT &T) { WRITESTRING(3, T, "x", 1); return std::string(); }, {EARLIER, NOTOPENFOROUTPUT, -1, FILENOTOPEN, FILENOTOPEN, FILENOTOPEN}},
    {"WRITECHAR", false, [](TEXT &T) { WRITECHAR(0, T, 'x'); return std::string(); }, {EARLIER, NOTOPENFOROUTPUT, -1, FILENOTOPEN, NOTOPENFOROUTPUT, NOTOPENFOROUTPUT}},
    {"WRITECHAR wide", false, [](TEXT &T) { WRITECHAR(3, T, 'x'); return std::string(); }, {EARLIER, NOTOPENFOROUTPUT, -1, FILENOTOPEN, NOTOPENFOROUTPUT, NOTOPENFOROUTPUT}},
    {"WRITEINTEGER", false, [](TEXT &T) { WRITEINTEGER(3, T, 1); return std::string(); }, {EARLIER, NOTOPENFOROUTPUT, -1, FILENOTOPEN, FILENOTOPEN, FILENOTOPEN}},
    {"WRITEREAL", false, [](TEXT &T) { WRITEREAL(1, 2, 6, T, 1.25); return std::string(); }, {EARLIER, NOTOPENFOROUTPUT, -1, FILENOTOPEN, FILENOTOPEN, FILENOTOPEN}},
    {"ENDLINE", false, [](TEXT &T) { ENDLINE(T); return std::string(); }, {EARLIER, NOTOPENFOROUTPUT, -1, FILENOTOPEN, FILENOTOPEN, FILENOTOPEN}},
};
// clang-format on

void PrintTo(const OPCASE &c, std::ostream *os) { *os << c.NAME; }

// Every state in which an operation fails or does nothing.
std::vector<std::tuple<OPCASE, int>> FAILINGSTATES() {
  std::vector<std::tuple<OPCASE, int>> all;
  for (const OPCASE &op : OPS)
    for (int state = 0; state < 6; ++state)
      if (op.CODES[state] >= 0) all.emplace_back(op, state);
  return all;
}

class States : public fieldtest::FIELDSWITH<std::tuple<OPCASE, int>> {};

TEST_P(States, CodeAndNoTransfer) {
  const auto &[op, state] = GetParam();
  // The code can differ between operations in one state: on a stream never opened, or with a
  // garbage mode, WRITECHAR leaves NOTOPENFOROUTPUT where the other writers leave FILENOTOPEN.
  const int expected = op.CODES[state];
  SOURCE src;
  // Readable data, so that a read wrongly let through would show: READINTEGER would return 12 and
  // not 0.
  src.DATA = "12 line\r\n";
  SINK sink;
  // As a device the sink would show a flush from a refused ENDLINE; a file would hide it.
  sink.DEVICE = true;
  TEXT T{};
  switch (state) {
    case PENDING:
      T = op.READER ? src.OPEN() : sink.OPEN();
      break;
    case READING:
      T = src.OPEN();
      break;
    case WRITING:
      T = sink.OPEN();
      break;
    case CLOSED:
      // Here and in the two states below, no source or sink stands behind T, so the operation has
      // to stop at the mode.
      T.MODE = MODECLOSED;
      break;
    case NEVER:
      break;
    case GARBAGE:
      T.MODE = 0xD7B3;
      break;
  }
  // Set last, right before the operation, so the code compared below is either made by it or, when
  // pending, kept by it unchanged.
  INOUTRES = state == PENDING ? EARLIER : 0;
  const std::string result = op.RUN(T);
  EXPECT_EQ(INOUTRES, expected) << op.NAME << " " << STATENAMES[state];
  const std::string name = op.NAME;
  if (name == "READSTRING") {
    EXPECT_EQ(result, "[]");
  } else if (name == "READINTEGER" || name == "READREAL") {
    EXPECT_EQ(result, "0");
  }
  // Nothing consumed, nothing added, no transfer asked for.
  EXPECT_EQ(src.REFILLS, 0);
  EXPECT_EQ(T.BUFPOS, 0u);
  EXPECT_EQ(sink.TRANSFERS.size(), 0u);
  EXPECT_EQ(sink.FLUSHES, 0);
}

// GoogleTest accepts only letters, digits and underscores in these names, so "WRITECHAR wide"
// becomes WRITECHAR_wide_pending.
INSTANTIATE_TEST_SUITE_P(Table, States, ::testing::ValuesIn(FAILINGSTATES()), [](const auto &info) {
  std::string n = std::get<0>(info.param).NAME;
  for (char &c : n)
    if (c == ' ') c = '_';
  return n + "_" + STATENAMES[std::get<1>(info.param)];
});

// After a failure nothing moves on any stream until the check clears it.
TEST_F(States, PendingCodeFreezesEveryStream) {
  SOURCE src;
  src.DATA = "Smith\r\n42\r\n";
  SINK sink;
  TEXT in = src.OPEN();
  TEXT out = sink.OPEN();
  // Writing to an input stream is the failure that sets the code. The ASSERT ends the test if it
  // does not, since the rest depends on it.
  WRITETEXT(0, in, "x", 1);
  ASSERT_EQ(INOUTRES, NOTOPENFOROUTPUT);
  char d[20];
  uint8_t len = 5;
  READSTRING(in, d, len, 20);
  // The length goes from 5 to 0: a refused read clears its result and does not leave the old
  // value.
  EXPECT_EQ(len, 0);
  SKIPLINE(in);
  EXPECT_EQ(READINTEGER(in), 0);
  WRITEINTEGER(0, out, 5);
  WRITECHAR(0, out, 'c');
  ENDLINE(out);
  // The first code stands, even after operations that their own streams would have allowed.
  EXPECT_EQ(INOUTRES, NOTOPENFOROUTPUT);
  EXPECT_EQ(src.REFILLS, 0);
  EXPECT_EQ(sink.ALL(out), "");
  // Cleared, the same streams pick up where they were.
  INOUTRES = 0;
  READSTRING(in, d, len, 20);
  // The first line is still there, so the refused SKIPLINE and READINTEGER consumed nothing.
  EXPECT_EQ(std::string(d, len), "Smith");
}

}  // namespace
