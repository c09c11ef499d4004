// Both programs in broken surroundings and on hostile input, end to end:
// each case must end with its numbered run-time error and a well-formed
// report (or normally), never with a signal, and leave the files as the
// failure allows: the input untouched, the output not created, empty, or
// holding what was written before the failure.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "child.h"
#include "report.h"

namespace {

using testsupport::file_exists;
using testsupport::Options;
using testsupport::read_file;
using testsupport::Report;
using testsupport::Result;
using testsupport::Stdout;
using testsupport::write_file;

enum Program { LIST, SORT };

const char *PathOf(Program p) { return p == LIST ? GPALIST_PATH : GPASORT_PATH; }
const char *NameOf(Program p) { return p == LIST ? "gpalist" : "gpasort"; }

const std::string LIST_INPUT =
    "Adams\n20\n3.5\nBaker\n19\n2.75\nClark\n22\n4\nDavis\n21\n3.5\nEvans\n23\n4.0\n";
const std::string SORT_INPUT =
    "adams               19 3.00\nBaker               20 2.50\n"
    "Clark               22 3.75\nDiaz                21 4.00\n";

bool EndsWith(const std::string &s, const std::string &end) {
  return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

// ---------------------------------------------------------------------
// Broken surroundings: files, directories and the standard output.

enum Setup {
  WORKED_EXAMPLE,  // in.txt holds the program's worked example
  OUT_IS_DEVFULL,  // ... and out.txt is a link to /dev/full
  IN_IS_DIR,       // in.txt is a directory
  OUT_IS_DIR,      // the worked example, and out.txt is a directory
};

enum OutFile { NOT_CREATED, DEVICE, IS_DIR, IS_INPUT };

struct Surrounding {
  const char *name;
  Program program;
  Setup setup;
  const char *answers;
  Stdout out;
  int code;
  const char *console_ends;  // the console before the report; null: unseen
  const char *console_lacks;
  OutFile outfile;
};

const std::string LIST_LAST_LISTING =
    "Array of data appears as follows.\r\nClark 22 4.000\r\nEvans 23 4.000\r\n"
    "Davis 21 3.500\r\nAdams 20 3.500\r\nBaker 19 2.750\r\n\r\n";

const Surrounding SURROUNDINGS[] = {
    {"ListOutputFileOnFullDevice", LIST, OUT_IS_DEVFULL, "in.txt\nout.txt\n", Stdout::pipe, 101,
     LIST_LAST_LISTING.c_str(), "The input file used was", DEVICE},
    {"SortOutputFileOnFullDevice", SORT, OUT_IS_DEVFULL, "in.txt\nout.txt\n", Stdout::pipe, 101,
     "\r\nReading in from in.txt: Adams                19 3.00\r\n", "Current contents", DEVICE},
    {"ListStdoutClosedPipe", LIST, WORKED_EXAMPLE, "in.txt\nout.txt\n", Stdout::closed_pipe, 101,
     nullptr, nullptr, NOT_CREATED},
    {"SortStdoutClosedPipe", SORT, WORKED_EXAMPLE, "in.txt\nout.txt\n", Stdout::closed_pipe, 101,
     nullptr, nullptr, NOT_CREATED},
    {"ListStdoutFullDevice", LIST, WORKED_EXAMPLE, "in.txt\nout.txt\n", Stdout::dev_full, 101,
     nullptr, nullptr, NOT_CREATED},
    {"SortStdoutFullDevice", SORT, WORKED_EXAMPLE, "in.txt\nout.txt\n", Stdout::dev_full, 101,
     nullptr, nullptr, NOT_CREATED},
    {"ListInputIsADirectory", LIST, IN_IS_DIR, "in.txt\nout.txt\n", Stdout::pipe, 5,
     "What is the name of the file where the data is stored?\r\n", "What name", NOT_CREATED},
    {"SortInputIsADirectory", SORT, IN_IS_DIR, "in.txt\nout.txt\n", Stdout::pipe, 5,
     "The output file is: out.txt\r\n\r\n", "Reading in", NOT_CREATED},
    {"ListOutputIsADirectory", LIST, OUT_IS_DIR, "in.txt\nout.txt\n", Stdout::pipe, 5,
     "What name would you like the output file to have?\r\n", "New Record", IS_DIR},
    {"SortOutputIsADirectory", SORT, OUT_IS_DIR, "in.txt\nout.txt\n", Stdout::pipe, 5,
     "The output file is: out.txt\r\n\r\n", "Reading in", IS_DIR},
    {"ListInputDirectoryMissing", LIST, WORKED_EXAMPLE, "nodir/in.txt\nout.txt\n", Stdout::pipe, 3,
     "What is the name of the file where the data is stored?\r\n", "What name", NOT_CREATED},
    {"SortInputDirectoryMissing", SORT, WORKED_EXAMPLE, "nodir/in.txt\nout.txt\n", Stdout::pipe, 3,
     "The output file is: out.txt\r\n\r\n", "Reading in", NOT_CREATED},
    {"ListOutputDirectoryMissing", LIST, WORKED_EXAMPLE, "in.txt\nnodir/out.txt\n", Stdout::pipe,
     3, "What name would you like the output file to have?\r\n", "New Record", NOT_CREATED},
    {"SortOutputDirectoryMissing", SORT, WORKED_EXAMPLE, "in.txt\nnodir/out.txt\n", Stdout::pipe,
     3, "The output file is: nodir/out.txt\r\n\r\n", "Reading in", NOT_CREATED},
    {"ListOutputHeldByInputStream", LIST, WORKED_EXAMPLE, "in.txt\nin.txt\n", Stdout::pipe, 5,
     "What name would you like the output file to have?\r\n", "New Record", IS_INPUT},
    {"SortOutputHeldByInputStream", SORT, WORKED_EXAMPLE, "in.txt\nin.txt\n", Stdout::pipe, 5,
     "The output file is: in.txt\r\n\r\n", "Reading in", IS_INPUT},
    {"ListOutputHeldUnderAnotherName", LIST, WORKED_EXAMPLE, "in.txt\n./in.txt\n", Stdout::pipe,
     5, "What name would you like the output file to have?\r\n", "New Record", IS_INPUT},
    {"SortOutputHeldUnderAnotherName", SORT, WORKED_EXAMPLE, "in.txt\n./in.txt\n", Stdout::pipe,
     5, "The output file is: ./in.txt\r\n\r\n", "Reading in", IS_INPUT},
};

void PrintTo(const Surrounding &c, std::ostream *os) { *os << c.name; }

class Surroundings : public testing::TestWithParam<Surrounding> {};

TEST_P(Surroundings, NumberedErrorAndFilesAsTheFailureLeavesThem) {
  const Surrounding &c = GetParam();
  const std::string dir = testsupport::make_temp_dir();
  const std::string input = c.program == LIST ? LIST_INPUT : SORT_INPUT;
  if (c.setup == IN_IS_DIR) {
    ASSERT_EQ(mkdir((dir + "/in.txt").c_str(), 0777), 0);
  } else {
    write_file(dir + "/in.txt", input);
  }
  if (c.setup == OUT_IS_DEVFULL) {
    ASSERT_EQ(symlink("/dev/full", (dir + "/out.txt").c_str()), 0);
  }
  if (c.setup == OUT_IS_DIR) {
    ASSERT_EQ(mkdir((dir + "/out.txt").c_str(), 0777), 0);
  }

  Options o;
  o.stdin_bytes = c.answers;
  o.cwd = dir;
  o.out = c.out;
  o.timeout_seconds = 30;
  const Result r = testsupport::run({PathOf(c.program)}, o);

  EXPECT_EQ(r.signal, 0) << "the failure is reported, not a signal";
  EXPECT_EQ(r.exit_code, c.code);
  EXPECT_EQ(r.err, "");
  if (c.console_ends != nullptr) {
    Report rep;
    ASSERT_TRUE(testsupport::split_report(r.out, rep)) << r.out;
    EXPECT_EQ(rep.number, c.code);
    EXPECT_TRUE(EndsWith(rep.before, c.console_ends)) << rep.before;
    EXPECT_EQ(rep.before.find(c.console_lacks), std::string::npos) << rep.before;
  }
  if (c.setup != IN_IS_DIR) {
    EXPECT_EQ(read_file(dir + "/in.txt"), input) << "input kept";
  }
  struct stat st{};
  switch (c.outfile) {
    case NOT_CREATED:
      EXPECT_FALSE(file_exists(dir + "/out.txt"));
      break;
    case DEVICE:
      ASSERT_EQ(stat((dir + "/out.txt").c_str(), &st), 0);
      EXPECT_TRUE(S_ISCHR(st.st_mode));
      break;
    case IS_DIR:
      ASSERT_EQ(stat((dir + "/out.txt").c_str(), &st), 0);
      EXPECT_TRUE(S_ISDIR(st.st_mode));
      break;
    case IS_INPUT:
      EXPECT_FALSE(file_exists(dir + "/out.txt"));
      break;
  }
}

INSTANTIATE_TEST_SUITE_P(Table, Surroundings, testing::ValuesIn(SURROUNDINGS),
                         [](const testing::TestParamInfo<Surrounding> &i) { return i.param.name; });

// ---------------------------------------------------------------------
// Bytes 0, 26 and 128 to 255 in names and numbers. A 0 is blank-class
// between number tokens but an ordinary character of a name; a 26 ends
// the data wherever a reader meets it; bytes above 127 are characters of
// a name and malformed in a number.

struct Bytes {
  const char *name;
  Program program;
  std::string input;
  int code;
  std::string outfile;  // the whole output file after a normal end
};

std::string Pad20(const std::string &name) { return name + std::string(20 - name.size(), ' '); }

std::string Snapshot(const std::string &line) {
  return "Current contents of linked list: \r\n" + line + "\r\n\r\n";
}

using namespace std::string_literals;

const Bytes BYTES[] = {
    {"ListNameKeepsZeroAndHighBytes", LIST, "A\0\x80\xff\n20\n3.5\n"s, 0,
     "A\0\x80\xff 20 3.500\r\n"s},
    {"ListCtrlZInNameEndsTheData", LIST, "Ad\x1ams\n20\n3.5\n", 106, ""},
    {"ListCtrlZFirstEndsTheData", LIST, "\x1a" "Adams\n20\n3.5\n", 106, ""},
    {"ListZeroAfterAgeDigitEndsTheToken", LIST, "A\n2\0" "0\n3.5\n"s, 0, "A 2 3.500\r\n"},
    {"ListHighByteInAgeIsMalformed", LIST, "A\n2\x80\n3.5\n", 106, ""},
    {"ListCtrlZInGpaEndsTokenAndData", LIST, "A\n20\n3.\x1a" "5\nB\n1\n1\n", 0, "A 20 3.000\r\n"},
    {"ListHighByteInGpaIsMalformed", LIST, "A\n20\n3.\xff" "5\n", 106, ""},
    {"ListZeroByteAsGpaIsABlank", LIST, "A\n20\n\0\n"s, 0, "A 20 0.000\r\n"},
    {"SortNameKeepsZeroAndHighBytes", SORT, Pad20("a\0\x80\xff"s) + " 19 3.00\n", 0,
     Snapshot(Pad20("A\0\x80\xff"s) + " 19 3.00")},
    {"SortHighFirstByteIsNotCapitalised", SORT, Pad20("\xe1" "bc") + " 19 3.00\n", 0,
     Snapshot(Pad20("\xe1" "bc") + " 19 3.00")},
    {"SortCtrlZInNameEndsTheData", SORT, "ab\x1a" "cd               19 3.00\n", 106, ""},
    {"SortZeroSplitsAgeFromGpa", SORT, Pad20("x") + " 1\0" "9 3.00\n"s, 0,
     Snapshot(Pad20("X") + " 1 9.00")},
    {"SortHighByteInAgeIsMalformed", SORT, Pad20("x") + " 1\x80 3.00\n", 106, ""},
    {"SortCtrlZInGpaEndsTokenAndData", SORT, Pad20("x") + " 19 3.\x1a" "00\nmore 1 1\n", 0,
     Snapshot(Pad20("X") + " 19 3.00")},
    {"SortHighByteInGpaIsMalformed", SORT, Pad20("x") + " 19 3.0\xff\n", 106, ""},
};

void PrintTo(const Bytes &c, std::ostream *os) { *os << c.name; }

class HostileBytes : public testing::TestWithParam<Bytes> {};

TEST_P(HostileBytes, ReadAsCharactersSeparatorsOrEndOfData) {
  const Bytes &c = GetParam();
  const std::string dir = testsupport::make_temp_dir();
  write_file(dir + "/in.txt", c.input);
  const Result r = testsupport::run({PathOf(c.program)},
                                    {.stdin_bytes = "in.txt\nout.txt\n", .cwd = dir});
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.exit_code, c.code);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(read_file(dir + "/in.txt"), c.input);
  const std::string out = read_file(dir + "/out.txt");
  if (c.code == 0) {
    EXPECT_EQ(out, c.outfile);
    EXPECT_EQ(r.out.find("Runtime error"), std::string::npos);
  } else {
    Report rep;
    ASSERT_TRUE(testsupport::split_report(r.out, rep)) << r.out;
    EXPECT_EQ(rep.number, c.code);
    EXPECT_EQ(out, "") << "nothing reached the output file";
    EXPECT_EQ(rep.before.find(c.program == LIST ? "New Record" : "Reading in"), std::string::npos)
        << "the failing record is not echoed";
  }
}

INSTANTIATE_TEST_SUITE_P(Table, HostileBytes, testing::ValuesIn(BYTES),
                         [](const testing::TestParamInfo<Bytes> &i) { return i.param.name; });

// ---------------------------------------------------------------------
// Inputs of 50 MB: the programs read them through their 256-byte buffer,
// so the memory they use does not grow with the input.

constexpr size_t BIG = 50u << 20;

struct Huge {
  const char *name;
  Program program;
  const char *head;   // written first
  char fill;          // then this byte up to 50 MB in all
  int code;
  const char *outfile;  // after a normal end
};

const Huge HUGE_INPUTS[] = {
    // The surname is the line's first 255 letters, the rest is skipped, and
    // then no GPA is left.
    {"ListOneLineNoLineEnd", LIST, "", 'x', 106, ""},
    // An empty surname, then the age read skips every blank line to the end.
    {"ListBlankLines", LIST, "", '\n', 106, ""},
    // The last GPA line goes on for 50 MB without a line end.
    {"ListLongLastLine", LIST, "Adams\n20\n3.5 ", 'x', 0, "Adams 20 3.500\r\n"},
    {"SortOneLineNoLineEnd", SORT, "", 'x', 106, ""},
    {"SortBlankLines", SORT, "", '\n', 106, ""},
    {"SortLongLastLine", SORT, "Adams                20 3.5 ", 'x', 0,
     "Current contents of linked list: \r\nAdams                20 3.50\r\n\r\n"},
};

// The largest resident size of any child waited for so far, in kB.
long ChildrenMaxRss() {
  rusage ru{};
  getrusage(RUSAGE_CHILDREN, &ru);
  return ru.ru_maxrss;
}

void PrintTo(const Huge &c, std::ostream *os) { *os << c.name; }

class HugeInput : public testing::TestWithParam<Huge> {};

TEST_P(HugeInput, ReadInBoundedMemory) {
  const Huge &c = GetParam();
  const std::string dir = testsupport::make_temp_dir();
  {
    std::ofstream f(dir + "/in.txt", std::ios::binary);
    f << c.head;
    const std::string block(1 << 20, c.fill);
    size_t left = BIG - std::strlen(c.head);
    for (; left >= block.size(); left -= block.size()) f.write(block.data(), block.size());
    f.write(block.data(), static_cast<std::streamsize>(left));
    ASSERT_TRUE(f.good());
  }
  // The same program on a small input first: the bound is relative to it,
  // so that a sanitizer's own memory does not count.
  write_file(dir + "/small.txt", c.head);
  testsupport::run({PathOf(c.program)}, {.stdin_bytes = "small.txt\nsmall.out\n", .cwd = dir});
  const long small = ChildrenMaxRss();

  const auto start = std::chrono::steady_clock::now();
  const Result r = testsupport::run({PathOf(c.program)},
                                    {.stdin_bytes = "in.txt\nout.txt\n", .cwd = dir});
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.exit_code, c.code);
  EXPECT_EQ(read_file(dir + "/out.txt"), c.outfile);
  if (c.code != 0) {
    Report rep;
    EXPECT_TRUE(testsupport::split_report(r.out, rep)) << r.out.substr(0, 2000);
    EXPECT_EQ(rep.number, c.code);
  }
  EXPECT_LE(ChildrenMaxRss(), small + 8 * 1024) << "kB, against " << small << " kB";
  EXPECT_LT(seconds, 20.0);
  unlink((dir + "/in.txt").c_str());
}

INSTANTIATE_TEST_SUITE_P(Table, HugeInput, testing::ValuesIn(HUGE_INPUTS),
                         [](const testing::TestParamInfo<Huge> &i) { return i.param.name; });

// ---------------------------------------------------------------------
// A refused record: the address space is limited to what the program has
// mapped while it waits for its first answer, plus less than the heap
// needs for its first growth. Plain build only: a sanitizer reserves far
// more address space than any such limit.

// The program's address-space size, in bytes, while it waits at the prompt.
long SizeAtPrompt(Program p) {
  int in[2];
  if (pipe(in) != 0) return -1;
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], 0);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    for (int fd = 3; fd < 1024; ++fd) close(fd);
    execl(PathOf(p), PathOf(p), nullptr);
    _exit(127);
  }
  close(in[0]);
  const std::string proc = "/proc/" + std::to_string(pid);
  long size = -1;
  for (int tries = 0; tries < 500 && size < 0; ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    char exe[4096] = {};
    if (readlink((proc + "/exe").c_str(), exe, sizeof exe - 1) <= 0 ||
        std::string(exe) != PathOf(p))
      continue;
    std::ifstream stat(proc + "/stat");
    std::string field;
    for (int i = 0; i < 3 && stat >> field; ++i) {
    }
    if (field != "S") continue;  // not yet blocked in its read
    std::ifstream status(proc + "/status");
    for (std::string line; std::getline(status, line);)
      if (line.rfind("VmSize:", 0) == 0) size = std::stol(line.substr(7)) * 1024;
  }
  kill(pid, SIGKILL);
  close(in[1]);
  waitpid(pid, nullptr, 0);
  return size;
}

class PlainMemoryLimit : public testing::TestWithParam<Program> {};

TEST_P(PlainMemoryLimit, RefusedRecordIs203) {
  const Program p = GetParam();
  const long size = SizeAtPrompt(p);
  ASSERT_GT(size, 0);
  const std::string dir = testsupport::make_temp_dir();
  const std::string input = p == LIST ? LIST_INPUT : SORT_INPUT;
  write_file(dir + "/in.txt", input);
  Options o;
  o.stdin_bytes = "in.txt\nout.txt\n";
  o.cwd = dir;
  o.memory_limit = size + 64 * 1024;
  const Result r = testsupport::run({PathOf(p)}, o);
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.exit_code, 203);
  Report rep;
  ASSERT_TRUE(testsupport::split_report(r.out, rep)) << r.out;
  EXPECT_EQ(rep.number, 203);
  EXPECT_EQ(rep.before.find(p == LIST ? "New Record" : "Reading in"), std::string::npos);
  EXPECT_EQ(read_file(dir + "/out.txt"), "") << "created, and nothing written";
  EXPECT_EQ(read_file(dir + "/in.txt"), input);

  // With room for the heap to grow, the same run ends normally: it was the
  // limit that refused the record.
  o.memory_limit = size + (16L << 20);
  EXPECT_EQ(testsupport::run({PathOf(p)}, o).exit_code, 0);
}

INSTANTIATE_TEST_SUITE_P(Programs, PlainMemoryLimit, testing::Values(LIST, SORT),
                         [](const testing::TestParamInfo<Program> &i) {
                           return std::string(NameOf(i.param));
                         });

}  // namespace
