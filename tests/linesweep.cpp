// The report-line sweep. A report's first two addresses are where the
// program failed, and addr2line (the target's) must turn them into the
// program's own line, whatever the build and the compiler: for every write,
// close and read that either program makes on its worked example, made to
// fail in turn with the fault shim iofault; and for inputs that end in a
// malformed number (106), a value out of range (201) and a GPA too large
// for REAL (205). A fault inside the runtime names the runtime instead, and
// its backtrace the program's line just before the start-up code: an
// exponent too large for EXTENDED, caught while the number is being built.
// Prints what it found; exits 1 if any report names another place.
//
//   linesweep [-v]     -v: one line per report
//
// With GPA_WASM_BIN_DIR naming a WebAssembly build, it sweeps that build's
// programs instead, under node: the host makes their calls fail as the
// shim does (web/wasirun.js takes the shim's variables), and llvm's
// addr2line reads their modules.
//
// It starts the programs with RUN (support/child.h), not the end-to-end
// runner (support/runcase.h): its runs are not cases known beforehand but
// one per call that a first run logs, each with the shim set to fail that
// call, and what it checks is the line each report names.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "cases/gpalist.h"
#include "cases/gpasort.h"
#include "child.h"
#include "fieldio/detail/errors/errors.h"
#include "image.h"
#include "report.h"
#include "wasm.h"

using namespace fieldio;

namespace {

using testsupport::OPTIONS;
using testsupport::OUTTO;

// The WebAssembly build swept instead of this one, if any.
const bool WASM = !testsupport::WASMBUILD().empty();
const char *const ADDR2LINE = WASM ? testsupport::WASMADDR2LINE : TARGETADDR2LINE;

std::string PATHOF(const char *native, const std::string &program) {
  return WASM ? testsupport::WASMPROGRAM(program) : native;
}

struct PROGRAM {
  std::string PATH;    // the executable, or the module
  std::string SOURCE;  // the file addr2line must name
  std::string INPUT;   // its worked example
  // The worked example with the field after `after` made `field`.
  std::string (*WITH)(const std::string &field);
};

// The line after the first `after` in s replaced by `field`.
std::string REPLACELINE(const std::string &s, const std::string &after, const std::string &field) {
  const size_t from = s.find(after) + after.size();
  return s.substr(0, from) + field + s.substr(s.find('\n', from));
}

const std::vector<PROGRAM> PROGRAMS = {
    {PATHOF(GPASORT_PATH, "gpasort"), "gpasort.cpp", gpasort::WORKEDINPUT,
     [](const std::string &field) {
       // The age, then the GPA, of the third record.
       const size_t at = gpasort::WORKEDINPUT.find("Clark") + 20;
       std::string s = gpasort::WORKEDINPUT;
       const size_t end = s.find('\n', at);
       const bool age = field.rfind("age:", 0) == 0;
       const std::string v = field.substr(field.find(':') + 1);
       return age ? s.replace(at, 2, v) : s.replace(at + 3, end - at - 3, v);
     }},
    {PATHOF(GPALIST_PATH, "gpalist"), "gpalist.cpp", gpalist::WORKEDINPUT,
     [](const std::string &field) {
       const std::string v = field.substr(field.find(':') + 1);
       return field.rfind("age:", 0) == 0 ? REPLACELINE(gpalist::WORKEDINPUT, "Clark\n", v)
                                          : REPLACELINE(gpalist::WORKEDINPUT, "Clark\n22\n", v);
     }},
};

// The inputs that end in an error, and whether its report names the
// program (or the runtime, the program in its backtrace).
struct BADINPUT {
  std::string FIELD;  // "age:..." or "gpa:..."
  int NUMBER;
  bool INRUNTIME;
};
const BADINPUT BADINPUTS[] = {
    {"age:x", INVALIDNUMBER, false},      {"gpa:3.x", INVALIDNUMBER, false},
    {"age:99999", OUTOFRANGE, false},     {"gpa:1E400", FLOATOVERFLOW, false},
    {"gpa:1E99999", FLOATOVERFLOW, true},
};

struct RUNRESULT {
  testsupport::RESULT CHILD;
  std::string LOG;
};

RUNRESULT RUN(const PROGRAM &p, const std::string &input, const std::string &dir,
              std::vector<std::string> env) {
  testsupport::WRITEFILE(dir + "/students.txt", input);
  unlink((dir + "/out.txt").c_str());
  const std::string log = dir + "/../calls.log";
  unlink(log.c_str());
  OPTIONS o;
  o.STDIN = "students.txt\nout.txt\n";
  o.CWD = dir;
  o.OUT = OUTTO::PIPE;
  o.TIMEOUT = 10;
  o.ENV = std::move(env);
  if (!WASM) o.ENV.push_back(std::string("LD_PRELOAD=") + IOFAULT_PATH);
  o.ENV.push_back("IOFAULT_LOG=" + log);
  RUNRESULT r{testsupport::RUN(WASM ? testsupport::WASMRUN(p.PATH) : std::vector{p.PATH}, o), ""};
  if (testsupport::EXISTS(log)) r.LOG = testsupport::READFILE(log);
  return r;
}

// The name of every call of the log, in order.
std::vector<std::string> CALLNAMES(const std::string &log) {
  std::vector<std::string> names;
  std::istringstream in(log);
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    long n;
    std::string name;
    words >> n >> name;
    names.push_back(name);
  }
  return names;
}

struct TALLY {
  int RUNS = 0, REPORTS = 0, INRUNTIME = 0, VIOLATIONS = 0;
  std::map<int, int> BYNUMBER;
};

// The reasons a report does not name the place it must; empty: it does.
std::vector<std::string> CHECK(const PROGRAM &p, const testsupport::REPORT &r, bool inruntime) {
  std::vector<std::string> why;
  const std::string at = testsupport::SOURCELINE(ADDR2LINE, p.PATH, r.ADDRESS);
  const auto names = [&](const std::string &place) {
    return place.rfind(p.SOURCE + ":", 0) == 0 && place != p.SOURCE + ":0" &&
           place != p.SOURCE + ":?";
  };
  if (!inruntime) {
    if (!names(at)) why.push_back("$" + r.ADDRESS + " names " + at);
    return why;
  }
  if (names(at) || at.rfind("startup.cpp", 0) == 0)
    why.push_back("$" + r.ADDRESS + " names " + at + ", not the runtime");
  if (r.TRACE.size() < 2) {
    why.push_back("a backtrace of " + std::to_string(r.TRACE.size()) + " lines");
    return why;
  }
  // The statement's call of the field's read, made in the statement's
  // inline code.
  const std::string caller = testsupport::SOURCELINE(ADDR2LINE, p.PATH, r.TRACE.end()[-2], true);
  const std::string start = testsupport::SOURCELINE(ADDR2LINE, p.PATH, r.TRACE.back());
  if (!names(caller)) why.push_back("the call from the program names " + caller);
  if (start.rfind("startup.cpp:", 0) != 0) why.push_back("the last line names " + start);
  return why;
}

void RECORD(TALLY &t, bool verbose, const PROGRAM &p, const std::string &what,
            const testsupport::RESULT &x, int number, bool inruntime) {
  ++t.RUNS;
  const auto report = testsupport::FINDREPORT(x.OUT);
  std::vector<std::string> why;
  if (x.EXITCODE == 0 || x.SIGNAL != 0 || x.TIMEDOUT) {
    why.push_back("ended with exit " + std::to_string(x.EXITCODE) + ", signal " +
                  std::to_string(x.SIGNAL));
  } else if (!report) {
    // The console failed at its end: nothing more can be written.
    if (number != 0) why.push_back("no report");
    if (verbose)
      std::printf("no report %s %s: exit %d\n", p.SOURCE.c_str(), what.c_str(), x.EXITCODE);
    if (why.empty()) return;
  } else {
    ++t.REPORTS;
    ++t.BYNUMBER[report->NUMBER];
    t.INRUNTIME += inruntime;
    if (number != 0 && report->NUMBER != number)
      why.push_back("report of " + std::to_string(report->NUMBER) + ", not " +
                    std::to_string(number));
    const auto wrong = CHECK(p, *report, inruntime);
    why.insert(why.end(), wrong.begin(), wrong.end());
  }
  if (verbose || !why.empty())
    std::printf("%s %s %s: exit %d\n", why.empty() ? "ok" : "VIOLATION", p.SOURCE.c_str(),
                what.c_str(), x.EXITCODE);
  for (const auto &w : why) std::printf("    %s\n", w.c_str());
  t.VIOLATIONS += !why.empty();
}

}  // namespace

int main(int argc, char **argv) {
  const bool verbose = argc > 1 && std::strcmp(argv[1], "-v") == 0;
  TALLY t;
  const std::string dir = testsupport::TEMPDIR() + "/run";
  mkdir(dir.c_str(), 0777);
  for (const PROGRAM &p : PROGRAMS) {
    const RUNRESULT first = RUN(p, p.INPUT, dir, {});
    const auto calls = CALLNAMES(first.LOG);
    if (first.CHILD.EXITCODE != 0 || calls.empty()) {
      std::printf("VIOLATION %s: the worked example ends with %d, %zu calls logged\n",
                  p.SOURCE.c_str(), first.CHILD.EXITCODE, calls.size());
      ++t.VIOLATIONS;
      continue;
    }
    for (size_t i = 0; i < calls.size(); ++i) {
      if (calls[i] != "write" && calls[i] != "close" && calls[i] != "read") continue;
      const RUNRESULT r =
          RUN(p, p.INPUT, dir, {"IOFAULT_AT=" + std::to_string(i + 1), "IOFAULT_KIND=eio"});
      // A failed close of the input or of a standard handle loses nothing.
      if (r.CHILD.EXITCODE == 0 && r.CHILD.OUT == first.CHILD.OUT) continue;
      RECORD(t, verbose, p, "call " + std::to_string(i + 1) + " " + calls[i] + " failed", r.CHILD,
             0, false);
    }
    for (const BADINPUT &b : BADINPUTS)
      RECORD(t, verbose, p, b.FIELD, RUN(p, p.WITH(b.FIELD), dir, {}).CHILD, b.NUMBER, b.INRUNTIME);
  }
  std::string numbers;
  for (const auto &[n, count] : t.BYNUMBER)
    numbers += (numbers.empty() ? "" : ", ") + std::to_string(n) + ": " + std::to_string(count);
  std::printf("report-line sweep: %d runs, %d reports (%s), %d in the runtime; violations: %d\n",
              t.RUNS, t.REPORTS, numbers.c_str(), t.INRUNTIME, t.VIOLATIONS);
  std::printf("count: %d reports of the programs, each on its line, %d violations\n", t.REPORTS,
              t.VIOLATIONS);
  return t.VIOLATIONS == 0 ? 0 : 1;
}
