// How a program of the runtime ends, seen from outside: the report's bytes,
// the exit code, what its addresses name, what reaches a file or a
// terminal and when. The program is rtldriver, run with a script.
#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "child.h"

namespace {

using testsupport::Options;
using testsupport::Result;
using testsupport::Stdout;

Result drive(const std::vector<std::string> &script, Options o = {}) {
  std::vector<std::string> argv{RTLDRIVER_PATH};
  argv.insert(argv.end(), script.begin(), script.end());
  return testsupport::run(argv, o);
}

struct Report {
  unsigned number = 0;
  std::string address;             // the 8 digits of the first two lines
  std::vector<std::string> trace;  // the backtrace lines' digits
};

// The report must be the whole tail of the output, in exactly its form.
::testing::AssertionResult ParseReport(const std::string &out, Report &r) {
  const size_t at = out.find("Runtime error ");
  if (at == std::string::npos) return ::testing::AssertionFailure() << "no report in: " << out;
  static const std::regex form(
      "Runtime error ([1-9][0-9]*) at \\$([0-9A-F]{8})\r\n"
      "  \\$\\2\r\n"
      "((?:  \\$[0-9A-F]{8}\r\n)*)"
      "\r\n");
  std::smatch m;
  const std::string tail = out.substr(at);
  if (!std::regex_match(tail, m, form))
    return ::testing::AssertionFailure() << "malformed report: " << ::testing::PrintToString(tail);
  r.number = static_cast<unsigned>(std::stoul(m[1]));
  r.address = m[2];
  const std::string lines = m[3];
  for (size_t i = 0; i < lines.size(); i += 13) r.trace.push_back(lines.substr(i + 3, 8));
  return ::testing::AssertionSuccess();
}

// "file:line" of an address, as addr2line names it.
std::string SourceOf(const std::string &address) {
  const std::string cmd = std::string("addr2line -e '") + RTLDRIVER_PATH + "' 0x" + address;
  FILE *p = popen(cmd.c_str(), "r");
  if (p == nullptr) return "popen failed";
  char buf[4096] = {};
  const bool got = std::fgets(buf, sizeof buf, p) != nullptr;
  pclose(p);
  if (!got) return "no output";
  std::string s = buf;
  s = s.substr(0, s.find_first_of(" \n"));
  const size_t slash = s.rfind('/');
  return slash == std::string::npos ? s : s.substr(slash + 1);
}

// The driver's line that carries the comment "// report: <marker>".
std::string DriverLine(const std::string &marker) {
  std::ifstream f(RTLDRIVER_SOURCE);
  std::string line;
  for (int n = 1; std::getline(f, line); ++n)
    if (line.find("// report: " + marker) != std::string::npos)
      return "rtldriver.cpp:" + std::to_string(n);
  return "no marker " + marker;
}

std::string Dir() { return testsupport::make_temp_dir(); }

// --- The report and the exit code -------------------------------------

struct ErrorCase {
  const char *name;
  std::vector<std::string> script;  // "{}" stands for a fresh directory
  unsigned number;
  int exitcode;
  const char *marker;  // the driver line the first address names
};

class PlainErrors : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(PlainErrors, ReportFormExitCodeAndPlace) {
  const ErrorCase &c = GetParam();
  const std::string dir = Dir();
  std::vector<std::string> script = c.script;
  for (auto &s : script)
    if (const size_t at = s.find("{}"); at != std::string::npos) s.replace(at, 2, dir);
  const Result r = drive(script);
  EXPECT_EQ(r.exit_code, c.exitcode);
  Report rep;
  ASSERT_TRUE(ParseReport(r.out, rep));
  EXPECT_EQ(rep.number, c.number);
  EXPECT_EQ(SourceOf(rep.address), DriverLine(c.marker));
  // Failing in the script's loop: its return into the main body, then the
  // main body's return into the start-up.
  ASSERT_EQ(rep.trace.size(), 2u);
  EXPECT_EQ(SourceOf(rep.trace[0]), DriverLine("body"));
  EXPECT_EQ(SourceOf(rep.trace[1]).substr(0, 12), "startup.cpp:");
}

INSTANTIATE_TEST_SUITE_P(
    Table, PlainErrors,
    ::testing::Values(
        ErrorCase{"MissingFile", {"assign", "a", "{}/none", "reset", "a", "check"}, 2, 2, "check"},
        ErrorCase{"MissingDirectory", {"assign", "a", "{}/no/none", "reset", "a", "check"}, 3, 3, "check"},
        ErrorCase{"Directory", {"assign", "a", "{}", "reset", "a", "check"}, 5, 5, "check"},
        ErrorCase{"NeverAssigned", {"reset", "b", "check"}, 102, 102, "check"},
        ErrorCase{"NotOpen", {"close", "b", "check"}, 103, 103, "check"},
        ErrorCase{"EofOnOutput", {"assign", "a", "{}/f", "rewrite", "a", "eof", "a", "check"}, 104, 104, "check"},
        ErrorCase{"FlushOnInput", {"assign", "a", "/dev/null", "reset", "a", "flush", "a", "check"}, 105, 105, "check"},
        ErrorCase{"Range", {"range"}, 201, 201, "range"},
        ErrorCase{"RunError", {"runerror", "106"}, 106, 106, "runerror"},
        ErrorCase{"AboveByteKeepsLowBits", {"runerror", "300"}, 300, 44, "runerror"},
        ErrorCase{"LowByteZeroIsNotSuccess", {"runerror", "256"}, 256, 255, "runerror"},
        ErrorCase{"LowByteZeroHigh", {"runerror", "65280"}, 65280, 255, "runerror"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(PlainEnd, NormalEndHasNoReportAndFlushesOutput) {
  const Result r = drive({"fill", "out", "300"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out.size(), 300u);
  EXPECT_EQ(r.out.find("Runtime error"), std::string::npos);
}

TEST(PlainEnd, HaltWithoutErrorHasNoReport) {
  const Result r = drive({"writeln", "out", "before", "halt", "7", "writeln", "out", "after"});
  EXPECT_EQ(r.exit_code, 7);
  EXPECT_EQ(r.out, "before\r\n");
}

TEST(PlainEnd, ReportFollowsAllOutputInAFile) {
  Options o;
  o.out = Stdout::file;
  const Result r = drive({"fill", "out", "300", "writeln", "out", "last", "runerror", "9"}, o);
  EXPECT_EQ(r.exit_code, 9);
  ASSERT_GE(r.out.size(), 306u);
  EXPECT_EQ(r.out.substr(300, 6), "last\r\n");
  Report rep;
  EXPECT_TRUE(ParseReport(r.out.substr(306), rep));
  EXPECT_EQ(r.out.find("Runtime error"), 306u);
}

// --- The backtrace ----------------------------------------------------

TEST(PlainBacktrace, NamesEveryEnclosingCall) {
  const Result r = drive({"nest", "3", "runerror", "1"});
  Report rep;
  ASSERT_TRUE(ParseReport(r.out, rep));
  // The inner loop, four nested calls, the outer loop, the main body.
  ASSERT_EQ(rep.trace.size(), 7u);
  EXPECT_EQ(SourceOf(rep.trace[5]), DriverLine("body"));
  EXPECT_EQ(SourceOf(rep.trace[6]).substr(0, 12), "startup.cpp:");
}

struct WalkLimit {
  const char *name;
  Stdout out;
  size_t lines;
};

class PlainWalkLimit : public ::testing::TestWithParam<WalkLimit> {};

TEST_P(PlainWalkLimit, StopsAfterItsLastLine) {
  Options o;
  o.out = GetParam().out;
  const Result r = drive({"nest", "400", "runerror", "1"}, o);
  EXPECT_EQ(r.exit_code, 1);
  Report rep;
  ASSERT_TRUE(ParseReport(r.out, rep));
  EXPECT_EQ(rep.trace.size(), GetParam().lines);
}

INSTANTIATE_TEST_SUITE_P(Table, PlainWalkLimit,
                         ::testing::Values(WalkLimit{"Terminal", Stdout::pty, 9},
                                           WalkLimit{"Pipe", Stdout::pipe, 257},
                                           WalkLimit{"File", Stdout::file, 257}),
                         [](const auto &info) { return std::string(info.param.name); });

// --- Processor faults -------------------------------------------------

struct FaultCase {
  const char *kind;
  unsigned number;
  const char *marker;  // nullptr: the fault is not on a marked line
};

class FaultClasses : public ::testing::TestWithParam<FaultCase> {};

TEST_P(FaultClasses, EndWithTheirNumberAndReport) {
  const FaultCase &c = GetParam();
  const Result r = drive({"writeln", "out", "before", "fault", c.kind});
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.exit_code, static_cast<int>(c.number));
  EXPECT_EQ(r.out.substr(0, 8), "before\r\n");
  Report rep;
  ASSERT_TRUE(ParseReport(r.out, rep));
  EXPECT_EQ(rep.number, c.number);
  if (c.marker != nullptr) {
    EXPECT_EQ(SourceOf(rep.address), DriverLine(c.marker));
  }
  ASSERT_FALSE(rep.trace.empty());
  EXPECT_EQ(SourceOf(rep.trace.back()).substr(0, 12), "startup.cpp:");
}

INSTANTIATE_TEST_SUITE_P(
    Table, FaultClasses,
    ::testing::Values(FaultCase{"segv", 216, "segv"}, FaultCase{"ill", 216, "ill"},
                      FaultCase{"int-div", 200, "int-div"}, FaultCase{"int-ovf", 215, "int-ovf"},
                      FaultCase{"fpe-div", 200, "fpe-div"}, FaultCase{"fpe-inv", 207, "fpe-inv"},
                      FaultCase{"fpe-ovf", 205, "fpe-ovf"}, FaultCase{"toreal", 205, nullptr}),
    [](const auto &info) {
      std::string s = info.param.kind;
      std::erase(s, '-');
      return s;
    });

TEST(FaultClasses, RoundingToRealTrapsAtTheConversion) {
  const Result r = drive({"fault", "toreal"});
  Report rep;
  ASSERT_TRUE(ParseReport(r.out, rep));
  EXPECT_EQ(rep.number, 205u);
  EXPECT_EQ(SourceOf(rep.address).substr(0, 8), "fpu.cpp:");
  ASSERT_FALSE(rep.trace.empty());
  EXPECT_EQ(SourceOf(rep.trace[0]), DriverLine("toreal"));
}

TEST(FaultClasses, UnderflowIsNoFault) {
  const Result r = drive({"fault", "fpe-under"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.err, "under=1 1\n");
  EXPECT_EQ(r.out, "");
}

TEST(FaultClasses, StackOverflowIs202) {
  const Result r = drive({"fault", "stack"});
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.exit_code, 202);
  Report rep;
  ASSERT_TRUE(ParseReport(r.out, rep));
  EXPECT_EQ(rep.number, 202u);
  EXPECT_EQ(rep.trace.size(), 257u);
}

TEST(PlainMemory, RefusedAllocationIs203) {
  Options o;
  o.memory_limit = 256L << 20;
  const Result r = drive({"alloc-forever"}, o);
  EXPECT_EQ(r.exit_code, 203);
  Report rep;
  ASSERT_TRUE(ParseReport(r.out, rep));
  EXPECT_EQ(rep.number, 203u);
  EXPECT_EQ(SourceOf(rep.address).substr(0, 11), "memory.cpp:");
  ASSERT_FALSE(rep.trace.empty());
  EXPECT_EQ(SourceOf(rep.trace[0]), DriverLine("alloc"));
}

// --- Failed writes ----------------------------------------------------

TEST(PlainWriteFailure, ClosedPipeIs101NotASignal) {
  Options o;
  o.out = Stdout::closed_pipe;
  const Result r = drive({"fill", "out", "10", "flush", "out", "res", "check"}, o);
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.err, "res=101\n");
  EXPECT_EQ(r.exit_code, 101);
}

TEST(PlainWriteFailure, FullDeviceIs101AndTheReportIsLostQuietly) {
  Options o;
  o.out = Stdout::dev_full;
  const Result r = drive({"writeln", "out", "x", "res", "check"}, o);
  EXPECT_EQ(r.err, "res=101\n") << "a device is written at the statement's end";
  EXPECT_EQ(r.exit_code, 101);
}

// The final flush of a normal end fails: the output is lost, so the end
// is no success; nothing more can be written, so there is no report.
TEST(PlainWriteFailure, FailureAtTheEndExits101WithoutReport) {
  Options o;
  o.out = Stdout::closed_pipe;
  const Result r = drive({"writeln", "out", "x", "res"}, o);
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.err, "res=0\n") << "nothing failed before the end";
  EXPECT_EQ(r.exit_code, 101);
}

// --- What reaches a file, and when ------------------------------------

TEST(PlainFiles, NeverClosedFileKeepsOnlyWholeBlocks) {
  for (const char *end : {"halt", "runerror"}) {
    SCOPED_TRACE(end);
    const std::string f = Dir() + "/f";
    const Result r = drive({"assign", "a", f, "rewrite", "a", "fill", "a", "600", end, "9"});
    EXPECT_EQ(r.exit_code, 9);
    EXPECT_EQ(testsupport::read_file(f).size(), 512u);
  }
}

TEST(PlainFiles, InputNamedAsOutputIsRefusedAndKept) {
  const std::string f = Dir() + "/roster.txt";
  const std::string contents = "Smith\r\n19\r\n3.5\r\n";
  testsupport::write_file(f, contents);
  const Result r =
      drive({"assign", "a", f, "reset", "a", "check", "assign", "b", f, "rewrite", "b", "check"});
  EXPECT_EQ(r.exit_code, 5);
  Report rep;
  EXPECT_TRUE(ParseReport(r.out, rep));
  EXPECT_EQ(testsupport::read_file(f), contents);
}

TEST(PlainFiles, EmptyNameBindsTheStandardHandles) {
  Options o;
  o.stdin_bytes = "typed line\n";
  const Result r = drive({"writeln", "out", "first", "assign", "a", "", "reset", "a", "close", "a",
                          "assign", "b", "", "rewrite", "b", "write", "b", "direct", "close", "b",
                          "readline", "echo", "out", "res"},
                         o);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.err, "res=0\n");
  // b's CLOSE writes at once; OUTPUT, on a pipe, only at the end, so the
  // standard output was still open after b closed.
  EXPECT_EQ(r.out, "directfirst\r\ntyped line\r\n");
}

TEST(PlainFiles, RedirectedOutputArrivesInBlocks) {
  Options o;
  o.out = Stdout::file;
  o.stdin_bytes = "answer\n";
  const Result r = drive({"write", "out", "Name? ", "stdoutsize", "readline", "fill", "out", "300",
                          "stdoutsize", "fill", "out", "100", "stdoutsize"},
                         o);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.err, "size=0\nsize=256\nsize=256\n");
  EXPECT_EQ(r.out.size(), 406u);
  EXPECT_EQ(r.out.substr(0, 6), "Name? ");
}

TEST(PlainFiles, TerminalShowsThePromptBeforeTheRead) {
  Options o;
  o.out = Stdout::pty;
  o.stdin_bytes = "Smith\n";
  // Typed once the prompt is on the screen; a prompt that never comes
  // before the read leaves the program waiting until the timeout.
  o.type_after = {"Name? "};
  o.timeout_seconds = 10;
  const Result r = drive({"write", "out", "Name? ", "readline", "write", "out", "got ", "echo", "out"}, o);
  EXPECT_EQ(r.exit_code, 0);
  // The terminal echoes the typed line after the prompt it answered.
  EXPECT_EQ(r.out.substr(0, 12), "Name? Smith\n") << ::testing::PrintToString(r.out);
  EXPECT_NE(r.out.find("got Smith\r\n"), std::string::npos) << ::testing::PrintToString(r.out);
}

// A program started without a standard handle must not mistake a named
// file for it.
TEST(PlainFiles, MissingStandardHandlesAreNotTakenByFiles) {
  const std::string dir = Dir();
  testsupport::write_file(dir + "/in", "secret\n");
  const std::string d = std::string("'") + RTLDRIVER_PATH + "'";
  const Result out = testsupport::run(
      {"/bin/sh", "-c",
       "exec " + d + " assign a " + dir + "/out rewrite a write a data close a " +
           "writeln out hello flush out res >&-"});
  EXPECT_EQ(out.err, "res=101\n");
  EXPECT_EQ(testsupport::read_file(dir + "/out"), "data");
  // A read of the missing standard input fails as on an invalid handle,
  // and does not read the named file.
  const Result in = testsupport::run(
      {"/bin/sh", "-c", "exec " + d + " assign a " + dir + "/in reset a readline res <&-"});
  EXPECT_EQ(in.err, "res=6\n");
  EXPECT_EQ(in.out, "");
}

}  // namespace
