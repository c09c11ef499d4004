// The I/O fault sweep. Each program runs on its worked example and on an
// input that ends in a run-time error, with the shim iofault preloaded: a
// first run lists every call the program makes into the C library for its
// files and standard handles; then one run per call and per way that call
// can fail makes exactly that call fail. Every run must end as that
// failure allows:
//   - not by a signal, and not hanging;
//   - after an interrupted call, a descriptor that would block or a short
//     transfer: exactly as the first run, byte for byte;
//   - otherwise with the run-time error that the failed call gives, in a
//     well-formed report, with the console as the first run's up to where
//     the failure cut it; or, when the failure is the last write of the
//     console or its release at a normal end, with no report and 101 (the
//     first run's own error number if it had one);
//   - never 0 when anything was lost;
//   - with the input file unchanged and the output file holding what the
//     writes before the failure put there: nothing, whole 256-byte blocks,
//     or everything when only the release of the written file failed; and
//     no output file at all when the open that created it was refused.
// Prints the table of runs by kind and outcome; exits 1 on any violation.
//
//   iosweep [-v]     -v: one line per run
//
// With GPA_WASM_BIN_DIR naming a WebAssembly build, it sweeps that build's
// modules under node (web/wasirun.js; the page's, made by Asyncify, with
// GPA_WASM_ASYNCIFY=1), whose host fails the WASI calls that stand for the
// same calls of the C library (web/iofault.js): the same runs without a
// failure, the same ways to fail, and the same outcome expected of each,
// so that a platform that drifts from Linux fails here. WASI has no file
// locks, so no flock to fail.
//
// It starts the programs with RUN (support/child.h), not the end-to-end
// runner (support/runcase.h): its runs are not cases known beforehand but
// one per call that a first run logs and per way it can fail, each with
// the shim set to fail that call, and each checked against the first run.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "cases/crossplatform.h"
#include "cases/gpalist.h"
#include "cases/gpasort.h"
#include "child.h"
#include "fieldio/detail/errors/errors.h"
#include "report.h"
#include "wasm.h"

using namespace fieldio;

namespace {

using namespace crossplatform;
using testsupport::OPTIONS;
using testsupport::OUTTO;
using testsupport::RESULT;

// The build swept: the Linux programs of this build, or the WebAssembly
// modules that GPA_WASM_BIN_DIR names.
const bool WASM = !testsupport::WASMBUILD().empty();

struct SCENARIO {
  std::string NAME;
  std::string PROGRAM;                 // gpalist or gpasort
  std::string INPUT;                   // students.txt
  std::string OUTNAME;                 // the output file's name
  OUTTO OUT;                           // where the console goes
  int CODE;                            // the run-time error it ends with; 0: none
  std::optional<std::string> CONSOLE;  // the whole console, when known
  std::optional<std::string> OUTPUT;   // the whole output file, when known
};

std::string REPLACE(std::string s, const std::string &from, const std::string &to) {
  return s.replace(s.find(from), from.size(), to);
}

std::vector<SCENARIO> SCENARIOS() {
  const std::string list_error = REPLACE(gpalist::WORKEDINPUT, "Evans\n23\n", "Evans\nold\n");
  std::vector<SCENARIO> all;
  for (OUTTO out : {OUTTO::PIPE, OUTTO::DISKFILE}) {
    const std::string to = out == OUTTO::PIPE ? ", console to a pipe" : ", console to a file";
    all.push_back({"gpalist worked example" + to, "gpalist", gpalist::WORKEDINPUT, "ranked.txt",
                   out, 0, gpalist::WORKEDCONSOLE, gpalist::WORKEDOUTPUT});
    all.push_back({"gpalist malformed age (106)" + to, "gpalist", list_error, "ranked.txt", out,
                   INVALIDNUMBER, std::nullopt, ""});
    all.push_back({"gpasort worked example" + to, "gpasort", gpasort::WORKEDINPUT, "report.txt",
                   out, 0, gpasort::WORKEDCONSOLE, gpasort::WORKEDOUTPUT});
    all.push_back({"gpasort GPA too large (205)" + to, "gpasort", SORTBADFOURTH(), "report.txt",
                   out, FLOATOVERFLOW, std::nullopt, gpasort::THREESNAPSHOTS.substr(0, 256)});
  }
  return all;
}

// One call as the shim logged it.
struct CALL {
  std::string NAME, TARGET, ARG, FAILED;  // TARGET: a file name, stdin or stdout
};

std::vector<CALL> READLOG(const std::string &path) {
  std::vector<CALL> calls;
  std::istringstream in(testsupport::EXISTS(path) ? testsupport::READFILE(path) : "");
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    long n;
    CALL c;
    words >> n >> c.NAME >> c.TARGET >> c.ARG >> c.FAILED;
    calls.push_back(c);
  }
  return calls;
}

// What one run left behind.
struct OUTCOME {
  RESULT CHILD;
  bool INPUTKEPT = false;
  std::optional<std::string> OUTPUT = {};  // absent: no output file
  std::vector<CALL> CALLS = {};
};

OUTCOME RUNONCE(const SCENARIO &s, const std::string &dir, const std::vector<std::string> &env) {
  testsupport::WRITEFILE(dir + "/students.txt", s.INPUT);
  unlink((dir + "/" + s.OUTNAME).c_str());
  const std::string log = dir + "/../" + std::to_string(getpid()) + ".calls";
  unlink(log.c_str());
  OPTIONS o;
  o.STDIN = "students.txt\n" + s.OUTNAME + "\n";
  o.CWD = dir;
  o.OUT = s.OUT;
  o.TIMEOUT = 10;
  o.ENV = env;
  o.ENV.push_back("IOFAULT_LOG=" + log);
  std::vector<std::string> command;
  if (WASM) {
    command = testsupport::WASMRUN(testsupport::WASMPROGRAM(s.PROGRAM));
    o.TIMEOUT = 30;  // node's start, on a loaded machine
  } else {
    command = {s.PROGRAM == "gpalist" ? GPALIST_PATH : GPASORT_PATH};
    o.ENV.push_back(std::string("LD_PRELOAD=") + IOFAULT_PATH);
  }
  OUTCOME r{testsupport::RUN(command, o)};
  r.INPUTKEPT = testsupport::READFILE(dir + "/students.txt") == s.INPUT;
  if (testsupport::EXISTS(dir + "/" + s.OUTNAME))
    r.OUTPUT = testsupport::READFILE(dir + "/" + s.OUTNAME);
  r.CALLS = READLOG(log);
  unlink(log.c_str());
  return r;
}

const char *const KINDS[] = {"eio", "enospc", "efbig", "eintr", "eagain", "short"};

// The ways each call can fail.
std::vector<std::string> KINDSFOR(const CALL &c) {
  const bool transfer = c.NAME == "read" || c.NAME == "write";
  const bool halves = transfer && std::stol(c.ARG) >= 2;
  if (c.NAME == "open") {
    if (c.ARG == "w") return {"eio", "enospc", "eintr"};
    return {"eio", "eintr"};
  }
  if (c.NAME == "read") {
    std::vector<std::string> k{"eio", "eintr", "eagain"};
    if (halves) k.push_back("short");
    return k;
  }
  if (c.NAME == "write") {
    std::vector<std::string> k{"eio", "enospc", "efbig", "eintr", "eagain"};
    if (halves) k.push_back("short");
    return k;
  }
  if (c.NAME == "close") return {"eio", "enospc", "eintr"};
  if (c.NAME == "flock") return {"eagain", "eintr"};  // EAGAIN: held elsewhere
  if (c.NAME == "ftruncate" || c.NAME == "fstat" || c.NAME == "stat") return {"eio", "eintr"};
  return {"eintr"};
}

// The first run's calls, with what each one means for a failure there.
struct PLAN {
  std::vector<CALL> CALLS;
  std::vector<size_t> OUTBEFORE;     // output file bytes written before call i
  std::vector<bool> OUTCLOSED;       // the output file was closed before call i
  std::vector<size_t> CONSOLESTART;  // console bytes written before call i
  std::vector<bool> OPENING;         // call i is a step of opening a named file
  size_t CONSOLEEND = 0;             // where the console's own text ends
};

PLAN MAKEPLAN(const SCENARIO &s, const OUTCOME &first) {
  PLAN p;
  p.CALLS = first.CALLS;
  size_t out = 0, console = 0;
  bool closed = false;
  // The file being opened, until the last step of its open: the
  // truncation for writing; for reading the lock, or where there are no
  // locks (WASI) the same-file rule's look at the last standard handle.
  std::string opening, last, lastof;
  for (const CALL &c : p.CALLS) {
    p.OUTBEFORE.push_back(out);
    p.OUTCLOSED.push_back(closed);
    p.CONSOLESTART.push_back(console);
    if (c.NAME == "open") {
      opening = c.TARGET;
      const bool unlocked = c.ARG != "w" && WASM;
      last = c.ARG == "w" ? "ftruncate" : unlocked ? "fstat" : "flock";
      lastof = unlocked ? "stderr" : opening;
    }
    // Its steps: its own calls, and the looks at the standard handles that
    // the same-file rule compares the opened file with.
    p.OPENING.push_back(!opening.empty() && (c.TARGET == opening || c.NAME == "fstat"));
    if (c.NAME == "write" && c.TARGET == s.OUTNAME) out += std::stoul(c.ARG);
    if (c.NAME == "write" && c.TARGET == "stdout") console += std::stoul(c.ARG);
    if (c.NAME == "close" && c.TARGET == s.OUTNAME) closed = true;
    if (c.NAME == last && c.TARGET == lastof) opening.clear();
  }
  const auto rep = s.CODE != 0 ? testsupport::FINDREPORT(first.CHILD.OUT) : std::nullopt;
  p.CONSOLEEND = rep ? rep->BEFORE.size() : first.CHILD.OUT.size();
  return p;
}

// The run-time error a failure of the call gives; 0: the call is made
// again or the failure loses nothing, so the run must end as the first.
int NUMBERFOR(const SCENARIO &s, const PLAN &p, size_t i, const std::string &kind) {
  const CALL &c = p.CALLS[i];
  if (kind == "eintr" || kind == "short") return 0;
  if (kind == "eagain") {
    if (c.NAME == "flock") return ACCESSDENIED;  // the file is locked by another opener
    return 0;
  }
  // A full disk keeps the system's own number.
  if (c.NAME == "open") return kind == "enospc" ? ENOSPC : ACCESSDENIED;
  if (c.NAME == "read") return ACCESSDENIED;
  if (c.NAME == "write") return DISKWRITEERROR;
  // The console is released at a normal end, and checked like the file.
  if (c.NAME == "close") return c.TARGET == s.OUTNAME || c.TARGET == "stdout" ? DISKWRITEERROR : 0;
  if (c.NAME == "fstat" || c.NAME == "ftruncate") return p.OPENING[i] ? ACCESSDENIED : 0;
  return 0;
}

struct TALLY {
  std::map<std::string, int> RUNS, SAME;
  std::map<std::string, std::map<int, int>> NUMBERED;
  std::map<std::string, int> CALLSBYNAME;
  int CALLS = 0, TOTAL = 0, VIOLATIONS = 0;
};

bool STARTSWITH(const std::string &s, const std::string &head) {
  return s.size() >= head.size() && s.compare(0, head.size(), head) == 0;
}

// The reasons a run did not end as its failure allows; empty: it did.
std::vector<std::string> CHECK(const SCENARIO &s, const PLAN &p, const OUTCOME &first, size_t i,
                               const std::string &kind, int number, const OUTCOME &r) {
  std::vector<std::string> why;
  const CALL &c = p.CALLS[i];
  const RESULT &x = r.CHILD;
  if (x.TIMEDOUT) why.push_back("hung");
  if (x.SIGNAL != 0) why.push_back("ended by signal " + std::to_string(x.SIGNAL));
  if (!x.ERR.empty()) why.push_back("wrote on the standard error");
  if (!r.INPUTKEPT) why.push_back("the input file changed");
  if (i >= r.CALLS.size() || r.CALLS[i].FAILED != kind || r.CALLS[i].NAME != c.NAME)
    why.push_back("the call was not failed as asked (the calls differ from the first run)");
  const bool same_bytes = x.OUT == first.CHILD.OUT && r.OUTPUT == first.OUTPUT;
  if (x.EXITCODE == 0 && !same_bytes) why.push_back("exit 0 after losing output");
  if (number == 0) {
    if (x.EXITCODE != first.CHILD.EXITCODE || !same_bytes)
      why.push_back("did not end as the first run (exit " + std::to_string(x.EXITCODE) + ")");
    return why;
  }

  // A failed write of the console during the ending: its last flush, or
  // the report itself; or the console's release. Nothing more can be
  // written, so there is no report.
  const bool console_write = c.NAME == "write" && c.TARGET == "stdout";
  const bool console_release = c.NAME == "close" && c.TARGET == "stdout";
  const size_t start = p.CONSOLESTART[i];
  const size_t end = console_write ? start + std::stoul(c.ARG) : start;
  const bool at_the_end = (console_write && end >= p.CONSOLEEND) || console_release;
  const std::string &was = first.CHILD.OUT;
  if (at_the_end) {
    const int code = first.CHILD.EXITCODE != 0 ? first.CHILD.EXITCODE : DISKWRITEERROR;
    if (x.EXITCODE != code)
      why.push_back("exit " + std::to_string(x.EXITCODE) + ", not " + std::to_string(code));
    if (x.OUT != was.substr(0, start))
      why.push_back("console is not the first run's up to the failed write");
  } else {
    if (x.EXITCODE != number)
      why.push_back("exit " + std::to_string(x.EXITCODE) + ", not " + std::to_string(number));
    const auto rep = testsupport::FINDREPORT(x.OUT);
    if (!rep) {
      why.push_back("no well-formed report");
    } else {
      if (rep->NUMBER != number) why.push_back("report names " + std::to_string(rep->NUMBER));
      // Up to the failure the console is the first run's; a failed write
      // of the console loses exactly its own block.
      const std::string head = console_write ? was.substr(0, start) : "";
      const std::string rest = rep->BEFORE.substr(std::min(rep->BEFORE.size(), head.size()));
      const std::string from =
          console_write ? was.substr(end, p.CONSOLEEND - end) : was.substr(0, p.CONSOLEEND);
      if (!STARTSWITH(rep->BEFORE, head) || !STARTSWITH(from, rest))
        why.push_back("console before the report is not the first run's up to the failure");
      if (!console_write && rep->BEFORE.size() < start)
        why.push_back("console lost what was written before the failure");
    }
  }

  // The output file: what the writes before the failure put there; all of
  // it once it is closed, or when only its release failed.
  const bool release = (c.NAME == "close" && c.TARGET == s.OUTNAME) || p.OUTCLOSED[i];
  const size_t kept = release ? first.OUTPUT.value_or("").size() : p.OUTBEFORE[i];
  const std::string expect = first.OUTPUT.value_or("").substr(0, kept);
  if (kept == 0) {
    if (r.OUTPUT.has_value() && !r.OUTPUT->empty()) why.push_back("output file is not empty");
  } else if (r.OUTPUT != expect) {
    why.push_back("output file holds " + std::to_string(r.OUTPUT.value_or("").size()) +
                  " bytes, not " + std::to_string(kept));
  }
  if (!release && kept % 256 != 0) why.push_back("output file is not whole blocks");
  // Each run starts without the output file, so its open creates it; a
  // step after that which refuses the open removes it again.
  if (p.OPENING[i] && c.TARGET == s.OUTNAME && c.NAME != "open" && r.OUTPUT.has_value())
    why.push_back("the refused open left the file it created");
  return why;
}

std::string KINDNAME(const std::string &kind) {
  if (kind == "short") return "short count";
  std::string s = kind;
  for (char &ch : s) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  return s;
}

}  // namespace

int main(int argc, char **argv) {
  const bool verbose = argc > 1 && std::strcmp(argv[1], "-v") == 0;
  const auto began = std::chrono::steady_clock::now();
  TALLY t;
  const std::string root = testsupport::TEMPDIR();
  for (const SCENARIO &s : SCENARIOS()) {
    const std::string dir = root + "/run";
    mkdir(dir.c_str(), 0777);
    const OUTCOME first = RUNONCE(s, dir, {});
    // The first run is the reference: it must be the known one.
    bool good = first.CHILD.EXITCODE == s.CODE && first.CHILD.SIGNAL == 0 && !first.CALLS.empty() &&
                first.OUTPUT == s.OUTPUT;
    if (s.CONSOLE) good = good && first.CHILD.OUT == *s.CONSOLE;
    if (s.CODE != 0) good = good && testsupport::FINDREPORT(first.CHILD.OUT).has_value();
    if (!good) {
      std::printf("VIOLATION %s: the run without a failure is not as expected (exit %d)\n",
                  s.NAME.c_str(), first.CHILD.EXITCODE);
      ++t.VIOLATIONS;
      continue;
    }
    const PLAN p = MAKEPLAN(s, first);
    for (size_t i = 0; i < p.CALLS.size(); ++i) {
      const CALL &c = p.CALLS[i];
      ++t.CALLS;
      ++t.CALLSBYNAME[c.NAME];
      for (const std::string &kind : KINDSFOR(c)) {
        const int number = NUMBERFOR(s, p, i, kind);
        const OUTCOME r =
            RUNONCE(s, dir, {"IOFAULT_AT=" + std::to_string(i + 1), "IOFAULT_KIND=" + kind});
        const auto why = CHECK(s, p, first, i, kind, number, r);
        ++t.TOTAL;
        ++t.RUNS[kind];
        if (r.CHILD.EXITCODE == first.CHILD.EXITCODE && r.CHILD.OUT == first.CHILD.OUT &&
            r.OUTPUT == first.OUTPUT)
          ++t.SAME[kind];
        else ++t.NUMBERED[kind][r.CHILD.EXITCODE];
        if (verbose || !why.empty()) {
          std::printf("%s %s: call %zu %s %s %s, %s: exit %d\n", why.empty() ? "ok" : "VIOLATION",
                      s.NAME.c_str(), i + 1, c.NAME.c_str(), c.TARGET.c_str(), c.ARG.c_str(),
                      kind.c_str(), r.CHILD.EXITCODE);
          for (const auto &w : why) std::printf("    %s\n", w.c_str());
        }
        if (!why.empty()) ++t.VIOLATIONS;
      }
    }
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();

  std::printf("\nI/O fault sweep: %zu runs without a failure, %d calls swept, %d runs, %.0f s\n\n",
              SCENARIOS().size(), t.CALLS, t.TOTAL, seconds);
  std::printf("| call | calls swept |\n|---|---|\n");
  for (const auto &[name, n] : t.CALLSBYNAME) std::printf("| `%s` | %d |\n", name.c_str(), n);
  std::printf("\n| failure | runs | ended as without it | ended otherwise, by exit code |\n");
  std::printf("|---|---|---|---|\n");
  for (const char *kind : KINDS) {
    if (t.RUNS[kind] == 0) continue;
    std::string errors;
    for (const auto &[code, n] : t.NUMBERED[kind])
      errors += (errors.empty() ? "" : ", ") + std::to_string(code) + ": " + std::to_string(n);
    std::printf("| %s | %d | %d | %s |\n", KINDNAME(kind).c_str(), t.RUNS[kind], t.SAME[kind],
                errors.empty() ? "none" : errors.c_str());
  }
  std::printf("\nviolations: %d\n", t.VIOLATIONS);
  const char *async = std::getenv("GPA_WASM_ASYNCIFY");
  const std::string build = !WASM                               ? SWEPT_BUILD
                            : async != nullptr && *async == '1' ? "page's WebAssembly"
                                                                : "WebAssembly";
  std::printf("count: %d runs over %d calls of the %s programs, %d violations\n", t.TOTAL, t.CALLS,
              build.c_str(), t.VIOLATIONS);
  return t.VIOLATIONS == 0 ? 0 : 1;
}
