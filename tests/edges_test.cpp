// The edges of the world that a console program meets: a standard handle
// it was started without, a file-size limit, a disk that fills at the last
// block, a standard input left non-blocking, interrupted or failing calls,
// signals its parent left blocked, fault signals sent by another process,
// and a named file that is also its standard input or output, or its own
// pipe. Each ends with the number its failure has, or normally with every
// byte, and never by a signal (unless one was sent) or as a false success.
//
// Most runs here start the programs with RUN (support/child.h), not the
// end-to-end runner (support/runcase.h): its cases cannot say what they
// need, a fault shim preloaded with the call to fail, limits, a closed
// standard error, blocked signals, a late non-blocking input, a second
// name for a file, a terminal or socket as the standard output, a signal
// sent at the prompt. The table that needs none of these (OwnPipe) is the
// runner's.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "buildlimits.h"
#include "cases/crossplatform.h"
#include "cases/programs.h"
#include "child.h"
#include "fieldio/detail/errors/errors.h"
#include "fieldio/detail/processor/processor.h"
#include "report.h"
#include "runcase.h"
#include "texts.h"
#include "wasm.h"

using namespace fieldio;

namespace {

using testsupport::EXISTS;
using testsupport::FINDREPORT;
using testsupport::OPTIONS;
using testsupport::OUTTO;
using testsupport::PLATFORM;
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

// A fresh directory that holds the worked example's input.
std::string WORKEDDIR(PROGRAMID p) {
  const WORKED &w = WORKEDOF(p);
  const std::string dir = TEMPDIR();
  WRITEFILE(dir + "/" + w.INNAME, w.INPUT);
  return dir;
}

// The program run in dir, answered on the standard input as for the
// worked example unless o gives it another: the Linux build's, or the
// WebAssembly module under node.
RESULT RUNIN(PROGRAMID p, const std::string &dir, OPTIONS o, PLATFORM platform = PLATFORM::NATIVE) {
  const WORKED &w = WORKEDOF(p);
  if (o.STDIN.empty() && o.STDINFILE.empty() && !o.STDINCLOSED && o.STDINFD < 0)
    o.STDIN = w.INNAME + "\n" + w.OUTNAME + "\n";
  o.CWD = dir;
  o.TIMEOUT = 20;
  if (platform == PLATFORM::WASM)
    return testsupport::RUN(testsupport::WASMRUN(testsupport::WASMPROGRAM(NAMEOF(p))), o);
  return testsupport::RUN({PATHOF(p)}, o);
}

// The worked example in a fresh directory.
RESULT RUNWORKED(PROGRAMID p, const OPTIONS &o, std::string &dir,
                 PLATFORM platform = PLATFORM::NATIVE) {
  dir = WORKEDDIR(p);
  return RUNIN(p, dir, o, platform);
}

// A run on the WebAssembly build is skipped when none is named.
#define SKIPWITHOUTBUILD(platform)                                      \
  if ((platform) == PLATFORM::WASM && testsupport::WASMBUILD().empty()) \
  GTEST_SKIP() << "no WebAssembly build named (GPA_WASM_BIN_DIR)"

// A table whose rows RUNROW(row, platform) runs on the Linux programs
// (PREFIX/SUITE.TEST/<row>) and on the WebAssembly modules under node
// (Wasm/WasmSUITE.TEST/<row>), where the host's injection (web/iofault.js)
// fails the calls that the shim fails natively.
#define ONBOTH(PREFIX, SUITE, TEST, ROWS, NAMER, RUNROW)                               \
  using SUITE##ROW = std::decay_t<decltype(*std::begin(ROWS))>;                        \
  class SUITE : public testing::TestWithParam<SUITE##ROW> {};                          \
  TEST_P(SUITE, TEST) { RUNROW(GetParam(), PLATFORM::NATIVE); }                        \
  INSTANTIATE_TEST_SUITE_P(PREFIX, SUITE, testing::ValuesIn(ROWS), NAMER<SUITE##ROW>); \
  class Wasm##SUITE : public testing::TestWithParam<SUITE##ROW> {};                    \
  TEST_P(Wasm##SUITE, TEST) { RUNROW(GetParam(), PLATFORM::WASM); }                    \
  INSTANTIATE_TEST_SUITE_P(Wasm, Wasm##SUITE, testing::ValuesIn(ROWS), NAMER<SUITE##ROW>)

// A table's test is named by its row's NAME; a test of each program by
// the program.
template <class ROW>
std::string ROWNAME(const testing::TestParamInfo<ROW> &i) {
  return i.param.NAME;
}
std::string PROGRAMNAME(const testing::TestParamInfo<PROGRAMID> &i) {
  return i.param == LIST ? "List" : "Sort";
}
// The same, for a table of programs run on both platforms (ONBOTH).
template <class ROW>
std::string PROGRAMROW(const testing::TestParamInfo<ROW> &i) {
  return PROGRAMNAME(i);
}

// The shim that fails the at-th call of that name on that file, logging
// the calls into log; on the WebAssembly build the same variables ask the
// host for it (the shim cannot reach a module).
std::vector<std::string> INJECT(const char *call, const char *file, int at, const char *kind,
                                const std::string &log, PLATFORM platform = PLATFORM::NATIVE) {
  std::vector<std::string> env = {std::string("IOFAULT_CALL=") + call,
                                  std::string("IOFAULT_FILE=") + file,
                                  "IOFAULT_AT=" + std::to_string(at),
                                  std::string("IOFAULT_KIND=") + kind, "IOFAULT_LOG=" + log};
  if (platform == PLATFORM::NATIVE) env.push_back(std::string("LD_PRELOAD=") + IOFAULT_PATH);
  return env;
}

// WASI has no file locks, so no call that the shim's flock stands for.
#define SKIPLOCKSONWASM(platform, call)                             \
  if ((platform) == PLATFORM::WASM && std::string(call) == "flock") \
  GTEST_SKIP() << testsupport::WASINOLOCKS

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
    {"ListWithoutStandardOutput", LIST, true, false, {DISKWRITEERROR}},
    {"SortWithoutStandardOutput", SORT, true, false, {DISKWRITEERROR}},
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
                         ROWNAME<HANDLECASE>);

// Without a standard error and with no descriptor left to fill it (a limit
// of 3 open files), the input file takes number 2: it is a file like any
// other, not the standard error, and the output's open finds no number
// left.
class NoDescriptorForStandardError : public testing::TestWithParam<PROGRAMID> {};

TEST_P(NoDescriptorForStandardError, InputTakesItsNumberAndOutputIs4) {
  GPA_SKIPWHEN(STARTUPDESCRIPTORS);
  const PROGRAMID p = GetParam();
  const WORKED &w = WORKEDOF(p);
  OPTIONS o;
  o.STDERRCLOSED = true;
  o.OPENFILESLIMIT = 3;
  std::string dir;
  const RESULT r = RUNWORKED(p, o, dir);
  const std::string before = p == LIST ? gpalist::HEAD : gpasort::DIALOGUE(w.INNAME, w.OUTNAME);
  EXPECTENDING(p, r, dir, {TOOMANYOPENFILES, before});
  EXPECT_FALSE(EXISTS(dir + "/" + w.OUTNAME));
}

INSTANTIATE_TEST_SUITE_P(Programs, NoDescriptorForStandardError, testing::Values(LIST, SORT),
                         PROGRAMNAME);

// The same without a standard input: a named file takes number 0, the only
// one left (else its open would end with 4), and the record of what the
// program holds must forget exactly that file when it is closed, so that
// it opens again.
TEST(NoDescriptorForStandardInput, FileAtNumber0IsForgottenWhenClosed) {
  GPA_SKIPWHEN(STARTUPDESCRIPTORS);
  const std::string dir = TEMPDIR();
  WRITEFILE(dir + "/f.txt", "x\n");
  const RESULT r = testsupport::RUN({RTLDRIVER_PATH, "assign", "a", "f.txt", "reset", "a", "res",
                                     "close", "a", "reset", "a", "res"},
                                    {.CWD = dir, .STDINCLOSED = true, .OPENFILESLIMIT = 3});
  EXPECT_EQ(r.SIGNAL, 0);
  EXPECT_EQ(r.EXITCODE, 0);
  EXPECT_EQ(r.ERR, "res=0\nres=0\n");
}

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
    {"SortOutputFileMeetsLimit",
     SORT,
     OUTTO::PIPE,
     256,
     false,
     {DISKWRITEERROR, std::nullopt, 256},
     true},
    // A limit inside a block: the write takes what fits, and those bytes
    // stay.
    {"SortOutputFileMeetsLimitInABlock",
     SORT,
     OUTTO::PIPE,
     300,
     false,
     {DISKWRITEERROR, std::nullopt, 300},
     true},
    {"ListOutputFileMeetsLimit",
     LIST,
     OUTTO::PIPE,
     64,
     false,
     {DISKWRITEERROR, gpalist::HEAD + gpalist::WORKEDRECORDS, 64},
     true},
    {"ListConsoleFileMeetsLimitAtTheEnd",
     LIST,
     OUTTO::DISKFILE,
     static_cast<long>(LISTSENT),
     false,
     {DISKWRITEERROR, LISTCONSOLE.substr(0, LISTSENT), gpalist::WORKEDOUTPUT.size()},
     false},
    {"SortConsoleFileMeetsLimitAtTheEnd",
     SORT,
     OUTTO::DISKFILE,
     static_cast<long>(SORTSENT),
     false,
     {DISKWRITEERROR, SORTCONSOLE.substr(0, SORTSENT), gpasort::WORKEDOUTPUT.size()},
     false},
    {"ListDiskFullAtTheLastFlush",
     LIST,
     OUTTO::DISKFILE,
     0,
     true,
     {DISKWRITEERROR, LISTCONSOLE.substr(0, LISTSENT), gpalist::WORKEDOUTPUT.size()},
     false},
    {"SortDiskFullAtTheLastFlush",
     SORT,
     OUTTO::DISKFILE,
     0,
     true,
     {DISKWRITEERROR, SORTCONSOLE.substr(0, SORTSENT), gpasort::WORKEDOUTPUT.size()},
     false},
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

INSTANTIATE_TEST_SUITE_P(Table, WriteLimits, testing::ValuesIn(LIMITCASES), ROWNAME<LIMITCASE>);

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
    {"ListCloseOfOutputFails",
     LIST,
     "close",
     "ranked.txt",
     1,
     "eio",
     {DISKWRITEERROR, gpalist::HEAD + gpalist::WORKEDRECORDS, gpalist::WORKEDOUTPUT.size()}},
    {"SortCloseOfOutputFails",
     SORT,
     "close",
     "report.txt",
     1,
     "eio",
     {DISKWRITEERROR, gpasort::WORKEDCONSOLE, gpasort::WORKEDOUTPUT.size()}},
    {"SortCloseOfOutputInterrupted", SORT, "close", "report.txt", 1, "eintr", {0}},
    {"ListCloseOfInputFails", LIST, "close", "students.txt", 1, "eio", {0}},
    {"ListLockInterrupted", LIST, "flock", "ranked.txt", 1, "eintr", {0}},
    {"SortLockInterrupted", SORT, "flock", "students.txt", 1, "eintr", {0}},
    {"ListTruncateInterrupted", LIST, "ftruncate", "ranked.txt", 1, "eintr", {0}},
    {"SortOpenStatInterrupted", SORT, "fstat", "report.txt", 1, "eintr", {0}},
    {"ListAnswerReadWouldBlock", LIST, "read", "stdin", 1, "eagain", {0}},
    {"SortConsoleWriteWouldBlock", SORT, "write", "stdout", 1, "eagain", {0}},
    {"ListInputReadFails",
     LIST,
     "read",
     "students.txt",
     1,
     "eio",
     {ACCESSDENIED, gpalist::HEAD, 0}},
    // No room left to create the output file (no inode left, say): the
    // system's own number, which is Linux's on every platform that has
    // none of its own.
    {"ListOutputOpenFindsNoRoom", LIST, "open", "ranked.txt", 1, "enospc", {ENOSPC, gpalist::HEAD}},
    // The file that open created is gone again (RefusedCreate).
    {"SortLockHeldElsewhere",
     SORT,
     "flock",
     "report.txt",
     1,
     "eagain",
     {ACCESSDENIED, gpasort::DIALOGUE("students.txt", "report.txt")}},
};

void PrintTo(const INJECTEDCASE &c, std::ostream *os) { *os << c.NAME; }

void INJECTEDRUN(const INJECTEDCASE &c, PLATFORM platform) {
  SKIPWITHOUTBUILD(platform);
  SKIPLOCKSONWASM(platform, c.CALL);
  OPTIONS o;
  const std::string log = TEMPDIR() + "/calls";
  o.ENV = INJECT(c.CALL, c.TARGET, c.AT, c.KIND, log, platform);
  std::string dir;
  const RESULT r = RUNWORKED(c.PROGRAM, o, dir, platform);
  EXPECTENDING(c.PROGRAM, r, dir, c.END);
  EXPECT_TRUE(FAILED(log, c.KIND)) << READFILE(log);
}

ONBOTH(Table, InjectedFailures, RetriedOrNumbered, INJECTEDCASES, ROWNAME, INJECTEDRUN);

// The release of the console at a normal end fails (a network file system
// writes it back then): 101 with no report, the console written in full.
struct CONSOLERELEASECASE {
  const char *NAME;
  PROGRAMID PROGRAM;
  OUTTO OUT;
};

const CONSOLERELEASECASE CONSOLERELEASECASES[] = {
    {"ListConsoleFile", LIST, OUTTO::DISKFILE},
    {"ListConsolePipe", LIST, OUTTO::PIPE},
    {"SortConsoleFile", SORT, OUTTO::DISKFILE},
    {"SortConsolePipe", SORT, OUTTO::PIPE},
};

void PrintTo(const CONSOLERELEASECASE &c, std::ostream *os) { *os << c.NAME; }

class ConsoleReleaseFails : public testing::TestWithParam<CONSOLERELEASECASE> {};

TEST_P(ConsoleReleaseFails, Is101WithoutReport) {
  const CONSOLERELEASECASE &c = GetParam();
  OPTIONS o;
  o.OUT = c.OUT;
  const std::string log = TEMPDIR() + "/calls";
  o.ENV = INJECT("close", "stdout", 1, "eio", log);
  std::string dir;
  const RESULT r = RUNWORKED(c.PROGRAM, o, dir);
  const WORKED &w = WORKEDOF(c.PROGRAM);
  EXPECTENDING(c.PROGRAM, r, dir, {DISKWRITEERROR, w.CONSOLE, w.OUTPUT.size()}, false);
  EXPECT_TRUE(FAILED(log, "eio")) << READFILE(log);
}

INSTANTIATE_TEST_SUITE_P(Table, ConsoleReleaseFails, testing::ValuesIn(CONSOLERELEASECASES),
                         ROWNAME<CONSOLERELEASECASE>);

// An open for writing refused after it has created the file, at its
// status, lock or truncation: the new file goes again, so the directory
// is as it was. A file that was there before stays, with its bytes. An
// output name that is a symbolic link to a missing file creates the file
// at the link's target: that file goes, and the link stays.
struct REFUSEDCREATECASE {
  const char *NAME;
  PROGRAMID PROGRAM;
  const char *CALL, *KIND;
  bool EXISTED;           // the output file was there before the run
  bool DANGLING = false;  // the output name is a link to the missing target.txt
};

const REFUSEDCREATECASE REFUSEDCREATECASES[] = {
    {"ListLockRefused", LIST, "flock", "eagain", false},
    {"SortLockRefused", SORT, "flock", "eagain", false},
    {"ListTruncateFails", LIST, "ftruncate", "eio", false},
    {"SortStatusFails", SORT, "fstat", "eio", false},
    {"SortLockRefusedOfExisting", SORT, "flock", "eagain", true},
    {"ListTruncateFailsOfExisting", LIST, "ftruncate", "eio", true},
    {"ListLockRefusedThroughLink", LIST, "flock", "eagain", false, true},
    {"SortTruncateFailsThroughLink", SORT, "ftruncate", "eio", false, true},
    {"ListStatusFailsThroughLink", LIST, "fstat", "eio", false, true},
};

void PrintTo(const REFUSEDCREATECASE &c, std::ostream *os) { *os << c.NAME; }

void REFUSEDCREATERUN(const REFUSEDCREATECASE &c, PLATFORM platform) {
  SKIPWITHOUTBUILD(platform);
  SKIPLOCKSONWASM(platform, c.CALL);
  const WORKED &w = WORKEDOF(c.PROGRAM);
  const std::string dir = WORKEDDIR(c.PROGRAM);
  const std::string out = dir + "/" + w.OUTNAME;
  const std::string old = "kept\n";
  if (c.EXISTED) WRITEFILE(out, old);
  if (c.DANGLING) {
    ASSERT_EQ(symlink("target.txt", out.c_str()), 0);
  }
  OPTIONS o;
  const std::string log = TEMPDIR() + "/calls";
  // A module follows the link itself and opens its target by that name.
  const std::string file = c.DANGLING && platform == PLATFORM::WASM ? "target.txt" : w.OUTNAME;
  o.ENV = INJECT(c.CALL, file.c_str(), 1, c.KIND, log, platform);
  const RESULT r = RUNIN(c.PROGRAM, dir, o, platform);
  EXPECTENDING(c.PROGRAM, r, dir, {ACCESSDENIED});
  if (c.EXISTED) {
    ASSERT_TRUE(EXISTS(out));
    EXPECT_EQ(READFILE(out), old);
  } else {
    EXPECT_FALSE(EXISTS(out)) << "the file this open created is left behind";
  }
  if (c.DANGLING) {
    EXPECT_FALSE(EXISTS(dir + "/target.txt")) << "the file created at the link's target is left";
    char target[64] = {};
    EXPECT_EQ(readlink(out.c_str(), target, sizeof target - 1), 10) << "the link is gone";
    EXPECT_STREQ(target, "target.txt");
  }
  EXPECT_TRUE(FAILED(log, c.KIND)) << READFILE(log);
}

ONBOTH(Table, RefusedCreate, LeavesTheDirectoryAsItWas, REFUSEDCREATECASES, ROWNAME,
       REFUSEDCREATERUN);

// The input named again for the output while a look at that name fails:
// each look in turn, the input's and the output's, until a run makes no
// look that fails. The output's open then finds the file held once it has
// it open: refused with 5, and the input, which that open did not create,
// stays. WASI walks each name before its open (a look of each); Linux
// opens a name before it looks at anything, so there its one run fails no
// look.
void LOOKFAILSRUN(PROGRAMID p, PLATFORM platform) {
  SKIPWITHOUTBUILD(platform);
  const WORKED &w = WORKEDOF(p);
  int failed = 0;
  for (int at = 1;; ++at) {
    OPTIONS o;
    o.STDIN = w.INNAME + "\n" + w.INNAME + "\n";
    const std::string log = TEMPDIR() + "/calls";
    o.ENV = INJECT("stat", w.INNAME.c_str(), at, "eio", log, platform);
    std::string dir;
    const RESULT r = RUNWORKED(p, o, dir, platform);
    SCOPED_TRACE("look " + std::to_string(at) + " to fail");
    EXPECTENDING(p, r, dir, {ACCESSDENIED});
    if (!FAILED(log, "eio")) break;
    ++failed;
  }
  if (platform == PLATFORM::WASM) {
    EXPECT_GE(failed, 2) << "a look of each open";
  }
}

const PROGRAMID BOTHPROGRAMS[] = {LIST, SORT};

ONBOTH(Programs, SameNameLookFails, InputKeptAnd5, BOTHPROGRAMS, PROGRAMROW, LOOKFAILSRUN);

// A read of the roster that fails where a number starts or in its middle
// ends with the device's own number, 5, not with the 106 of the number
// cut short: the first failure names the cause.
struct NUMBERREADCASE {
  const char *NAME;
  std::string INPUT;  // the second read, from byte 256 on, fails
};

const NUMBERREADCASE NUMBERREADCASES[] = {
    // The surname line fills the first read: the age starts the second.
    {"BeforeTheAge", std::string(255, 'A') + "\n20\n3.5\n"},
    // The first read ends in "3." of the GPA.
    {"InsideTheGpa", std::string(250, 'A') + "\n20\n3.5\n"},
};

void PrintTo(const NUMBERREADCASE &c, std::ostream *os) { *os << c.NAME; }

class ReadFailsAtANumber : public testing::TestWithParam<NUMBERREADCASE> {};

TEST_P(ReadFailsAtANumber, KeepsTheDevicesNumber) {
  const NUMBERREADCASE &c = GetParam();
  const std::string dir = TEMPDIR();
  WRITEFILE(dir + "/students.txt", c.INPUT);
  OPTIONS o;
  const std::string log = TEMPDIR() + "/calls";
  o.ENV = INJECT("read", "students.txt", 2, "eio", log);
  const RESULT r = RUNIN(LIST, dir, o);
  EXPECT_EQ(r.SIGNAL, 0);
  EXPECT_EQ(r.EXITCODE, ACCESSDENIED);
  EXPECT_EQ(testsupport::REPORTDIFFERS(r.OUT, gpalist::HEAD, ACCESSDENIED, 1), "");
  EXPECT_TRUE(FAILED(log, "eio")) << READFILE(log);
}

INSTANTIATE_TEST_SUITE_P(Table, ReadFailsAtANumber, testing::ValuesIn(NUMBERREADCASES),
                         ROWNAME<NUMBERREADCASE>);

// A standard input left non-blocking by the parent, read before the
// answers arrive: the read waits for them.
void NONBLOCKINGINPUTRUN(PROGRAMID p, PLATFORM platform) {
  SKIPWITHOUTBUILD(platform);
  OPTIONS o;
  o.NONBLOCKING = true;
  // Past the first read: node takes most of a second to start a module.
  o.STDINDELAY = platform == PLATFORM::WASM ? 2 : 0.3;
  std::string dir;
  const RESULT r = RUNWORKED(p, o, dir, platform);
  EXPECTENDING(p, r, dir, {0});
}

ONBOTH(Programs, NonBlockingInput, WaitsForTheAnswers, BOTHPROGRAMS, PROGRAMROW,
       NONBLOCKINGINPUTRUN);

// A standard output left non-blocking by the parent, whose reader is slow
// to start: with more than a pipe holds to write, each write waits for
// room, and the run ends as one with a blocking output, byte for byte.
void NONBLOCKINGOUTPUTRUN(PROGRAMID p, PLATFORM platform) {
  SKIPWITHOUTBUILD(platform);
  const WORKED &w = WORKEDOF(p);
  std::string roster;
  for (int i = 0; i < 30; ++i) roster += w.INPUT;
  const std::string dir = TEMPDIR(), plain = TEMPDIR();
  WRITEFILE(dir + "/" + w.INNAME, roster);
  WRITEFILE(plain + "/" + w.INNAME, roster);
  const RESULT blocking = RUNIN(p, plain, {}, platform);
  ASSERT_EQ(blocking.EXITCODE, 0);
  ASSERT_GT(blocking.OUT.size(), size_t{1} << 17) << "more than a pipe holds";
  OPTIONS o;
  o.OUTNONBLOCKING = true;
  o.OUTDELAY = 1;
  const RESULT r = RUNIN(p, dir, o, platform);
  EXPECT_FALSE(r.TIMEDOUT);
  EXPECT_EQ(r.EXITCODE, 0);
  EXPECT_EQ(r.ERR, "");
  EXPECT_EQ(r.OUT, blocking.OUT);
  EXPECT_EQ(READFILE(dir + "/" + w.OUTNAME), READFILE(plain + "/" + w.OUTNAME));
}

ONBOTH(Programs, NonBlockingOutput, WaitsForTheReader, BOTHPROGRAMS, PROGRAMROW,
       NONBLOCKINGOUTPUTRUN);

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
  const std::string dir = WORKEDDIR(c.PROGRAM);
  const std::string held = dir + "/held.txt";
  const std::string before = c.INHELD ? c.TYPED + HELDRECORDS : "";
  WRITEFILE(held, before);
  ASSERT_EQ(link(held.c_str(), (dir + "/link.txt").c_str()), 0);
  OPTIONS o;
  if (c.INHELD) o.STDINFILE = held;
  else o.STDIN = c.TYPED;
  if (c.OUTHELD) {
    o.OUT = OUTTO::DISKFILE;
    o.OUTFILE = held;
  }
  const RESULT r = RUNIN(c.PROGRAM, dir, o);
  EXPECTENDING(c.PROGRAM, r, dir, {ACCESSDENIED, c.BEFORE});
  if (c.INHELD) {
    EXPECT_EQ(READFILE(held), before) << "nothing truncated";
  }
}

INSTANTIATE_TEST_SUITE_P(Table, SameFileAsStandardHandle, testing::ValuesIn(SAMEFILECASES),
                         ROWNAME<SAMEFILECASE>);

// A named file that is the pipe behind a standard handle: refused with 5
// before anything is read or written, where it would hang the program
// (writing into its own input) or feed it its own console. The standard
// output and error are pipes here.
struct OWNPIPECASE {
  const char *NAME;
  PROGRAMID PROGRAM;
  std::string TYPED;
  std::string BEFORE;
};

const OWNPIPECASE OWNPIPECASES[] = {
    {"SortOutputIsStandardInput", SORT, "students.txt\n/dev/stdin\n",
     gpasort::DIALOGUE("students.txt", "/dev/stdin")},
    {"SortInputIsStandardOutput", SORT, "/dev/stdout\nreport.txt\n",
     gpasort::DIALOGUE("/dev/stdout", "report.txt")},
    {"ListInputIsStandardOutput", LIST, "/dev/stdout\nranked.txt\n",
     gpalist::BANNER + gpalist::ASKIN},
    {"ListInputIsStandardError", LIST, "/dev/stderr\nranked.txt\n",
     gpalist::BANNER + gpalist::ASKIN},
    {"ListOutputIsStandardError", LIST, "students.txt\n/dev/stderr\n", gpalist::HEAD},
};

cases::CASE OWNPIPERUN(const OWNPIPECASE &c) {
  // A roster large enough to fill a pipe written back into itself.
  std::string roster;
  for (int i = 0; i < 2000; ++i) roster += c.PROGRAM == LIST ? HELDRECORDS : gpasort::WORKEDINPUT;
  return {.NAME = c.NAME,
          .PROGRAM = NAMEOF(c.PROGRAM),
          .BEFORE = {{"students.txt", roster}},
          .TYPED = c.TYPED,
          .CONSOLE = c.BEFORE,
          .ERROR = ACCESSDENIED,
          .AFTER = {{"students.txt", roster}}};
}

class OwnPipe : public testing::TestWithParam<cases::CASE> {};

TEST_P(OwnPipe, RefusedWith5) { testsupport::RUNCASE(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Table, OwnPipe, testing::ValuesIn(cases::BUILT(OWNPIPECASES, OWNPIPERUN)),
                         testsupport::CASENAME);

// The same through a FIFO of the directory that is the standard input,
// named for the output: the program would write its listings into its
// own input.
TEST(OwnFifo, NamedForTheOutputIsRefusedWith5) {
  const std::string dir = WORKEDDIR(SORT);
  ASSERT_EQ(mkfifo((dir + "/fifo").c_str(), 0600), 0);
  // Held open for reading and writing, the FIFO takes the answers without
  // a reader waiting.
  const int fifo = open((dir + "/fifo").c_str(), O_RDWR);
  ASSERT_GE(fifo, 0);
  const std::string typed = "students.txt\nfifo\n";
  ASSERT_EQ(write(fifo, typed.data(), typed.size()), ssize_t(typed.size()));
  const RESULT r = RUNIN(SORT, dir, {.STDINFD = fifo});
  EXPECT_FALSE(r.TIMEDOUT);
  EXPECT_EQ(r.EXITCODE, ACCESSDENIED);
  EXPECT_EQ(
      testsupport::REPORTDIFFERS(r.OUT, gpasort::DIALOGUE("students.txt", "fifo"), ACCESSDENIED, 1),
      "");
}

// ---------------------------------------------------------------------
// Programs started on descriptors of the test's own: a terminal to watch
// for the prompt, a socket.

// Reads fd until its text holds until (or, with until empty, to its end),
// for at most 20 seconds.
std::string READUNTIL(int fd, const std::string &until) {
  std::string got;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    if (!until.empty() && got.find(until) != std::string::npos) break;
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    char buf[4096];
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) break;
    got.append(buf, static_cast<size_t>(n));
  }
  return got;
}

// A fault signal sent by another process while the program waits at a
// prompt is no fault of the program's: it takes its default action, with
// no report. (A real fault keeps its report: FaultWithSignalBlocked and
// the fault tests.)
struct SENTCASE {
  const char *NAME;
  int SIGNAL;
  int HOW;  // 0 kill, 1 sigqueue, 2 tgkill
};

const SENTCASE SENTCASES[] = {
    {"KillSegv", SIGSEGV, 0}, {"KillBus", SIGBUS, 0},    {"KillIll", SIGILL, 0},
    {"KillFpe", SIGFPE, 0},   {"QueueSegv", SIGSEGV, 1}, {"TgkillFpe", SIGFPE, 2},
};

void PrintTo(const SENTCASE &c, std::ostream *os) { *os << c.NAME; }

class SentFaultSignal : public testing::TestWithParam<SENTCASE> {};

TEST_P(SentFaultSignal, TakesItsDefaultAction) {
  GPA_SKIPWHEN(SANITIZERFAULTS);
  const SENTCASE &c = GetParam();
  // A terminal, so that the prompt shows (termios.h would clash with the
  // name ECHO of the tests' texts, so not openpty).
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  int answers[2];
  ASSERT_EQ(pipe(answers), 0);
  OPTIONS o{.CWD = TEMPDIR(),
            .OUT = OUTTO::GIVEN,
            .TIMEOUT = 20,
            .STDINFD = answers[0],
            .OUTFD = open(ptsname(master), O_RDWR | O_NOCTTY)};
  ASSERT_GE(o.OUTFD, 0);
  // Sent once the prompt shows, while RUN waits for the program.
  std::string shown;
  std::thread sender;
  o.STARTED = [&](pid_t pid) {
    sender = std::thread([&c, &shown, master, pid] {
      shown = READUNTIL(master, gpasort::ASKIN);
      if (c.HOW == 0) kill(pid, c.SIGNAL);
      if (c.HOW == 1) sigqueue(pid, c.SIGNAL, sigval{});
      // Single-threaded: the thread is the process.
      if (c.HOW == 2) syscall(SYS_tgkill, pid, pid, c.SIGNAL);
    });
  };
  const RESULT r = testsupport::RUN({GPASORT_PATH}, o);
  sender.join();
  const std::string after = READUNTIL(master, "");
  close(answers[1]);
  close(master);
  EXPECT_NE(shown.find(gpasort::ASKIN), std::string::npos) << shown;
  ASSERT_FALSE(r.TIMEDOUT) << "did not end";
  EXPECT_EQ(r.SIGNAL, c.SIGNAL) << "exit " << r.EXITCODE;
  EXPECT_EQ(after.find("Runtime error"), std::string::npos) << after;
}

INSTANTIATE_TEST_SUITE_P(Table, SentFaultSignal, testing::ValuesIn(SENTCASES), ROWNAME<SENTCASE>);

// A socket is not opened by name: a named socket that is not there to
// open is 2, as for a missing file (not 6, which means no standard
// input); the socket behind the standard output is held, 5.
TEST(Sockets, NamedSocketIs2) {
  const std::string dir = WORKEDDIR(SORT);
  const int s = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(s, 0);
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  const std::string path = dir + "/sock";
  ASSERT_LT(path.size(), sizeof a.sun_path);
  std::memcpy(a.sun_path, path.c_str(), path.size() + 1);
  ASSERT_EQ(bind(s, reinterpret_cast<const sockaddr *>(&a), sizeof a), 0);
  for (const std::string typed : {"students.txt\nsock\n", "sock\nreport.txt\n"}) {
    SCOPED_TRACE(typed);
    EXPECTENDING(SORT, RUNIN(SORT, dir, {.STDIN = typed}), dir, {FILENOTFOUND});
  }
  close(s);
}

TEST(Sockets, StandardOutputSocketNamedIs5) {
  const std::string dir = WORKEDDIR(SORT);
  int console[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, console), 0);
  const RESULT r = RUNIN(
      SORT, dir, {.STDIN = "/dev/stdout\nreport.txt\n", .OUT = OUTTO::GIVEN, .OUTFD = console[1]});
  const std::string out = READUNTIL(console[0], "");
  close(console[0]);
  EXPECT_FALSE(r.TIMEDOUT);
  EXPECT_EQ(r.SIGNAL, 0);
  EXPECT_EQ(r.EXITCODE, ACCESSDENIED);
  EXPECT_EQ(r.ERR, "");
  EXPECT_EQ(testsupport::REPORTDIFFERS(out, gpasort::DIALOGUE("/dev/stdout", "report.txt"),
                                       ACCESSDENIED, 1),
            "");
}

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
  std::vector<BLOCKEDCASE> cases = {{"segv", SIGSEGV, ACCESSVIOLATION},
                                    {"bus", SIGBUS, ACCESSVIOLATION},
                                    {"ill", SIGILL, ACCESSVIOLATION},
                                    {"fpe-ovf", SIGFPE, FLOATOVERFLOW}};
  if (processor::DIVISIONTRAPS) cases.push_back({"int-div", SIGFPE, DIVISIONBYZERO});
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
  const RESULT r = RUNIN(LIST, dir, {.BLOCKEDSIGNALS = {SIGFPE, SIGSEGV, SIGBUS, SIGILL}});
  EXPECT_EQ(r.SIGNAL, 0);
  EXPECT_EQ(r.EXITCODE, FLOATOVERFLOW);
  EXPECT_EQ(testsupport::REPORTDIFFERS(r.OUT, crossplatform::LISTFIRST, FLOATOVERFLOW, 1), "");
}

}  // namespace
