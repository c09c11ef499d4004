// The edges of the world that a console program meets: a standard handle
// it was started without, a file-size limit, a disk that fills at the last
// block, a standard input left non-blocking, interrupted or failing calls,
// signals its parent left blocked, and a named file that is also its
// standard input or output. Each ends with the number its failure has, or
// normally with every byte, and never by a signal or as a false success.
#include <signal.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cases/crossplatform.h"
#include "child.h"
#include "report.h"

namespace {

using namespace crossplatform;
using testsupport::Options;
using testsupport::read_file;
using testsupport::Report;
using testsupport::Result;
using testsupport::Stdout;

enum Program { LIST, SORT };

const char *PathOf(Program p) { return p == LIST ? GPALIST_PATH : GPASORT_PATH; }

// The worked example of each program, as the cross-platform table has it.
struct Worked {
  std::string inname, outname, input, console, output;
};

const Worked &WorkedOf(Program p) {
  static const Worked list{"students.txt", "ranked.txt", LISTWORKEDINPUT, LISTWORKEDCONSOLE,
                           LISTWORKEDOUTPUT};
  static const Worked sort{"students.txt", "report.txt", SORTWORKEDINPUT, SORTWORKEDCONSOLE,
                           SORTWORKEDOUTPUT};
  return p == LIST ? list : sort;
}

// The worked example in a fresh directory, answered on the standard input.
Result RunWorked(Program p, Options o, std::string &dir) {
  const Worked &w = WorkedOf(p);
  dir = testsupport::make_temp_dir();
  testsupport::write_file(dir + "/" + w.inname, w.input);
  if (o.stdin_bytes.empty() && o.stdin_file.empty() && !o.stdin_closed)
    o.stdin_bytes = w.inname + "\n" + w.outname + "\n";
  o.cwd = dir;
  o.timeout_seconds = 20;
  return testsupport::run({PathOf(p)}, o);
}

// The shim that fails the at-th call of that name on that file, logging
// the calls into log.
std::vector<std::string> Inject(const char *call, const char *file, int at, const char *kind,
                                const std::string &log) {
  return {std::string("LD_PRELOAD=") + IOFAULT_PATH, std::string("IOFAULT_CALL=") + call,
          std::string("IOFAULT_FILE=") + file, "IOFAULT_AT=" + std::to_string(at),
          std::string("IOFAULT_KIND=") + kind, "IOFAULT_LOG=" + log};
}

// Whether the log shows a call failed in that way: a run that ends as if
// nothing failed proves nothing unless something did.
bool Failed(const std::string &log, const std::string &kind) {
  return testsupport::file_exists(log) &&
         read_file(log).find(" " + kind + "\n") != std::string::npos;
}

// How a run must end: normally with the worked example's bytes (code 0),
// or with a report of the code, the console before it as given (when set)
// and the output file holding a prefix of the worked example's (size set).
struct Ending {
  int code;
  std::optional<std::string> console_before = {};
  std::optional<size_t> output_size = {};
};

void ExpectEnding(Program p, const Result &r, const std::string &dir, const Ending &e,
                  bool with_report = true) {
  const Worked &w = WorkedOf(p);
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.signal, 0) << "ended by a signal";
  EXPECT_EQ(r.exit_code, e.code);
  EXPECT_EQ(r.err, "");
  if (e.code == 0) {
    EXPECT_EQ(r.out, w.console);
  } else if (with_report) {
    Report rep;
    ASSERT_TRUE(testsupport::split_report(r.out, rep)) << r.out;
    EXPECT_EQ(rep.number, e.code);
    if (e.console_before) {
      EXPECT_EQ(rep.before, *e.console_before);
    }
  } else if (e.console_before) {
    EXPECT_EQ(r.out, *e.console_before) << "no report";
  }
  EXPECT_EQ(read_file(dir + "/" + w.inname), w.input) << "input kept";
  const std::string outpath = dir + "/" + w.outname;
  if (e.code == 0) {
    EXPECT_EQ(read_file(outpath), w.output);
  } else if (e.output_size) {
    EXPECT_EQ(read_file(outpath), w.output.substr(0, *e.output_size));
  }
}

// ---------------------------------------------------------------------
// Started without a standard handle. A write to a missing standard output
// fails as a write does; without a standard error nothing changes. (A
// missing standard input is a case of the cross-platform table.)

struct HandleCase {
  const char *name;
  Program program;
  bool stdout_closed, stderr_closed;
  Ending ending;
};

const HandleCase HANDLE_CASES[] = {
    {"ListWithoutStandardOutput", LIST, true, false, {101, std::nullopt, std::nullopt}},
    {"SortWithoutStandardOutput", SORT, true, false, {101, std::nullopt, std::nullopt}},
    {"ListWithoutStandardError", LIST, false, true, {0, std::nullopt, std::nullopt}},
    {"SortWithoutStandardError", SORT, false, true, {0, std::nullopt, std::nullopt}},
};

void PrintTo(const HandleCase &c, std::ostream *os) { *os << c.name; }

class StandardHandles : public testing::TestWithParam<HandleCase> {};

TEST_P(StandardHandles, MissingHandleFailsWithItsNumber) {
  const HandleCase &c = GetParam();
  Options o;
  o.stderr_closed = c.stderr_closed;
  if (c.stdout_closed) o.out = Stdout::closed;
  std::string dir;
  const Result r = RunWorked(c.program, o, dir);
  // Without a standard output the report has nowhere to go.
  ExpectEnding(c.program, r, dir, c.ending, !c.stdout_closed);
}

INSTANTIATE_TEST_SUITE_P(Table, StandardHandles, testing::ValuesIn(HANDLE_CASES),
                         [](const auto &i) { return std::string(i.param.name); });

// ---------------------------------------------------------------------
// Writes that meet a file-size limit or a full disk. A limit is a failed
// write (101), not a signal. A normal end whose last flush of the console
// fails exits 101 too, with no report, since nothing more can be written.

// The whole 256-byte blocks of a console: all that is written before the
// final flush when the console is a file.
size_t Blocks(const std::string &console) { return (console.size() - 1) / 256 * 256; }

struct LimitCase {
  const char *name;
  Program program;
  Stdout out;
  long limit;                 // RLIMIT_FSIZE; 0: none
  bool fill_at_last_write;    // the console's final flush meets a full disk
  Ending ending;
  bool with_report;
};

const LimitCase LIMIT_CASES[] = {
    {"SortOutputFileMeetsLimit", SORT, Stdout::pipe, 256, false,
     {101, std::nullopt, 256}, true},
    {"ListOutputFileMeetsLimit", LIST, Stdout::pipe, 64, false,
     {101, LISTWORKEDRECORDS, 64}, true},
    {"ListConsoleFileMeetsLimitAtTheEnd", LIST, Stdout::file,
     static_cast<long>(Blocks(LISTWORKEDCONSOLE)), false,
     {101, LISTWORKEDCONSOLE.substr(0, Blocks(LISTWORKEDCONSOLE)), LISTWORKEDOUTPUT.size()},
     false},
    {"SortConsoleFileMeetsLimitAtTheEnd", SORT, Stdout::file,
     static_cast<long>(Blocks(SORTWORKEDCONSOLE)), false,
     {101, SORTWORKEDCONSOLE.substr(0, Blocks(SORTWORKEDCONSOLE)), SORTWORKEDOUTPUT.size()},
     false},
    {"ListDiskFullAtTheLastFlush", LIST, Stdout::file, 0, true,
     {101, LISTWORKEDCONSOLE.substr(0, Blocks(LISTWORKEDCONSOLE)), LISTWORKEDOUTPUT.size()},
     false},
    {"SortDiskFullAtTheLastFlush", SORT, Stdout::file, 0, true,
     {101, SORTWORKEDCONSOLE.substr(0, Blocks(SORTWORKEDCONSOLE)), SORTWORKEDOUTPUT.size()},
     false},
};

void PrintTo(const LimitCase &c, std::ostream *os) { *os << c.name; }

class WriteLimits : public testing::TestWithParam<LimitCase> {};

TEST_P(WriteLimits, FailedWriteIs101) {
  const LimitCase &c = GetParam();
  const Worked &w = WorkedOf(c.program);
  // The output file itself stays under a limit meant for the console.
  if (c.out == Stdout::file && c.limit > 0) {
    ASSERT_LT(w.output.size(), size_t(c.limit));
  }
  Options o;
  o.out = c.out;
  o.file_size_limit = c.limit;
  const std::string console = testsupport::make_temp_dir() + "/console.txt";
  o.stdout_file = console;
  const std::string log = testsupport::make_temp_dir() + "/calls";
  if (c.fill_at_last_write) {
    const int writes = static_cast<int>(Blocks(w.console) / 256 + 1);
    o.env = Inject("write", "stdout", writes, "enospc", log);
  }
  std::string dir;
  const Result r = RunWorked(c.program, o, dir);
  ExpectEnding(c.program, r, dir, c.ending, c.with_report);
  if (c.fill_at_last_write) {
    EXPECT_TRUE(Failed(log, "enospc"));
  }
}

INSTANTIATE_TEST_SUITE_P(Table, WriteLimits, testing::ValuesIn(LIMIT_CASES),
                         [](const auto &i) { return std::string(i.param.name); });

// ---------------------------------------------------------------------
// Calls that fail once, through the preloaded shim: an interrupted call is
// made again; EAGAIN waits for the descriptor; a failed close of a file
// that was written loses the file and is 101; a failed close of the input
// loses nothing; a failed read is 5.

struct InjectedCase {
  const char *name;
  Program program;
  const char *call, *file;
  int at;
  const char *kind;
  Ending ending;
};

const InjectedCase INJECTED_CASES[] = {
    {"ListCloseOfOutputFails", LIST, "close", "ranked.txt", 1, "eio",
     {101, LISTWORKEDRECORDS, LISTWORKEDOUTPUT.size()}},
    {"SortCloseOfOutputFails", SORT, "close", "report.txt", 1, "eio",
     {101, SORTWORKEDCONSOLE, SORTWORKEDOUTPUT.size()}},
    {"SortCloseOfOutputInterrupted", SORT, "close", "report.txt", 1, "eintr", {0}},
    {"ListCloseOfInputFails", LIST, "close", "students.txt", 1, "eio", {0}},
    {"ListLockInterrupted", LIST, "flock", "ranked.txt", 1, "eintr", {0}},
    {"SortLockInterrupted", SORT, "flock", "students.txt", 1, "eintr", {0}},
    {"ListTruncateInterrupted", LIST, "ftruncate", "ranked.txt", 1, "eintr", {0}},
    {"SortOpenStatInterrupted", SORT, "fstat", "report.txt", 1, "eintr", {0}},
    {"ListAnswerReadWouldBlock", LIST, "read", "stdin", 1, "eagain", {0}},
    {"SortConsoleWriteWouldBlock", SORT, "write", "stdout", 1, "eagain", {0}},
    {"ListInputReadFails", LIST, "read", "students.txt", 1, "eio",
     {5, LISTHEAD + LISTASKOUT, 0}},
    {"SortLockHeldElsewhere", SORT, "flock", "report.txt", 1, "eagain",
     {5, SORTDIALOGUE("students.txt", "report.txt"), 0}},
};

void PrintTo(const InjectedCase &c, std::ostream *os) { *os << c.name; }

class InjectedFailures : public testing::TestWithParam<InjectedCase> {};

TEST_P(InjectedFailures, RetriedOrNumbered) {
  const InjectedCase &c = GetParam();
  Options o;
  const std::string log = testsupport::make_temp_dir() + "/calls";
  o.env = Inject(c.call, c.file, c.at, c.kind, log);
  std::string dir;
  const Result r = RunWorked(c.program, o, dir);
  ExpectEnding(c.program, r, dir, c.ending);
  EXPECT_TRUE(Failed(log, c.kind)) << read_file(log);
}

INSTANTIATE_TEST_SUITE_P(Table, InjectedFailures, testing::ValuesIn(INJECTED_CASES),
                         [](const auto &i) { return std::string(i.param.name); });

// A standard input left non-blocking by the parent, read before the
// answers arrive: the read waits for them.
class NonBlockingInput : public testing::TestWithParam<Program> {};

TEST_P(NonBlockingInput, WaitsForTheAnswers) {
  Options o;
  o.stdin_nonblocking = true;
  o.stdin_delay_seconds = 0.3;
  std::string dir;
  const Result r = RunWorked(GetParam(), o, dir);
  ExpectEnding(GetParam(), r, dir, {0});
}

INSTANTIATE_TEST_SUITE_P(Programs, NonBlockingInput, testing::Values(LIST, SORT),
                         [](const auto &i) { return std::string(i.param == LIST ? "List" : "Sort"); });

// ---------------------------------------------------------------------
// A named file that is the standard input or output under its own name or
// another: refused with 5 before anything is truncated.

struct SameFileCase {
  const char *name;
  Program program;
  bool stdin_is_file;   // the standard input is dir/held.txt (else a pipe)
  bool stdout_is_file;  // the standard output is dir/held.txt (else a pipe)
  std::string typed;    // the answers, on the pipe or at the start of held.txt
  std::string console_before;
};

const std::string HELD_RECORDS = "Adams\n20\n3.5\n";

// Besides the cases of the cross-platform table.
const SameFileCase SAME_FILE_CASES[] = {
    // The first answer, empty, reads the records from the standard input,
    // which is the file then named for the output.
    {"ListOutputIsStandardInputByLink", LIST, true, false, "\nlink.txt\n", LISTHEAD + LISTASKOUT},
    {"SortOutputIsStandardInput", SORT, true, false, "\nheld.txt\n",
     SORTDIALOGUE("", "held.txt")},
    {"ListInputIsStandardOutput", LIST, false, true, "held.txt\nranked.txt\n", LISTHEAD},
};

void PrintTo(const SameFileCase &c, std::ostream *os) { *os << c.name; }

class SameFileAsStandardHandle : public testing::TestWithParam<SameFileCase> {};

TEST_P(SameFileAsStandardHandle, RefusedWith5AndKept) {
  const SameFileCase &c = GetParam();
  const std::string dir = testsupport::make_temp_dir();
  const std::string held = dir + "/held.txt";
  const std::string before = c.stdin_is_file ? c.typed + HELD_RECORDS : "";
  testsupport::write_file(held, before);
  ASSERT_EQ(link(held.c_str(), (dir + "/link.txt").c_str()), 0);
  testsupport::write_file(dir + "/students.txt", WorkedOf(c.program).input);
  Options o;
  o.cwd = dir;
  o.timeout_seconds = 20;
  if (c.stdin_is_file) o.stdin_file = held;
  else o.stdin_bytes = c.typed;
  if (c.stdout_is_file) {
    o.out = Stdout::file;
    o.stdout_file = held;
  }
  const Result r = testsupport::run({PathOf(c.program)}, o);
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.exit_code, 5);
  Report rep;
  ASSERT_TRUE(testsupport::split_report(r.out, rep)) << r.out;
  EXPECT_EQ(rep.number, 5);
  EXPECT_EQ(rep.before, c.console_before);
  if (c.stdin_is_file) {
    EXPECT_EQ(read_file(held), before) << "nothing truncated";
  }
}

INSTANTIATE_TEST_SUITE_P(Table, SameFileAsStandardHandle, testing::ValuesIn(SAME_FILE_CASES),
                         [](const auto &i) { return std::string(i.param.name); });

// ---------------------------------------------------------------------
// Fault signals that the parent left blocked: the handler still gets them.

struct BlockedCase {
  const char *kind;  // rtldriver's fault
  int signal;
  int number;
};

void PrintTo(const BlockedCase &c, std::ostream *os) { *os << c.kind; }

class FaultWithSignalBlocked : public testing::TestWithParam<BlockedCase> {};

TEST_P(FaultWithSignalBlocked, EndsWithTheFaultsNumber) {
  const BlockedCase &c = GetParam();
  Options o;
  o.blocked_signals = {c.signal};
  const Result r = testsupport::run({RTLDRIVER_PATH, "fault", c.kind}, o);
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.exit_code, c.number);
  Report rep;
  ASSERT_TRUE(testsupport::split_report(r.out, rep)) << r.out;
  EXPECT_EQ(rep.number, c.number);
}

INSTANTIATE_TEST_SUITE_P(Table, FaultWithSignalBlocked,
                         testing::Values(BlockedCase{"segv", SIGSEGV, 216},
                                         BlockedCase{"bus", SIGBUS, 216},
                                         BlockedCase{"ill", SIGILL, 216},
                                         BlockedCase{"fpe-ovf", SIGFPE, 205},
                                         BlockedCase{"int-div", SIGFPE, 200}),
                         [](const auto &i) {
                           std::string s = i.param.kind;
                           std::erase(s, '-');
                           return s;
                         });

TEST(FaultBlockedInProgram, GpaTooLargeIs205) {
  const std::string dir = testsupport::make_temp_dir();
  testsupport::write_file(dir + "/students.txt", LISTBADSECOND("19", "1E400"));
  Options o;
  o.stdin_bytes = "students.txt\nranked.txt\n";
  o.cwd = dir;
  o.blocked_signals = {SIGFPE, SIGSEGV, SIGBUS, SIGILL};
  const Result r = testsupport::run({GPALIST_PATH}, o);
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.exit_code, 205);
  Report rep;
  ASSERT_TRUE(testsupport::split_report(r.out, rep)) << r.out;
  EXPECT_EQ(rep.before, LISTHEAD + LISTASKOUT + LISTFIRSTBLOCK);
}

}  // namespace
