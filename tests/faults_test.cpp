// Both programs in broken surroundings and on hostile input, end to end:
// each case must end with its numbered run-time error and a well-formed
// report (or normally), never with a signal, and leave the files as the
// failure allows: the input untouched, the output not created, empty, or
// holding what was written before the failure.
//
// The tables are cases of the end-to-end runner (support/runcase.h); the
// runs that measure the memory a program takes, or limit it at its prompt,
// start it with RUN (support/child.h), which no case can say.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

#include "buildlimits.h"
#include "cases/programs.h"
#include "child.h"
#include "fieldio/detail/errors/errors.h"
#include "report.h"
#include "runcase.h"

using namespace fieldio;

namespace {

using testsupport::FINDREPORT;
using testsupport::OUTTO;
using testsupport::READFILE;
using testsupport::RESULT;
using testsupport::WRITEFILE;

// ---------------------------------------------------------------------
// Broken surroundings: files, directories and the standard output.

enum SETUPKIND {
  WORKED_EXAMPLE,  // in.txt holds the program's worked example
  OUT_IS_DEVFULL,  // ... and out.txt is a link to /dev/full
  IN_IS_DIR,       // in.txt is a directory
  OUT_IS_DIR,      // the worked example, and out.txt is a directory
};

enum OUTFILESTATE { NOT_CREATED, DEVICE, IS_DIR, IS_INPUT };

struct SURROUNDING {
  const char *NAME;
  PROGRAMID PROGRAM;
  SETUPKIND SETUP;
  const char *ANSWERS;
  OUTTO OUT;
  int CODE;
  std::string CONSOLE;  // the console before the report, unless OUT fails every write
  OUTFILESTATE OUTFILE;
  size_t TRACE = 1;  // the report's backtrace lines
};

const std::string LISTRECORDS = gpalist::HEAD + gpalist::WORKEDRECORDS;
const std::string SORTNAMES = gpasort::DIALOGUE("in.txt", "out.txt");

const SURROUNDING SURROUNDINGS[] = {
    {"ListOutputFileOnFullDevice", LIST, OUT_IS_DEVFULL, "in.txt\nout.txt\n", OUTTO::PIPE,
     DISKWRITEERROR, LISTRECORDS, DEVICE, 2},  // in the procedure that writes the file
    {"SortOutputFileOnFullDevice", SORT, OUT_IS_DEVFULL, "in.txt\nout.txt\n", OUTTO::PIPE,
     DISKWRITEERROR, SORTNAMES + gpasort::ECHO("in.txt", gpasort::ADAMS), DEVICE},
    {"ListStdoutClosedPipe", LIST, WORKED_EXAMPLE, "in.txt\nout.txt\n", OUTTO::CLOSEDPIPE,
     DISKWRITEERROR, "", NOT_CREATED},
    {"SortStdoutClosedPipe", SORT, WORKED_EXAMPLE, "in.txt\nout.txt\n", OUTTO::CLOSEDPIPE,
     DISKWRITEERROR, "", NOT_CREATED},
    {"ListStdoutFullDevice", LIST, WORKED_EXAMPLE, "in.txt\nout.txt\n", OUTTO::DEVFULL,
     DISKWRITEERROR, "", NOT_CREATED},
    {"SortStdoutFullDevice", SORT, WORKED_EXAMPLE, "in.txt\nout.txt\n", OUTTO::DEVFULL,
     DISKWRITEERROR, "", NOT_CREATED},
    {"ListInputIsADirectory", LIST, IN_IS_DIR, "in.txt\nout.txt\n", OUTTO::PIPE, ACCESSDENIED,
     gpalist::BANNER + gpalist::ASKIN, NOT_CREATED},
    {"SortInputIsADirectory", SORT, IN_IS_DIR, "in.txt\nout.txt\n", OUTTO::PIPE, ACCESSDENIED,
     SORTNAMES, NOT_CREATED},
    {"ListOutputIsADirectory", LIST, OUT_IS_DIR, "in.txt\nout.txt\n", OUTTO::PIPE, ACCESSDENIED,
     gpalist::HEAD, IS_DIR},
    {"SortOutputIsADirectory", SORT, OUT_IS_DIR, "in.txt\nout.txt\n", OUTTO::PIPE, ACCESSDENIED,
     SORTNAMES, IS_DIR},
    {"ListOutputHeldUnderAnotherName", LIST, WORKED_EXAMPLE, "in.txt\n./in.txt\n", OUTTO::PIPE,
     ACCESSDENIED, gpalist::HEAD, IS_INPUT},
    {"SortOutputHeldUnderAnotherName", SORT, WORKED_EXAMPLE, "in.txt\n./in.txt\n", OUTTO::PIPE,
     ACCESSDENIED, gpasort::DIALOGUE("in.txt", "./in.txt"), IS_INPUT},
};

cases::CASE SURROUNDED(const SURROUNDING &s) {
  using cases::FILEKIND;
  const std::string &input = INPUTOF(s.PROGRAM);
  cases::CASE c{.NAME = s.NAME,
                .PROGRAM = NAMEOF(s.PROGRAM),
                .TYPED = s.ANSWERS,
                .CONSOLE = s.CONSOLE,
                .ERROR = s.CODE,
                .OUT = s.OUT,
                .TRACE = s.TRACE};
  if (s.SETUP == IN_IS_DIR) {
    c.BEFORE = c.AFTER = {{"in.txt", std::nullopt, FILEKIND::DIRECTORY}};
  } else {
    c.BEFORE = c.AFTER = {{"in.txt", input}};
  }
  if (s.SETUP == OUT_IS_DEVFULL)
    c.BEFORE.push_back({"out.txt", std::nullopt, FILEKIND::FULLDEVICE});
  if (s.SETUP == OUT_IS_DIR) c.BEFORE.push_back({"out.txt", std::nullopt, FILEKIND::DIRECTORY});
  switch (s.OUTFILE) {
    case NOT_CREATED:
    case IS_INPUT:
      c.AFTER.push_back({"out.txt", std::nullopt});
      break;
    case DEVICE:
      c.AFTER.push_back({"out.txt", std::nullopt, FILEKIND::FULLDEVICE});
      break;
    case IS_DIR:
      c.AFTER.push_back({"out.txt", std::nullopt, FILEKIND::DIRECTORY});
      break;
  }
  return c;
}

GPA_CASETABLE(Table, Surroundings, NumberedErrorAndFilesAsTheFailureLeavesThem,
              cases::BUILT(SURROUNDINGS, SURROUNDED));

// ---------------------------------------------------------------------
// Bytes 0, 26 and 128 to 255 in names and numbers. A 0 is blank-class
// between number tokens but an ordinary character of a name; a 26 ends
// the data wherever a reader meets it; bytes above 127 are characters of
// a name and malformed in a number.

struct BYTECASE {
  const char *NAME;
  PROGRAMID PROGRAM;
  std::string INPUT;
  int CODE;
  std::string RECORD;  // the one record read, as listed, after a normal end
};

using gpasort::COL;

using namespace std::string_literals;

const BYTECASE BYTES[] = {
    {"ListNameKeepsZeroAndHighBytes", LIST, "A\0\x80\xff\n20\n3.5\n"s, 0, "A\0\x80\xff 20 3.500"s},
    {"ListCtrlZInNameEndsTheData", LIST, "Ad\x1ams\n20\n3.5\n", INVALIDNUMBER, ""},
    {"ListCtrlZFirstEndsTheData", LIST,
     "\x1a"
     "Adams\n20\n3.5\n",
     INVALIDNUMBER, ""},
    {"ListZeroAfterAgeDigitEndsTheToken", LIST,
     "A\n2\0"
     "0\n3.5\n"s,
     0, "A 2 3.500"},
    {"ListHighByteInAgeIsMalformed", LIST, "A\n2\x80\n3.5\n", INVALIDNUMBER, ""},
    {"ListCtrlZInGpaEndsTokenAndData", LIST,
     "A\n20\n3.\x1a"
     "5\nB\n1\n1\n",
     0, "A 20 3.000"},
    {"ListHighByteInGpaIsMalformed", LIST,
     "A\n20\n3.\xff"
     "5\n",
     INVALIDNUMBER, ""},
    {"ListZeroByteAsGpaIsABlank", LIST, "A\n20\n\0\n"s, 0, "A 20 0.000"},
    {"SortNameKeepsZeroAndHighBytes", SORT, COL("a\0\x80\xff"s) + " 19 3.00\n", 0,
     COL("A\0\x80\xff"s) + " 19 3.00"},
    {"SortHighFirstByteIsNotCapitalised", SORT,
     COL("\xe1"
         "bc") +
         " 19 3.00\n",
     0,
     COL("\xe1"
         "bc") +
         " 19 3.00"},
    {"SortCtrlZInNameEndsTheData", SORT,
     "ab\x1a"
     "cd               19 3.00\n",
     INVALIDNUMBER, ""},
    {"SortZeroSplitsAgeFromGpa", SORT,
     COL("x") + " 1\0"
                "9 3.00\n"s,
     0, COL("X") + " 1 9.00"},
    {"SortHighByteInAgeIsMalformed", SORT, COL("x") + " 1\x80 3.00\n", INVALIDNUMBER, ""},
    {"SortCtrlZInGpaEndsTokenAndData", SORT,
     COL("x") + " 19 3.\x1a"
                "00\nmore 1 1\n",
     0, COL("X") + " 19 3.00"},
    {"SortHighByteInGpaIsMalformed", SORT, COL("x") + " 19 3.0\xff\n", INVALIDNUMBER, ""},
};

// A failure comes before the failing record is shown, and nothing reaches
// the output file.
cases::CASE READOF(const BYTECASE &b) {
  std::string console, out;
  if (b.PROGRAM == LIST) {
    console = gpalist::HEAD;
    if (b.CODE == 0) {
      console += gpalist::BLOCK(b.RECORD, {b.RECORD}) + gpalist::CLOSING("in.txt", "out.txt");
      out = testsupport::LINES({b.RECORD});
    }
  } else {
    console = SORTNAMES;
    if (b.CODE == 0) {
      out = gpasort::SNAPSHOT({b.RECORD});
      console += gpasort::ECHO("in.txt", b.RECORD) + out + gpasort::CLOSING("in.txt", "out.txt");
    }
  }
  return {.NAME = b.NAME,
          .PROGRAM = NAMEOF(b.PROGRAM),
          .BEFORE = {{"in.txt", b.INPUT}},
          .TYPED = "in.txt\nout.txt\n",
          .CONSOLE = console,
          .ERROR = b.CODE,
          .AFTER = {{"in.txt", b.INPUT}, {"out.txt", out}}};
}

GPA_CASETABLE(Table, HostileBytes, ReadAsCharactersSeparatorsOrEndOfData,
              cases::BUILT(BYTES, READOF));

// ---------------------------------------------------------------------
// Inputs of 50 MB: the programs read them through their 256-byte buffer,
// so the memory they use does not grow with the input.

constexpr size_t BIG = 50u << 20;

struct HUGECASE {
  const char *NAME;
  PROGRAMID PROGRAM;
  const char *HEAD;  // written first
  char FILL;         // then this byte up to 50 MB in all
  int CODE;
  const char *OUTFILE;  // after a normal end
};

const HUGECASE HUGE_INPUTS[] = {
    // The surname is the line's first 255 letters, the rest is skipped, and
    // then no GPA is left.
    {"ListOneLineNoLineEnd", LIST, "", 'x', INVALIDNUMBER, ""},
    // An empty surname, then the age read skips every blank line to the end.
    {"ListBlankLines", LIST, "", '\n', INVALIDNUMBER, ""},
    // The last GPA line goes on for 50 MB without a line end.
    {"ListLongLastLine", LIST, "Adams\n20\n3.5 ", 'x', 0, "Adams 20 3.500\r\n"},
    {"SortOneLineNoLineEnd", SORT, "", 'x', INVALIDNUMBER, ""},
    {"SortBlankLines", SORT, "", '\n', INVALIDNUMBER, ""},
    {"SortLongLastLine", SORT, "Adams                20 3.5 ", 'x', 0,
     "Current contents of linked list: \r\nAdams                20 3.50\r\n\r\n"},
};

// The largest resident size of any child waited for so far, in kB.
long CHILDRENMAXRSS() {
  rusage ru{};
  getrusage(RUSAGE_CHILDREN, &ru);
  return ru.ru_maxrss;
}

void PrintTo(const HUGECASE &c, std::ostream *os) { *os << c.NAME; }

class HugeInput : public testing::TestWithParam<HUGECASE> {};

TEST_P(HugeInput, ReadInBoundedMemory) {
  const HUGECASE &c = GetParam();
  const std::string dir = testsupport::TEMPDIR();
  {
    std::ofstream f(dir + "/in.txt", std::ios::binary);
    f << c.HEAD;
    const std::string block(1 << 20, c.FILL);
    size_t left = BIG - std::strlen(c.HEAD);
    for (; left >= block.size(); left -= block.size()) f.write(block.data(), block.size());
    f.write(block.data(), static_cast<std::streamsize>(left));
    ASSERT_TRUE(f.good());
  }
  // The same program on a small input first: the bound is relative to it,
  // so that a sanitizer's own memory does not count.
  WRITEFILE(dir + "/small.txt", c.HEAD);
  testsupport::RUN({PATHOF(c.PROGRAM)}, {.STDIN = "small.txt\nsmall.out\n", .CWD = dir});
  const long small = CHILDRENMAXRSS();

  const auto start = std::chrono::steady_clock::now();
  const RESULT r =
      testsupport::RUN({PATHOF(c.PROGRAM)}, {.STDIN = "in.txt\nout.txt\n", .CWD = dir});
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(r.SIGNAL, 0);
  EXPECT_EQ(r.EXITCODE, c.CODE);
  EXPECT_EQ(READFILE(dir + "/out.txt"), c.OUTFILE);
  if (c.CODE != 0) {
    const auto rep = FINDREPORT(r.OUT);
    ASSERT_TRUE(rep) << r.OUT.substr(0, 2000);
    EXPECT_EQ(rep->NUMBER, c.CODE);
  }
  EXPECT_LE(CHILDRENMAXRSS(), small + 8 * 1024) << "kB, against " << small << " kB";
  EXPECT_LT(seconds, 20.0);
  unlink((dir + "/in.txt").c_str());
}

INSTANTIATE_TEST_SUITE_P(Table, HugeInput, testing::ValuesIn(HUGE_INPUTS),
                         [](const testing::TestParamInfo<HUGECASE> &i) { return i.param.NAME; });

// ---------------------------------------------------------------------
// A refused record: the address space is limited to what the program has
// mapped while it waits for its first answer, plus less than the heap
// needs for its first growth. The limit is set on the process under test
// itself, at its prompt, so it is what that build actually maps, whatever
// the compiler and the libraries. Plain build only: a sanitizer reserves
// far more address space than any such limit.

struct LIMITEDRUN {
  RESULT CHILD;
  long SIZE = -1;             // its address space at the prompt
  bool HEAPATPROMPT = false;  // it had allocated before it asked
};

// A run of p in dir on in.txt, limited at its prompt to its size then
// plus room.
LIMITEDRUN RUNLIMITED(PROGRAMID p, const std::string &dir, long room) {
  LIMITEDRUN r;
  int in[2];
  if (pipe(in) != 0) return r;
  // Once it waits at its prompt, while RUN holds its console in a file:
  // measured, limited, and only then answered.
  const auto atprompt = [&](pid_t pid) {
    const std::string proc = "/proc/" + std::to_string(pid);
    for (int tries = 0; tries < 500 && r.SIZE < 0; ++tries) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      char exe[4096] = {};
      if (readlink((proc + "/exe").c_str(), exe, sizeof exe - 1) <= 0 ||
          std::string(exe) != PATHOF(p))
        continue;
      std::ifstream stat(proc + "/stat");
      std::string field;
      for (int i = 0; i < 3 && stat >> field; ++i) {
      }
      if (field != "S") continue;  // not yet blocked in its read
      std::ifstream status(proc + "/status");
      for (std::string line; std::getline(status, line);)
        if (line.rfind("VmSize:", 0) == 0) r.SIZE = std::stol(line.substr(7)) * 1024;
    }
    r.HEAPATPROMPT = READFILE(proc + "/maps").find("[heap]") != std::string::npos;
    const rlimit limit{static_cast<rlim_t>(r.SIZE + room), static_cast<rlim_t>(r.SIZE + room)};
    if (r.SIZE < 0 || prlimit(pid, RLIMIT_AS, &limit, nullptr) != 0) kill(pid, SIGKILL);
    const std::string answers = "in.txt\nout.txt\n";
    if (write(in[1], answers.data(), answers.size()) < 0) kill(pid, SIGKILL);
    close(in[1]);
  };
  r.CHILD = testsupport::RUN(
      {PATHOF(p)}, {.CWD = dir, .OUT = OUTTO::DISKFILE, .STDINFD = in[0], .STARTED = atprompt});
  return r;
}

class PlainMemoryLimit : public testing::TestWithParam<PROGRAMID> {};

TEST_P(PlainMemoryLimit, RefusedRecordIs203) {
  GPA_SKIPWHEN(SANITIZERADDRESSES);
  GPA_SKIPWHEN(EMULATORSPACE);
  const PROGRAMID p = GetParam();
  const std::string dir = testsupport::TEMPDIR();
  const std::string &input = INPUTOF(p);
  WRITEFILE(dir + "/in.txt", input);
  const LIMITEDRUN r = RUNLIMITED(p, dir, 64 * 1024);
  ASSERT_GT(r.SIZE, 0);
  // Its heap must grow for its first record: the programs link only the
  // libraries they use, none of which allocates at start.
  ASSERT_FALSE(r.HEAPATPROMPT) << "the program allocated before its first prompt";
  EXPECT_EQ(r.CHILD.SIGNAL, 0);
  EXPECT_EQ(r.CHILD.EXITCODE, MEMORYEXHAUSTED);
  const auto rep = FINDREPORT(r.CHILD.OUT);
  ASSERT_TRUE(rep) << r.CHILD.OUT;
  EXPECT_EQ(rep->NUMBER, MEMORYEXHAUSTED);
  EXPECT_EQ(rep->BEFORE.find(p == LIST ? "New Record" : "Reading in"), std::string::npos);
  EXPECT_EQ(READFILE(dir + "/out.txt"), "") << "created, and nothing written";
  EXPECT_EQ(READFILE(dir + "/in.txt"), input);

  // With room for the heap to grow, the same run ends normally: it was the
  // limit that refused the record.
  EXPECT_EQ(RUNLIMITED(p, dir, 16L << 20).CHILD.EXITCODE, 0);
}

INSTANTIATE_TEST_SUITE_P(Programs, PlainMemoryLimit, testing::Values(LIST, SORT),
                         [](const testing::TestParamInfo<PROGRAMID> &i) {
                           return std::string(NAMEOF(i.param));
                         });

}  // namespace
