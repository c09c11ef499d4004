// How a program of the runtime ends, seen from outside: the report's bytes,
// the exit code, what its addresses name, what reaches a file or a
// terminal and when. The program is rtldriver, run with a script; the
// reports are also read from the Windows build's, under wine, where the
// walk over the frames is the system's own, and from the WebAssembly
// build's, under node, where it is the engine's stack read by the host.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "buildlimits.h"
#include "child.h"
#include "fieldio/detail/errors/errors.h"
#include "fieldio/detail/processor/processor.h"
#include "image.h"
#include "report.h"
#include "wasm.h"
#include "wine.h"

using namespace fieldio;

namespace {

using testsupport::OPTIONS;
using testsupport::OUTTO;
using testsupport::REPORT;
using testsupport::RESULT;

// rtldriver of one build: how to run it, and what names a line for an
// address of its report.
struct DRIVER {
  std::vector<std::string> COMMAND = {};  // empty: not built
  std::string FILE = {};
  std::string ADDR2LINE = {};
  bool UNDERWINE = false;
  // It reaches only the directory it runs in: its files are named from
  // there.
  bool INDIRECTORY = false;
  std::string UNNAMED = {};  // not built: why, for the skipped test
};

const DRIVER LINUX{{RTLDRIVER_PATH}, RTLDRIVER_PATH, TARGETADDR2LINE};

// The Windows build's, when GPA_WINDOWS_BIN_DIR names one.
DRIVER WINDOWS() {
  const std::string bin = testsupport::WINDOWSBUILD();
  if (bin.empty()) return {.UNNAMED = "GPA_WINDOWS_BIN_DIR names no Windows build"};
  const std::string exe = bin + "/rtldriver.exe";
  return {testsupport::WINE(exe), exe, "x86_64-w64-mingw32-addr2line", true};
}

// The WebAssembly build's, when GPA_WASM_BIN_DIR names one.
DRIVER WASM() {
  const std::string bin = testsupport::WASMBUILD();
  if (bin.empty()) return {.UNNAMED = "GPA_WASM_BIN_DIR names no WebAssembly build"};
  const std::string module = bin + "/rtldriver" + testsupport::WASMEXTENSION();
  return {testsupport::WASMRUN(module), module, testsupport::WASMADDR2LINE, false, true};
}

RESULT DRIVE(const std::vector<std::string> &script, OPTIONS o = {}, const DRIVER &d = LINUX) {
  std::vector<std::string> argv = d.COMMAND;
  argv.insert(argv.end(), script.begin(), script.end());
  RESULT r = testsupport::RUN(argv, o);
  if (d.UNDERWINE && o.OUT == OUTTO::PTY) r.OUT = testsupport::TERMINALTEXT(r.OUT);
  return r;
}

// The report that must be the whole tail of the output.
::testing::AssertionResult PARSEREPORT(const std::string &out, REPORT &r) {
  const auto found = testsupport::FINDREPORT(out);
  if (!found)
    return ::testing::AssertionFailure()
           << "no report, or a malformed one, in: " << ::testing::PrintToString(out);
  r = *found;
  return ::testing::AssertionSuccess();
}

// "file:line" of an address of d's report, as addr2line names it.
std::string SOURCEOF(const std::string &address, const DRIVER &d = LINUX) {
  return testsupport::SOURCELINE(d.ADDR2LINE, d.FILE, address);
}

// The driver's line that carries the comment "// report: <marker>".
std::string DRIVERLINE(const std::string &marker) {
  std::ifstream f(RTLDRIVER_SOURCE);
  std::string line;
  for (int n = 1; std::getline(f, line); ++n)
    if (line.find("// report: " + marker) != std::string::npos)
      return "rtldriver.cpp:" + std::to_string(n);
  return "no marker " + marker;
}

std::string DIR() { return testsupport::TEMPDIR(); }

// What an address of d's report names when that is not place, or empty:
// a place is a driver line by its marker ("check"), or any line of a
// source file ("startup.cpp:").
std::string NAMES(const std::string &address, const DRIVER &d, const std::string &place) {
  const std::string line = SOURCEOF(address, d);
  if (place.ends_with(":")) return line.substr(0, place.size()) == place ? "" : line;
  return line == DRIVERLINE(place) ? "" : line + ", not " + DRIVERLINE(place);
}

// The report that ends r's output: error number, at the place `at`, then a
// backtrace line for each of `trace`, innermost first.
void EXPECTREPORT(const RESULT &r, const DRIVER &d, int number, const std::string &at,
                  const std::vector<std::string> &trace) {
  REPORT rep;
  ASSERT_TRUE(PARSEREPORT(r.OUT, rep));
  EXPECT_EQ(rep.NUMBER, number);
  EXPECT_EQ(NAMES(rep.ADDRESS, d, at), "") << at;
  ASSERT_EQ(rep.TRACE.size(), trace.size());
  for (size_t i = 0; i < trace.size(); ++i)
    EXPECT_EQ(NAMES(rep.TRACE[i], d, trace[i]), "") << "backtrace line " << i;
}

// --- The report and the exit code -------------------------------------

// A script of the driver that ends in a report, and how it ends.
struct ENDCASE {
  std::string NAME;
  std::vector<std::string> SCRIPT;  // "{}" stands for a fresh directory
  int NUMBER;
  int EXITCODE;
  std::string MARKER;  // the driver line the first address names
  // The backtrace lines before the two that every report here ends with:
  // the script's loop returning into the main body, the main body into
  // the start-up.
  std::vector<std::string> INNER = {};
  std::string BEFORE = {};  // what the output holds before the report
};
void PrintTo(const ENDCASE &c, std::ostream *os) { *os << c.NAME; }

// A row's test name: its name without the dashes.
std::string CASENAME(const ::testing::TestParamInfo<ENDCASE> &info) {
  std::string s = info.param.NAME;
  std::erase(s, '-');
  return s;
}

class Ends : public ::testing::TestWithParam<ENDCASE> {
 protected:
  void CHECK(const DRIVER &d) {
    const ENDCASE &c = GetParam();
    const std::string dir = DIR();
    std::vector<std::string> script = c.SCRIPT;
    for (auto &s : script)
      if (const size_t at = s.find("{}"); at != std::string::npos)
        s.replace(at, 2, d.INDIRECTORY ? "." : dir);
    OPTIONS o;
    if (d.INDIRECTORY) o.CWD = dir;
    const RESULT r = DRIVE(script, o, d);
    EXPECT_EQ(r.SIGNAL, 0);
    EXPECT_EQ(r.EXITCODE, c.EXITCODE);
    EXPECT_EQ(r.OUT.substr(0, c.BEFORE.size()), c.BEFORE);
    std::vector<std::string> trace = c.INNER;
    trace.insert(trace.end(), {"body", "startup.cpp:"});
    EXPECTREPORT(r, d, c.NUMBER, c.MARKER, trace);
  }
};

// Failing in the script's loop.
class PlainErrors : public Ends {};

TEST_P(PlainErrors, ReportFormExitCodeAndPlace) {
  GPA_SKIPWHEN(SANITIZERADDRESSES);
  CHECK(LINUX);
}

const auto ERRORCASES = ::testing::Values(
    ENDCASE{"MissingFile",
            {"assign", "a", "{}/none", "reset", "a", "check"},
            FILENOTFOUND,
            FILENOTFOUND,
            "check"},
    ENDCASE{"MissingDirectory",
            {"assign", "a", "{}/no/none", "reset", "a", "check"},
            PATHNOTFOUND,
            PATHNOTFOUND,
            "check"},
    ENDCASE{"Directory",
            {"assign", "a", "{}", "reset", "a", "check"},
            ACCESSDENIED,
            ACCESSDENIED,
            "check"},
    ENDCASE{"NeverAssigned", {"reset", "b", "check"}, FILENOTASSIGNED, FILENOTASSIGNED, "check"},
    ENDCASE{"NotOpen", {"close", "b", "check"}, FILENOTOPEN, FILENOTOPEN, "check"},
    ENDCASE{"EofOnOutput",
            {"assign", "a", "{}/f", "rewrite", "a", "eof", "a", "check"},
            NOTOPENFORINPUT,
            NOTOPENFORINPUT,
            "check"},
    ENDCASE{
        "FlushOnInput",
        {"assign", "a", "{}/f", "rewrite", "a", "close", "a", "reset", "a", "flush", "a", "check"},
        NOTOPENFOROUTPUT,
        NOTOPENFOROUTPUT,
        "check"},
    ENDCASE{"Range", {"range"}, OUTOFRANGE, OUTOFRANGE, "range"},
    ENDCASE{"RunError", {"runerror", "106"}, INVALIDNUMBER, INVALIDNUMBER, "runerror"},
    ENDCASE{"AboveByteKeepsLowBits", {"runerror", "300"}, 300, 44, "runerror"},
    ENDCASE{"LowByteZeroIsNotSuccess", {"runerror", "256"}, 256, 255, "runerror"},
    ENDCASE{"LowByteZeroHigh", {"runerror", "65280"}, 65280, 255, "runerror"},
    ENDCASE{"ZeroIsNotSuccess", {"runerror", "0"}, 0, 255, "runerror"});

INSTANTIATE_TEST_SUITE_P(Table, PlainErrors, ERRORCASES, CASENAME);

TEST(PlainEnd, NormalEndHasNoReportAndFlushesOutput) {
  GPA_SKIPWHEN(SANITIZERADDRESSES);
  const RESULT r = DRIVE({"fill", "out", "300"});
  EXPECT_EQ(r.EXITCODE, 0);
  EXPECT_EQ(r.OUT.size(), 300u);
  EXPECT_EQ(r.OUT.find("Runtime error"), std::string::npos);
}

TEST(PlainEnd, HaltWithoutErrorHasNoReport) {
  GPA_SKIPWHEN(SANITIZERADDRESSES);
  const RESULT r = DRIVE({"writeln", "out", "before", "halt", "7", "writeln", "out", "after"});
  EXPECT_EQ(r.EXITCODE, 7);
  EXPECT_EQ(r.OUT, "before\r\n");
}

TEST(PlainEnd, ReportFollowsAllOutputInAFile) {
  GPA_SKIPWHEN(SANITIZERADDRESSES);
  OPTIONS o;
  o.OUT = OUTTO::DISKFILE;
  const RESULT r = DRIVE({"fill", "out", "300", "writeln", "out", "last", "runerror", "9"}, o);
  EXPECT_EQ(r.EXITCODE, 9);
  ASSERT_GE(r.OUT.size(), 306u);
  EXPECT_EQ(r.OUT.substr(300, 6), "last\r\n");
  REPORT rep;
  EXPECT_TRUE(PARSEREPORT(r.OUT.substr(306), rep));
  EXPECT_EQ(r.OUT.find("Runtime error"), 306u);
}

// HALT's code as the exit code: its low 8 bits, and never 0 for a code
// that is not 0.
void HALTCODES(const DRIVER &d) {
  const struct {
    const char *CODE;
    int EXITCODE;
  } codes[] = {{"0", 0},         {"7", 7},    {"255", 255},  {"256", 255},   {"300", 44},
               {"512", 255},     {"-1", 255}, {"-256", 255}, {"65536", 255}, {"4294967296", 255},
               {"4294967303", 7}};
  for (const auto &c : codes) {
    SCOPED_TRACE(c.CODE);
    const RESULT r = DRIVE({"halt", c.CODE}, {}, d);
    EXPECT_EQ(r.EXITCODE, c.EXITCODE);
    EXPECT_EQ(r.OUT, "");
  }
}

TEST(PlainEnd, HaltExitsWithTheLowBitsButNeverZeroForAFailure) {
  GPA_SKIPWHEN(SANITIZERADDRESSES);
  HALTCODES(LINUX);
}

// --- What the C library holds -----------------------------------------

// A program may write with printf and std::cout (which writes through the
// C library's streams) beside the runtime's streams. However it ends,
// nothing it wrote is lost: the C library's streams go out first, then
// the runtime's. A normal end and HALT then run the program's atexit
// handlers and destructors, whose text goes out too; after a run-time
// error nothing of the program runs, and the report comes last.
struct MIXCASE {
  std::string NAME;
  std::vector<std::string> SCRIPT;
  int EXITCODE;
  std::string OUT;  // all of the output, or all before the report
  int NUMBER = 0;   // the report's error number; 0: no report
};
void PrintTo(const MIXCASE &c, std::ostream *os) { *os << c.NAME; }

// Text through the C library, std::cout and the runtime, then `end`. No
// text of the C library's ends a line, which Windows' would write as CR LF.
std::vector<std::string> MIXED(std::vector<std::string> before, std::vector<std::string> end) {
  before.insert(before.end(), {"printf", "a.", "cout", "b.", "writeln", "out", "c"});
  before.insert(before.end(), end.begin(), end.end());
  return before;
}

const MIXCASE MIXCASES[] = {
    {"NormalEnd", MIXED({}, {}), 0, "a.b.c\r\n"},
    {"Halt", MIXED({}, {"halt", "3"}), 3, "a.b.c\r\n"},
    {"RunError", MIXED({}, {"runerror", "9"}), 9, "a.b.c\r\n", 9},
    {"Check", MIXED({}, {"close", "b", "check"}), FILENOTOPEN, "a.b.c\r\n", FILENOTOPEN},
    // The handler was registered last, so it runs before the destructor.
    {"HandlerAndDestructor", MIXED({"farewell", "d.", "atexit", "e."}, {}), 0, "a.b.c\r\ne.d."},
    {"HandlerAndDestructorAfterHalt", MIXED({"farewell", "d.", "atexit", "e."}, {"halt", "4"}), 4,
     "a.b.c\r\ne.d."},
    {"NoHandlerAfterAnError", MIXED({"farewell", "d.", "atexit", "e."}, {"runerror", "9"}), 9,
     "a.b.c\r\n", 9},
    // HALT from a handler, after the handler registered after it: the end,
    // begun already, ends there with that code.
    {"HaltInAHandler", MIXED({"halt-atexit", "5", "atexit", "e."}, {}), 5, "a.b.c\r\ne."},
};

class CLibrary : public ::testing::TestWithParam<MIXCASE> {
 protected:
  void CHECK(const DRIVER &d) {
    const MIXCASE &c = GetParam();
    for (const OUTTO out : {OUTTO::DISKFILE, OUTTO::PIPE}) {
      SCOPED_TRACE(out == OUTTO::DISKFILE ? "into a file" : "into a pipe");
      OPTIONS o;
      o.OUT = out;
      const RESULT r = DRIVE(c.SCRIPT, o, d);
      EXPECT_EQ(r.SIGNAL, 0);
      EXPECT_EQ(r.EXITCODE, c.EXITCODE);
      if (c.NUMBER == 0) {
        EXPECT_EQ(r.OUT, c.OUT);
        continue;
      }
      REPORT rep;
      ASSERT_TRUE(PARSEREPORT(r.OUT, rep));
      EXPECT_EQ(rep.NUMBER, c.NUMBER);
      EXPECT_EQ(rep.BEFORE, c.OUT);
    }
  }
};

TEST_P(CLibrary, NothingWrittenIsLost) {
  GPA_SKIPWHEN(SANITIZERADDRESSES);
  CHECK(LINUX);
}

std::string MIXNAME(const ::testing::TestParamInfo<MIXCASE> &info) { return info.param.NAME; }

INSTANTIATE_TEST_SUITE_P(Table, CLibrary, ::testing::ValuesIn(MIXCASES), MIXNAME);

// --- The backtrace ----------------------------------------------------

void NAMESEVERYENCLOSINGCALL(const DRIVER &d) {
  const RESULT r = DRIVE({"nest", "3", "runerror", "1"}, {}, d);
  // The inner loop, four nested calls, the outer loop, the main body.
  EXPECTREPORT(r, d, 1, "runerror",
               {"inner", "deeper", "deeper", "deeper", "nest", "body", "startup.cpp:"});
}

TEST(PlainBacktrace, NamesEveryEnclosingCall) {
  GPA_SKIPWHEN(SANITIZERADDRESSES);
  NAMESEVERYENCLOSINGCALL(LINUX);
}

struct WALKLIMIT {
  const char *NAME;
  OUTTO OUT;
  size_t LINES;
};
void PrintTo(const WALKLIMIT &c, std::ostream *os) { *os << c.NAME; }

class PlainWalkLimit : public ::testing::TestWithParam<WALKLIMIT> {
 protected:
  void CHECK(const DRIVER &d) {
    OPTIONS o;
    o.OUT = GetParam().OUT;
    const RESULT r = DRIVE({"nest", "400", "runerror", "1"}, o, d);
    EXPECT_EQ(r.EXITCODE, 1);
    REPORT rep;
    ASSERT_TRUE(PARSEREPORT(r.OUT, rep));
    EXPECT_EQ(rep.TRACE.size(), GetParam().LINES);
  }
};

TEST_P(PlainWalkLimit, StopsAfterItsLastLine) {
  GPA_SKIPWHEN(SANITIZERADDRESSES);
  CHECK(LINUX);
}

const auto WALKLIMITS =
    ::testing::Values(WALKLIMIT{"Terminal", OUTTO::PTY, 9}, WALKLIMIT{"Pipe", OUTTO::PIPE, 257},
                      WALKLIMIT{"File", OUTTO::DISKFILE, 257});

std::string LIMITNAME(const ::testing::TestParamInfo<WALKLIMIT> &info) { return info.param.NAME; }

INSTANTIATE_TEST_SUITE_P(Table, PlainWalkLimit, WALKLIMITS, LIMITNAME);

// --- Processor faults -------------------------------------------------

// The fault of that kind names its line, and the walk starts at the
// faulting function's frame: its return into the script's loop first.
ENDCASE FAULT(const char *kind, int number) {
  return {kind,        {"writeln", "out", "before", "fault", kind}, number, number, kind, {"fault"},
          "before\r\n"};
}

class FaultClasses : public Ends {};

TEST_P(FaultClasses, EndWithTheirNumberAndReport) {
  GPA_SKIPWHEN(SANITIZERFAULTS);
  CHECK(LINUX);
}

// The rounding is the caller's own code: the fault names the caller's
// line and the walk starts at the caller's frame, so the function that
// rounds has no line of its own in the backtrace. Integer division faults
// only on a processor whose division traps.
std::vector<ENDCASE> FAULTCASES(bool withbus = true) {
  std::vector<ENDCASE> cases = {
      FAULT("segv", ACCESSVIOLATION),     FAULT("null-call", ACCESSVIOLATION),
      FAULT("ill", ACCESSVIOLATION),      FAULT("fpe-div", DIVISIONBYZERO),
      FAULT("fpe-inv", INVALIDOPERATION), FAULT("fpe-ovf", FLOATOVERFLOW),
      FAULT("toreal", FLOATOVERFLOW)};
  if (withbus) cases.push_back(FAULT("bus", ACCESSVIOLATION));
  if (processor::DIVISIONTRAPS)
    cases.insert(cases.end(),
                 {FAULT("int-div", DIVISIONBYZERO), FAULT("int-ovf", INTEGEROVERFLOW)});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Table, FaultClasses, ::testing::ValuesIn(FAULTCASES()), CASENAME);

// Where integer division does not trap, it gives the processor's result
// and the program goes on.
TEST(FaultClasses, IntegerDivisionWithoutTrapGoesOn) {
  GPA_SKIPWHEN(SANITIZERFAULTS);
  if (processor::DIVISIONTRAPS) GTEST_SKIP() << "integer division traps on this processor";
  const struct {
    const char *KIND;
    const char *QUOTIENT;
  } cases[] = {{"int-div", "quotient=0\n"}, {"int-ovf", "quotient=-2147483648\n"}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.KIND);
    const RESULT r = DRIVE({"fault", c.KIND});
    EXPECT_EQ(r.EXITCODE, 0);
    EXPECT_EQ(r.ERR, c.QUOTIENT);
    EXPECT_EQ(r.OUT, "");
  }
}

TEST(FaultClasses, UnderflowIsNoFault) {
  GPA_SKIPWHEN(SANITIZERFAULTS);
  const RESULT r = DRIVE({"fault", "fpe-under"});
  EXPECT_EQ(r.EXITCODE, 0);
  EXPECT_EQ(r.ERR, "under=1 1\n");
  EXPECT_EQ(r.OUT, "");
}

// A fault whose frame pointer is stale, below the stack pointer, where the
// frame records of calls that have returned lie: the walk reads nothing
// below the stack pointer, so the report ends after its first two lines.
TEST(FaultClasses, StaleFramePointerEndsTheWalkAtOnce) {
  GPA_SKIPWHEN(SANITIZERFAULTS);
  const RESULT r = DRIVE({"fault", "stale-frame"});
  EXPECT_EQ(r.SIGNAL, 0);
  EXPECT_EQ(r.EXITCODE, ACCESSVIOLATION);
  EXPECTREPORT(r, LINUX, ACCESSVIOLATION, "stale-frame", {});
}

// Both ways for the stack to run out: frames that hold data, and calls
// alone (in WebAssembly, the stack in memory and the engine's own).
void STACKOVERFLOWS(const DRIVER &d) {
  for (const char *kind : {"stack", "calls"}) {
    SCOPED_TRACE(kind);
    const RESULT r = DRIVE({"fault", kind}, {}, d);
    EXPECT_EQ(r.SIGNAL, 0);
    EXPECT_EQ(r.EXITCODE, STACKOVERFLOW);
    REPORT rep;
    ASSERT_TRUE(PARSEREPORT(r.OUT, rep));
    EXPECT_EQ(rep.NUMBER, STACKOVERFLOW);
    EXPECT_EQ(rep.TRACE.size(), 257u);
  }
}

TEST(FaultClasses, StackOverflowIs202) {
  GPA_SKIPWHEN(SANITIZERFAULTS);
  STACKOVERFLOWS(LINUX);
}

// The report names the allocator's refusal, then the allocation's return
// into the script's loop at the marker's line, then the main body's.
void REFUSEDALLOCATION(const RESULT &r, const DRIVER &d, const std::string &marker) {
  EXPECT_EQ(r.EXITCODE, MEMORYEXHAUSTED);
  EXPECTREPORT(r, d, MEMORYEXHAUSTED, "memory.cpp:", {marker, "body", "startup.cpp:"});
}

TEST(PlainMemory, RefusedAllocationIs203) {
  GPA_SKIPWHEN(SANITIZERADDRESSES);
  OPTIONS o;
  o.MEMORYLIMIT = 256L << 20;
  REFUSEDALLOCATION(DRIVE({"alloc-forever"}, o), LINUX, "alloc");
}

// --- Failed writes ----------------------------------------------------

// What the driver's "res" shows of a code.
std::string RES(int code) { return "res=" + std::to_string(code) + "\n"; }

TEST(PlainWriteFailure, ClosedPipeIs101NotASignal) {
  GPA_SKIPWHEN(SANITIZERADDRESSES);
  OPTIONS o;
  o.OUT = OUTTO::CLOSEDPIPE;
  const RESULT r = DRIVE({"fill", "out", "10", "flush", "out", "res", "check"}, o);
  EXPECT_EQ(r.SIGNAL, 0);
  EXPECT_EQ(r.ERR, RES(DISKWRITEERROR));
  EXPECT_EQ(r.EXITCODE, DISKWRITEERROR);
}

TEST(PlainWriteFailure, FullDeviceIs101AndTheReportIsLostQuietly) {
  GPA_SKIPWHEN(SANITIZERADDRESSES);
  OPTIONS o;
  o.OUT = OUTTO::DEVFULL;
  const RESULT r = DRIVE({"writeln", "out", "x", "res", "check"}, o);
  EXPECT_EQ(r.ERR, RES(DISKWRITEERROR)) << "a device is written at the statement's end";
  EXPECT_EQ(r.EXITCODE, DISKWRITEERROR);
}

// The final flush of a normal end fails: the output is lost, so the end
// is no success; nothing more can be written, so there is no report.
TEST(PlainWriteFailure, FailureAtTheEndExits101WithoutReport) {
  GPA_SKIPWHEN(SANITIZERADDRESSES);
  OPTIONS o;
  o.OUT = OUTTO::CLOSEDPIPE;
  const RESULT r = DRIVE({"writeln", "out", "x", "res"}, o);
  EXPECT_EQ(r.SIGNAL, 0);
  EXPECT_EQ(r.ERR, "res=0\n") << "nothing failed before the end";
  EXPECT_EQ(r.EXITCODE, DISKWRITEERROR);
}

// The C library's output, written by the program or by a handler at the
// end, cannot be written: no success either.
TEST(PlainWriteFailure, CLibraryOutputLostAtTheEndExits101) {
  GPA_SKIPWHEN(SANITIZERADDRESSES);
  for (const OUTTO out : {OUTTO::DEVFULL, OUTTO::CLOSEDPIPE}) {
    for (const char *way : {"printf", "atexit"}) {
      SCOPED_TRACE(way);
      OPTIONS o;
      o.OUT = out;
      const RESULT r = DRIVE({way, "a\n"}, o);
      EXPECT_EQ(r.SIGNAL, 0);
      EXPECT_EQ(r.EXITCODE, DISKWRITEERROR);
    }
  }
}

// --- What reaches a file, and when ------------------------------------

TEST(PlainFiles, NeverClosedFileKeepsOnlyWholeBlocks) {
  GPA_SKIPWHEN(SANITIZERADDRESSES);
  for (const char *end : {"halt", "runerror"}) {
    SCOPED_TRACE(end);
    const std::string f = DIR() + "/f";
    const RESULT r = DRIVE({"assign", "a", f, "rewrite", "a", "fill", "a", "600", end, "9"});
    EXPECT_EQ(r.EXITCODE, 9);
    EXPECT_EQ(testsupport::READFILE(f).size(), 512u);
  }
}

TEST(PlainFiles, InputNamedAsOutputIsRefusedAndKept) {
  GPA_SKIPWHEN(SANITIZERADDRESSES);
  const std::string f = DIR() + "/roster.txt";
  const std::string contents = "Smith\r\n19\r\n3.5\r\n";
  testsupport::WRITEFILE(f, contents);
  const RESULT r =
      DRIVE({"assign", "a", f, "reset", "a", "check", "assign", "b", f, "rewrite", "b", "check"});
  EXPECT_EQ(r.EXITCODE, ACCESSDENIED);
  REPORT rep;
  EXPECT_TRUE(PARSEREPORT(r.OUT, rep));
  EXPECT_EQ(testsupport::READFILE(f), contents);
}

TEST(PlainFiles, EmptyNameBindsTheStandardHandles) {
  GPA_SKIPWHEN(SANITIZERADDRESSES);
  OPTIONS o;
  o.STDIN = "typed line\n";
  const RESULT r =
      DRIVE({"writeln", "out",    "first",  "assign", "a",        "",        "reset", "a",
             "close",   "a",      "assign", "b",      "",         "rewrite", "b",     "write",
             "b",       "direct", "close",  "b",      "readline", "echo",    "out",   "res"},
            o);
  EXPECT_EQ(r.EXITCODE, 0);
  EXPECT_EQ(r.ERR, "res=0\n");
  // b's CLOSE writes at once; OUTPUT, on a pipe, only at the end, so the
  // standard output was still open after b closed.
  EXPECT_EQ(r.OUT, "directfirst\r\ntyped line\r\n");
}

TEST(PlainFiles, RedirectedOutputArrivesInBlocks) {
  GPA_SKIPWHEN(SANITIZERADDRESSES);
  OPTIONS o;
  o.OUT = OUTTO::DISKFILE;
  o.STDIN = "answer\n";
  const RESULT r = DRIVE({"write", "out", "Name? ", "stdoutsize", "readline", "fill", "out", "300",
                          "stdoutsize", "fill", "out", "100", "stdoutsize"},
                         o);
  EXPECT_EQ(r.EXITCODE, 0);
  EXPECT_EQ(r.ERR, "size=0\nsize=256\nsize=256\n");
  EXPECT_EQ(r.OUT.size(), 406u);
  EXPECT_EQ(r.OUT.substr(0, 6), "Name? ");
}

void PROMPTBEFOREREAD(const DRIVER &d) {
  OPTIONS o;
  o.OUT = OUTTO::PTY;
  o.STDIN = "Smith\n";
  // Typed once the prompt is on the screen; a prompt that never comes
  // before the read leaves the program waiting until the timeout.
  o.TYPEAFTER = {"Name? "};
  o.TIMEOUT = 10;
  const RESULT r =
      DRIVE({"write", "out", "Name? ", "readline", "write", "out", "got ", "echo", "out"}, o, d);
  EXPECT_EQ(r.EXITCODE, 0);
  // The terminal echoes the typed line after the prompt it answered.
  EXPECT_EQ(r.OUT.substr(0, 12), "Name? Smith\n") << ::testing::PrintToString(r.OUT);
  EXPECT_NE(r.OUT.find("got Smith\r\n"), std::string::npos) << ::testing::PrintToString(r.OUT);
}

TEST(PlainFiles, TerminalShowsThePromptBeforeTheRead) {
  GPA_SKIPWHEN(SANITIZERADDRESSES);
  PROMPTBEFOREREAD(LINUX);
}

// A program started without a standard handle must not mistake a named
// file for it.
TEST(PlainFiles, MissingStandardHandlesAreNotTakenByFiles) {
  GPA_SKIPWHEN(SANITIZERADDRESSES);
  const std::string dir = DIR();
  testsupport::WRITEFILE(dir + "/in", "secret\n");
  OPTIONS noout;
  noout.OUT = OUTTO::CLOSED;
  const RESULT out = DRIVE({"assign", "a", dir + "/out", "rewrite", "a", "write", "a", "data",
                            "close", "a", "writeln", "out", "hello", "flush", "out", "res"},
                           noout);
  EXPECT_EQ(out.ERR, RES(DISKWRITEERROR));
  EXPECT_EQ(testsupport::READFILE(dir + "/out"), "data");
  // A read of the missing standard input fails as on an invalid handle,
  // and does not read the named file.
  OPTIONS noin;
  noin.STDINCLOSED = true;
  const RESULT in = DRIVE({"assign", "a", dir + "/in", "reset", "a", "readline", "res"}, noin);
  EXPECT_EQ(in.ERR, RES(INVALIDHANDLE));
  EXPECT_EQ(in.OUT, "");
}

// --- The same reports from the Windows and WebAssembly builds ---------
// Under wine, gcc gives 64-bit Windows functions frames that make no chain
// of frame records, and the walk steps them by the system's unwind tables.
// Under node, no frame is in the module's memory: the walk steps over the
// engine's stack as the host reads it, and a trap, which the module cannot
// catch, is reported through the host. Every address must still name the
// line it names on Linux (in the module's DWARF), and the walk stop where
// it stops there. Skipped when the build is not named (scripts/wine-tests
// and scripts/check name them).

// A test of the driver that BUILD gives, skipped when it gives none.
template <class TABLE, DRIVER (*BUILD)()>
class On : public TABLE {
 protected:
  void SetUp() override {
    if (const DRIVER d = BUILD(); d.COMMAND.empty()) GTEST_SKIP() << d.UNNAMED;
  }
};

// The tables above against the driver that BUILD gives, as the suites
// <P>Errors, <P>Faults, <P>WalkLimit, <P>CLibrary and <P>End. Neither
// Windows nor WebAssembly has a mapping beyond the end of a file to fault
// on (bus); integer division traps in WebAssembly.
#define ONTHEBUILD(P, BUILD)                                                                    \
  class P##Errors : public On<PlainErrors, BUILD> {};                                           \
  TEST_P(P##Errors, ReportFormExitCodeAndPlace) { CHECK(BUILD()); }                             \
  INSTANTIATE_TEST_SUITE_P(CrossPlatform, P##Errors, ERRORCASES, CASENAME);                     \
  class P##Faults : public On<FaultClasses, BUILD> {};                                          \
  TEST_P(P##Faults, EndWithTheirNumberAndReport) { CHECK(BUILD()); }                            \
  INSTANTIATE_TEST_SUITE_P(CrossPlatform, P##Faults, ::testing::ValuesIn(FAULTCASES(false)),    \
                           CASENAME);                                                           \
  class P##WalkLimit : public On<PlainWalkLimit, BUILD> {};                                     \
  TEST_P(P##WalkLimit, StopsAfterItsLastLine) { CHECK(BUILD()); }                               \
  INSTANTIATE_TEST_SUITE_P(CrossPlatform, P##WalkLimit, WALKLIMITS, LIMITNAME);                 \
  class P##CLibrary : public On<CLibrary, BUILD> {};                                            \
  TEST_P(P##CLibrary, NothingWrittenIsLost) { CHECK(BUILD()); }                                 \
  INSTANTIATE_TEST_SUITE_P(CrossPlatform, P##CLibrary, ::testing::ValuesIn(MIXCASES), MIXNAME); \
  class P##End : public On<::testing::Test, BUILD> {};                                          \
  TEST_F(P##End, HaltExitsWithTheLowBitsButNeverZeroForAFailure) { HALTCODES(BUILD()); }

ONTHEBUILD(Wine, WINDOWS);
ONTHEBUILD(Wasm, WASM);

class WineBacktrace : public On<::testing::Test, WINDOWS> {};

TEST_F(WineBacktrace, NamesEveryEnclosingCall) { NAMESEVERYENCLOSINGCALL(WINDOWS()); }

// More than the heap can ever give: refused at once.
TEST_F(WineBacktrace, RefusedAllocationIs203) {
  REFUSEDALLOCATION(DRIVE({"alloc", "4611686018427387904"}, {}, WINDOWS()), WINDOWS(),
                    "alloc-once");
}

class Wasm : public On<::testing::Test, WASM> {};

TEST_F(Wasm, BacktraceNamesEveryEnclosingCall) { NAMESEVERYENCLOSINGCALL(WASM()); }

TEST_F(Wasm, StackOverflowIs202) { STACKOVERFLOWS(WASM()); }

// The engine's limit on linear memory stands for the native test's limit
// on the address space: 4096 pages of 64 KiB, 256 MiB.
TEST_F(Wasm, RefusedAllocationIs203) {
  DRIVER d = WASM();
  d.COMMAND.insert(d.COMMAND.begin() + 1, "--wasm-max-mem-pages=4096");
  REFUSEDALLOCATION(DRIVE({"alloc-forever"}, {}, d), d, "alloc");
}

TEST_F(Wasm, TerminalShowsThePromptBeforeTheRead) { PROMPTBEFOREREAD(WASM()); }

}  // namespace
