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

#include "buildlimits.h"
#include "cases/crossplatform.h"
#include "cases/programs.h"
#include "child.h"
#include "processor.h"
#include "report.h"
#include "texts.h"

namespace {

using testsupport::EXISTS;
using testsupport::FINDREPORT;
using testsupport::OPTIONS;
using testsupport::OUTTO;
using testsupport::READFILE;
using testsupport::RESULT;
using testsupport::TEMPDIR;
using testsupport::WHOLEBLOCKS;
using testsupport::WRITEFILE;

// The worked example of each program, as its answers name the files.
struct WORKED {
  std::string INNAME, OUTNAME, INPUT, CONSOLE, OUTPUT;
};

const WORKED &WORKEDOF(PROGRAMID p) {
  static const WORKED list{"students.txt", "ranked.txt", gpalist::WORKEDINPUT,
                           gpalist::WORKEDCONSOLE, gpalist::WORKEDOUTPUT};
  static const WORKED sort{"students.txt", "report.txt", gpasort::WORKEDINPUT,
                           gpasort::WORKEDCONSOLE, gpasort::WORKEDOUTPUT};
  return p == LIST ? list : sort;
}

// The worked example in a fresh directory, answered on the standard input.
RESULT RUNWORKED(PROGRAMID p, OPTIONS o, std::string &dir) {
  const WORKED &w = WORKEDOF(p);
  dir = TEMPDIR();
  WRITEFILE(dir + "/" + w.INNAME, w.INPUT);
  if (o.STDIN.empty() && o.STDINFILE.empty() && !o.STDINCLOSED)
    o.STDIN = w.INNAME + "\n" + w.OUTNAME + "\n";
  o.CWD = dir;
  o.TIMEOUT = 20;
  return testsupport::RUN({PATHOF(p)}, o);
}

// The shim that fails the at-th call of that name on that file, logging
// the calls into log.
std::vector<std::string> INJECT(const char *call, const char *file, int at, const char *kind,
                                const std::string &log) {
  return {std::string("LD_PRELOAD=") + IOFAULT_PATH, std::string("IOFAULT_CALL=") + call,
          std::string("IOFAULT_FILE=") + file, "IOFAULT_AT=" + std::to_string(at),
          std::string("IOFAULT_KIND=") + kind, "IOFAULT_LOG=" + log};
}

// Whether the log shows a call failed in that way: a run that ends as if
// nothing failed proves nothing unless something did.
bool FAILED(const std::string &log, const std::string &kind) {
  return EXISTS(log) && READFILE(log).find(" " + kind + "\n") != std::string::npos;
}

// How a run must end: normally with the worked example's bytes (code 0),
// or with a report of the code, the console before it as given (when set)
// and the output file holding a prefix of the worked example's (size set).
struct ENDING {
  int CODE;
  std::optional<std::string> BEFORE = {};
  std::optional<size_t> OUTSIZE = {};
};

void EXPECTENDING(PROGRAMID p, const RESULT &r, const std::string &dir, const ENDING &e,
                  bool reported = true) {
  const WORKED &w = WORKEDOF(p);
  EXPECT_FALSE(r.TIMEDOUT);
  EXPECT_EQ(r.SIGNAL, 0) << "ended by a signal";
  EXPECT_EQ(r.EXITCODE, e.CODE);
  EXPECT_EQ(r.ERR, "");
  if (e.CODE == 0) {
    EXPECT_EQ(r.OUT, w.CONSOLE);
  } else if (reported) {
    const auto rep = FINDREPORT(r.OUT);
    ASSERT_TRUE(rep) << r.OUT;
    EXPECT_EQ(rep->NUMBER, e.CODE);
    if (e.BEFORE) {
      EXPECT_EQ(rep->BEFORE, *e.BEFORE);
    }
  } else if (e.BEFORE) {
    EXPECT_EQ(r.OUT, *e.BEFORE) << "no report";
  }
  EXPECT_EQ(READFILE(dir + "/" + w.INNAME), w.INPUT) << "input kept";
  const std::string outpath = dir + "/" + w.OUTNAME;
  if (e.CODE == 0) {
    EXPECT_EQ(READFILE(outpath), w.OUTPUT);
  } else if (e.OUTSIZE) {
    EXPECT_EQ(READFILE(outpath), w.OUTPUT.substr(0, *e.OUTSIZE));
  }
}

// ---------------------------------------------------------------------
// Started without a standard handle. A write to a missing standard output
// fails as a write does; without a standard error nothing changes. (A
// missing standard input is a case of the cross-platform table.)

struct HANDLECASE {
  const char *NAME;
  PROGRAMID PROGRAM;
  bool STDOUTCLOSED, STDERRCLOSED;
  ENDING END;
};

const HANDLECASE HANDLECASES[] = {
    {"ListWithoutStandardOutput", LIST, true, false, {101}},
    {"SortWithoutStandardOutput", SORT, true, false, {101}},
    {"ListWithoutStandardError", LIST, false, true, {0}},
    {"SortWithoutStandardError", SORT, false, true, {0}},
};

void PrintTo(const HANDLECASE &c, std::ostream *os) { *os << c.NAME; }

class StandardHandles : public testing::TestWithParam<HANDLECASE> {};

TEST_P(StandardHandles, MissingHandleFailsWithItsNumber) {
  const HANDLECASE &c = GetParam();
  OPTIONS o;
  o.STDERRCLOSED = c.STDERRCLOSED;
  if (c.STDOUTCLOSED) o.OUT = OUTTO::CLOSED;
  std::string dir;
  const RESULT r = RUNWORKED(c.PROGRAM, o, dir);
  // Without a standard output the report has nowhere to go.
  EXPECTENDING(c.PROGRAM, r, dir, c.END, !c.STDOUTCLOSED);
}

INSTANTIATE_TEST_SUITE_P(Table, StandardHandles, testing::ValuesIn(HANDLECASES),
                         [](const auto &i) { return std::string(i.param.NAME); });

// ---------------------------------------------------------------------
// Writes that meet a file-size limit or a full disk. A limit is a failed
// write (101), not a signal. A normal end whose last flush of the console
// fails exits 101 too, with no report, since nothing more can be written.

struct LIMITCASE {
  const char *NAME;
  PROGRAMID PROGRAM;
  OUTTO OUT;
  long LIMIT;     // RLIMIT_FSIZE; 0: none
  bool DISKFULL;  // the console's final flush meets a full disk
  ENDING END;
  bool REPORTED;
};

// All that is written of a console before the final flush when the
// console is a file.
const std::string LISTCONSOLE = gpalist::WORKEDCONSOLE;
const std::string SORTCONSOLE = gpasort::WORKEDCONSOLE;
const size_t LISTSENT = WHOLEBLOCKS(LISTCONSOLE.size());
const size_t SORTSENT = WHOLEBLOCKS(SORTCONSOLE.size());

const LIMITCASE LIMITCASES[] = {
    {"SortOutputFileMeetsLimit", SORT, OUTTO::PIPE, 256, false, {101, std::nullopt, 256}, true},
    {"ListOutputFileMeetsLimit", LIST, OUTTO::PIPE, 64, false,
     {101, gpalist::HEAD + gpalist::WORKEDRECORDS, 64}, true},
    {"ListConsoleFileMeetsLimitAtTheEnd", LIST, OUTTO::DISKFILE,
     static_cast<long>(LISTSENT), false,
     {101, LISTCONSOLE.substr(0, LISTSENT), gpalist::WORKEDOUTPUT.size()}, false},
    {"SortConsoleFileMeetsLimitAtTheEnd", SORT, OUTTO::DISKFILE,
     static_cast<long>(SORTSENT), false,
     {101, SORTCONSOLE.substr(0, SORTSENT), gpasort::WORKEDOUTPUT.size()}, false},
    {"ListDiskFullAtTheLastFlush", LIST, OUTTO::DISKFILE, 0, true,
     {101, LISTCONSOLE.substr(0, LISTSENT), gpalist::WORKEDOUTPUT.size()}, false},
    {"SortDiskFullAtTheLastFlush", SORT, OUTTO::DISKFILE, 0, true,
     {101, SORTCONSOLE.substr(0, SORTSENT), gpasort::WORKEDOUTPUT.size()}, false},
};

void PrintTo(const LIMITCASE &c, std::ostream *os) { *os << c.NAME; }

class WriteLimits : public testing::TestWithParam<LIMITCASE> {};

TEST_P(WriteLimits, FailedWriteIs101) {
  const LIMITCASE &c = GetParam();
  const WORKED &w = WORKEDOF(c.PROGRAM);
  // The output file itself stays under a limit meant for the console.
  if (c.OUT == OUTTO::DISKFILE && c.LIMIT > 0) {
    ASSERT_LT(w.OUTPUT.size(), size_t(c.LIMIT));
  }
  OPTIONS o;
  o.OUT = c.OUT;
  o.FILESIZELIMIT = c.LIMIT;
  o.OUTFILE = TEMPDIR() + "/console.txt";
  const std::string log = TEMPDIR() + "/calls";
  if (c.DISKFULL) {
    const int writes = static_cast<int>(WHOLEBLOCKS(w.CONSOLE.size()) / 256 + 1);
    o.ENV = INJECT("write", "stdout", writes, "enospc", log);
  }
  std::string dir;
  const RESULT r = RUNWORKED(c.PROGRAM, o, dir);
  EXPECTENDING(c.PROGRAM, r, dir, c.END, c.REPORTED);
  if (c.DISKFULL) {
    EXPECT_TRUE(FAILED(log, "enospc"));
  }
}

INSTANTIATE_TEST_SUITE_P(Table, WriteLimits, testing::ValuesIn(LIMITCASES),
                         [](const auto &i) { return std::string(i.param.NAME); });

// ---------------------------------------------------------------------
// Calls that fail once, through the preloaded shim: an interrupted call is
// made again; EAGAIN waits for the descriptor; a failed close of a file
// that was written loses the file and is 101; a failed close of the input
// loses nothing; a failed read is 5.

struct INJECTEDCASE {
  const char *NAME;
  PROGRAMID PROGRAM;
  const char *CALL, *TARGET;  // TARGET: a file name, stdin or stdout
  int AT;
  const char *KIND;
  ENDING END;
};

const INJECTEDCASE INJECTEDCASES[] = {
    {"ListCloseOfOutputFails", LIST, "close", "ranked.txt", 1, "eio",
     {101, gpalist::HEAD + gpalist::WORKEDRECORDS, gpalist::WORKEDOUTPUT.size()}},
    {"SortCloseOfOutputFails", SORT, "close", "report.txt", 1, "eio",
     {101, gpasort::WORKEDCONSOLE, gpasort::WORKEDOUTPUT.size()}},
    {"SortCloseOfOutputInterrupted", SORT, "close", "report.txt", 1, "eintr", {0}},
    {"ListCloseOfInputFails", LIST, "close", "students.txt", 1, "eio", {0}},
    {"ListLockInterrupted", LIST, "flock", "ranked.txt", 1, "eintr", {0}},
    {"SortLockInterrupted", SORT, "flock", "students.txt", 1, "eintr", {0}},
    {"ListTruncateInterrupted", LIST, "ftruncate", "ranked.txt", 1, "eintr", {0}},
    {"SortOpenStatInterrupted", SORT, "fstat", "report.txt", 1, "eintr", {0}},
    {"ListAnswerReadWouldBlock", LIST, "read", "stdin", 1, "eagain", {0}},
    {"SortConsoleWriteWouldBlock", SORT, "write", "stdout", 1, "eagain", {0}},
    {"ListInputReadFails", LIST, "read", "students.txt", 1, "eio", {5, gpalist::HEAD, 0}},
    {"SortLockHeldElsewhere", SORT, "flock", "report.txt", 1, "eagain",
     {5, gpasort::DIALOGUE("students.txt", "report.txt"), 0}},
};

void PrintTo(const INJECTEDCASE &c, std::ostream *os) { *os << c.NAME; }

class InjectedFailures : public testing::TestWithParam<INJECTEDCASE> {};

TEST_P(InjectedFailures, RetriedOrNumbered) {
  const INJECTEDCASE &c = GetParam();
  OPTIONS o;
  const std::string log = TEMPDIR() + "/calls";
  o.ENV = INJECT(c.CALL, c.TARGET, c.AT, c.KIND, log);
  std::string dir;
  const RESULT r = RUNWORKED(c.PROGRAM, o, dir);
  EXPECTENDING(c.PROGRAM, r, dir, c.END);
  EXPECT_TRUE(FAILED(log, c.KIND)) << READFILE(log);
}

INSTANTIATE_TEST_SUITE_P(Table, InjectedFailures, testing::ValuesIn(INJECTEDCASES),
                         [](const auto &i) { return std::string(i.param.NAME); });

// A standard input left non-blocking by the parent, read before the
// answers arrive: the read waits for them.
class NonBlockingInput : public testing::TestWithParam<PROGRAMID> {};

TEST_P(NonBlockingInput, WaitsForTheAnswers) {
  OPTIONS o;
  o.NONBLOCKING = true;
  o.STDINDELAY = 0.3;
  std::string dir;
  const RESULT r = RUNWORKED(GetParam(), o, dir);
  EXPECTENDING(GetParam(), r, dir, {0});
}

INSTANTIATE_TEST_SUITE_P(Programs, NonBlockingInput, testing::Values(LIST, SORT),
                         [](const auto &i) { return std::string(i.param == LIST ? "List" : "Sort"); });

// ---------------------------------------------------------------------
// A named file that is the standard input or output under its own name or
// another: refused with 5 before anything is truncated.

struct SAMEFILECASE {
  const char *NAME;
  PROGRAMID PROGRAM;
  bool INHELD;        // the standard input is dir/held.txt (else a pipe)
  bool OUTHELD;       // the standard output is dir/held.txt (else a pipe)
  std::string TYPED;  // the answers, on the pipe or at the start of held.txt
  std::string BEFORE;
};

const std::string HELDRECORDS = "Adams\n20\n3.5\n";

// Besides the cases of the cross-platform table.
const SAMEFILECASE SAMEFILECASES[] = {
    // The first answer, empty, reads the records from the standard input,
    // which is the file then named for the output.
    {"ListOutputIsStandardInputByLink", LIST, true, false, "\nlink.txt\n", gpalist::HEAD},
    {"SortOutputIsStandardInput", SORT, true, false, "\nheld.txt\n",
     gpasort::DIALOGUE("", "held.txt")},
    {"ListInputIsStandardOutput", LIST, false, true, "held.txt\nranked.txt\n",
     gpalist::BANNER + gpalist::ASKIN},
};

void PrintTo(const SAMEFILECASE &c, std::ostream *os) { *os << c.NAME; }

class SameFileAsStandardHandle : public testing::TestWithParam<SAMEFILECASE> {};

TEST_P(SameFileAsStandardHandle, RefusedWith5AndKept) {
  const SAMEFILECASE &c = GetParam();
  const std::string dir = TEMPDIR();
  const std::string held = dir + "/held.txt";
  const std::string before = c.INHELD ? c.TYPED + HELDRECORDS : "";
  WRITEFILE(held, before);
  ASSERT_EQ(link(held.c_str(), (dir + "/link.txt").c_str()), 0);
  WRITEFILE(dir + "/students.txt", WORKEDOF(c.PROGRAM).INPUT);
  OPTIONS o;
  o.CWD = dir;
  o.TIMEOUT = 20;
  if (c.INHELD) o.STDINFILE = held;
  else o.STDIN = c.TYPED;
  if (c.OUTHELD) {
    o.OUT = OUTTO::DISKFILE;
    o.OUTFILE = held;
  }
  const RESULT r = testsupport::RUN({PATHOF(c.PROGRAM)}, o);
  EXPECT_EQ(r.SIGNAL, 0);
  EXPECT_EQ(r.EXITCODE, 5);
  const auto rep = FINDREPORT(r.OUT);
  ASSERT_TRUE(rep) << r.OUT;
  EXPECT_EQ(rep->NUMBER, 5);
  EXPECT_EQ(rep->BEFORE, c.BEFORE);
  if (c.INHELD) {
    EXPECT_EQ(READFILE(held), before) << "nothing truncated";
  }
}

INSTANTIATE_TEST_SUITE_P(Table, SameFileAsStandardHandle, testing::ValuesIn(SAMEFILECASES),
                         [](const auto &i) { return std::string(i.param.NAME); });

// ---------------------------------------------------------------------
// Fault signals that the parent left blocked: the handler still gets them.

struct BLOCKEDCASE {
  const char *KIND;  // rtldriver's fault
  int SIGNAL;
  int NUMBER;
};

void PrintTo(const BLOCKEDCASE &c, std::ostream *os) { *os << c.KIND; }

class FaultWithSignalBlocked : public testing::TestWithParam<BLOCKEDCASE> {};

TEST_P(FaultWithSignalBlocked, EndsWithTheFaultsNumber) {
  GPA_SKIPWHEN(SANITIZERFAULTS);
  GPA_SKIPWHEN(EMULATORSIGNALMASK);
  const BLOCKEDCASE &c = GetParam();
  OPTIONS o;
  o.BLOCKEDSIGNALS = {c.SIGNAL};
  const RESULT r = testsupport::RUN({RTLDRIVER_PATH, "fault", c.KIND}, o);
  EXPECT_EQ(r.SIGNAL, 0);
  EXPECT_EQ(r.EXITCODE, c.NUMBER);
  const auto rep = FINDREPORT(r.OUT);
  ASSERT_TRUE(rep) << r.OUT;
  EXPECT_EQ(rep->NUMBER, c.NUMBER);
}

std::vector<BLOCKEDCASE> BLOCKEDCASES() {
  std::vector<BLOCKEDCASE> cases = {{"segv", SIGSEGV, 216},
                                    {"bus", SIGBUS, 216},
                                    {"ill", SIGILL, 216},
                                    {"fpe-ovf", SIGFPE, 205}};
  if (processor::DIVISIONTRAPS) cases.push_back({"int-div", SIGFPE, 200});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Table, FaultWithSignalBlocked, testing::ValuesIn(BLOCKEDCASES()),
                         [](const auto &i) {
                           std::string s = i.param.KIND;
                           std::erase(s, '-');
                           return s;
                         });

TEST(FaultBlockedInProgram, GpaTooLargeIs205) {
  GPA_SKIPWHEN(SANITIZERFAULTS);
  GPA_SKIPWHEN(EMULATORSIGNALMASK);
  const std::string dir = TEMPDIR();
  WRITEFILE(dir + "/students.txt", crossplatform::LISTBADSECOND("19", "1E400"));
  OPTIONS o;
  o.STDIN = crossplatform::LISTTYPED;
  o.CWD = dir;
  o.BLOCKEDSIGNALS = {SIGFPE, SIGSEGV, SIGBUS, SIGILL};
  const RESULT r = testsupport::RUN({GPALIST_PATH}, o);
  EXPECT_EQ(r.SIGNAL, 0);
  EXPECT_EQ(r.EXITCODE, 205);
  EXPECT_EQ(testsupport::REPORTDIFFERS(r.OUT, crossplatform::LISTFIRST, 205, 1), "");
}

}  // namespace
