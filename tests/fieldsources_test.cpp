// Field reads from the sources the programs meet: a disk file read in
// 256-byte blocks, a pipe that delivers its data in pieces, and a
// terminal that hands over one line per read.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "child.h"
#include "fieldfixture.h"
#include "fieldio/detail/streams/streams.h"
#include "fieldio/rtl.h"

using namespace fieldio;
using namespace fieldio::streams;

namespace {

std::string TEXTOF(const SHORTSTRING<255> &s) { return std::string(s.CH, s.LEN); }
std::string TEXTOF(const SHORTSTRING<20> &s) { return std::string(s.CH, s.LEN); }

using DiskFile = fieldtest::FIELDS;
using Pipe = fieldtest::FIELDS;

// A gpasort record: the name's 20 columns, the age and the GPA, then its
// line end.
struct RECORD {
  std::string NAME;
  LONGINT AGE;
  EXTENDED GPA;
};

RECORD READRECORD(TEXT &T) {
  SHORTSTRING<20> name;
  READSTRING(T, name);
  const LONGINT age = READINTEGER(T);
  const EXTENDED gpa = READREAL(T);
  SKIPLINE(T);
  return {TEXTOF(name), age, gpa};
}

// The record every source here delivers first.
void EXPECTSMITH(const RECORD &r, int first = 0) {
  EXPECT_EQ(r.NAME, "Smith               ") << first;
  EXPECT_EQ(r.AGE, 19) << first;
  EXPECT_EQ(r.GPA, EXTENDED(3.25)) << first;
}

// One gpasort-style record after a first line of every length that puts
// the record's fields on both sides of the first block's end.
TEST_F(DiskFile, RecordAcrossTheBlockBoundary) {
  const std::string dir = testsupport::TEMPDIR();
  const std::string path = dir + "/records.txt";
  for (int first = 225; first <= 258; ++first) {
    testsupport::WRITEFILE(path, std::string(static_cast<size_t>(first), '#') + "\r\n" +
                                     "Smith               19 3.25\r\nJones\r\n");
    TEXT T{};
    INOUTRES = 0;
    ASSIGN(T, path.data(), path.size());
    RESET(T);
    ASSERT_EQ(INOUTRES, 0);
    SKIPLINE(T);
    const RECORD smith = READRECORD(T);
    SHORTSTRING<255> next;
    READSTRING(T, next);
    SKIPLINE(T);
    EXPECT_EQ(INOUTRES, 0) << first;
    EXPECTSMITH(smith, first);
    EXPECT_EQ(TEXTOF(next), "Jones") << first;
    EXPECT_TRUE(ATEOF(T)) << first;
    CLOSE(T);
    EXPECT_EQ(INOUTRES, 0);
  }
}

// A 300-character line from a file: 255 taken, the rest on the next read.
TEST_F(DiskFile, LongLineCutAtCapacity) {
  const std::string dir = testsupport::TEMPDIR();
  const std::string path = dir + "/long.txt";
  const std::string line = std::string(255, 'a') + std::string(45, 'b');
  testsupport::WRITEFILE(path, line + "\n");
  TEXT T{};
  ASSIGN(T, path.data(), path.size());
  RESET(T);
  SHORTSTRING<255> s;
  READSTRING(T, s);
  EXPECT_EQ(TEXTOF(s), line.substr(0, 255));
  READSTRING(T, s);
  EXPECT_EQ(TEXTOF(s), line.substr(255));
  SKIPLINE(T);
  EXPECT_TRUE(ATEOF(T));
  CLOSE(T);
  EXPECT_EQ(INOUTRES, 0);
}

// A stream on a handle of the test's own, set up the way the runtime sets
// up its standard input.
TEXT ONHANDLE(int fd) {
  TEXT T{};
  ASSIGN(T, "", 0);
  T.HANDLE = fd;
  T.MODE = MODEINPUT;
  T.TRANSFERFUNC = REFILL;
  return T;
}

TEST_F(Pipe, FieldsWrittenInPieces) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  std::thread writer([w = fds[1]] {
    for (const char *piece :
         {"Smi", "th            ", "   19 3.", "25\r", "\n", "  -4", "2\n\n", "7", ".5\r\nend"}) {
      EXPECT_EQ(write(w, piece, strlen(piece)), static_cast<ssize_t>(strlen(piece)));
      std::this_thread::sleep_for(std::chrono::milliseconds(15));
    }
    close(w);
  });
  TEXT T = ONHANDLE(fds[0]);
  const RECORD smith = READRECORD(T);
  const LONGINT n = READINTEGER(T);
  const EXTENDED x = READREAL(T);
  SKIPLINE(T);
  SHORTSTRING<255> last;
  READSTRING(T, last);
  SKIPLINE(T);
  writer.join();
  EXPECT_EQ(INOUTRES, 0);
  EXPECTSMITH(smith);
  EXPECT_EQ(n, -42);
  EXPECT_EQ(x, EXTENDED(7.5));
  EXPECT_EQ(TEXTOF(last), "end");
  EXPECT_TRUE(ATEOF(T));
  close(fds[0]);
}

// A terminal in line mode, opened by its name like any file.
class Terminal : public fieldtest::FIELDS {
 protected:
  void SetUp() override {
    FIELDS::SetUp();
    char name[256];
    ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
    termios t;
    ASSERT_EQ(tcgetattr(slave, &t), 0);
    t.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    ASSERT_EQ(tcsetattr(slave, TCSANOW, &t), 0);
    ASSIGN(T, name, strlen(name));
    RESET(T);
    ASSERT_EQ(INOUTRES, 0);
    // A reader that asks for a line never typed waits for it: the alarm
    // ends the test then.
    alarm(10);
  }
  void TearDown() override {
    alarm(0);
    INOUTRES = 0;
    CLOSE(T);
    close(slave);
    close(master);
    FIELDS::TearDown();
  }
  void TYPE(const std::string &s) {
    ASSERT_EQ(write(master, s.data(), s.size()), static_cast<ssize_t>(s.size()));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  int master = -1, slave = -1;
  TEXT T{};
};

TEST_F(Terminal, ReadLineStatementsTakeOneLineEach) {
  TYPE("in.txt\n");
  SHORTSTRING<255> s;
  READSTRING(T, s);
  SKIPLINE(T);
  EXPECT_EQ(INOUTRES, 0);
  EXPECT_EQ(TEXTOF(s), "in.txt");
  TYPE("   42   \n");
  EXPECT_EQ(READINTEGER(T), 42);
  SKIPLINE(T);
  EXPECT_EQ(INOUTRES, 0);
  TYPE("3.5\n");
  EXPECT_EQ(READREAL(T), EXTENDED(3.5));
  SKIPLINE(T);
  EXPECT_EQ(INOUTRES, 0);
  // Blank lines are crossed by the number reader, one read each.
  TYPE("\n");
  TYPE("\n");
  TYPE("-8\n");
  EXPECT_EQ(READINTEGER(T), -8);
  SKIPLINE(T);
  EXPECT_EQ(INOUTRES, 0);
}

// The end-of-data key gives one empty read, at the check before the
// string is read. The string reader refills once more at the end mark, so
// the line typed next is its string, and the skip to the next line takes
// only that line's end.
TEST_F(Terminal, EndKeyThenLineGivesTheLine) {
  TYPE("\x04");
  TYPE("after\n");
  SHORTSTRING<255> s;
  s.LEN = 9;
  READSTRING(T, s);
  EXPECT_EQ(INOUTRES, 0);
  EXPECT_EQ(TEXTOF(s), "after");
  SKIPLINE(T);
  TYPE("next\n");
  READSTRING(T, s);
  EXPECT_EQ(TEXTOF(s), "next");
  EXPECT_EQ(INOUTRES, 0);
}

}  // namespace
