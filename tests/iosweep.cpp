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
//     console, with no report and 101 (the first run's own error number
//     if it had one);
//   - never 0 when anything was lost;
//   - with the input file unchanged and the output file holding what the
//     writes before the failure put there: nothing, whole 256-byte blocks,
//     or everything when only the release of the written file failed.
// Prints the table of runs by kind and outcome; exits 1 on any violation.
//
//   iosweep [-v]     -v: one line per run
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "cases/crossplatform.h"
#include "child.h"
#include "report.h"

namespace {

using namespace crossplatform;
using testsupport::Options;
using testsupport::Result;
using testsupport::Stdout;

struct Scenario {
  std::string name;
  std::string program;  // path
  std::string input;    // students.txt
  std::string outname;  // the output file's name
  Stdout out;           // where the console goes
  int code;             // the run-time error it ends with; 0: none
  std::optional<std::string> console;  // the whole console, when known
  std::optional<std::string> output;   // the whole output file, when known
};

std::string Replace(std::string s, const std::string &from, const std::string &to) {
  return s.replace(s.find(from), from.size(), to);
}

std::vector<Scenario> Scenarios() {
  const std::string list_error = Replace(LISTWORKEDINPUT, "Evans\n23\n", "Evans\nold\n");
  std::vector<Scenario> all;
  for (Stdout out : {Stdout::pipe, Stdout::file}) {
    const std::string to = out == Stdout::pipe ? ", console to a pipe" : ", console to a file";
    all.push_back({"gpalist worked example" + to, GPALIST_PATH, LISTWORKEDINPUT, "ranked.txt",
                   out, 0, LISTWORKEDCONSOLE, LISTWORKEDOUTPUT});
    all.push_back({"gpalist malformed age (106)" + to, GPALIST_PATH, list_error, "ranked.txt",
                   out, 106, std::nullopt, ""});
    all.push_back({"gpasort worked example" + to, GPASORT_PATH, SORTWORKEDINPUT, "report.txt",
                   out, 0, SORTWORKEDCONSOLE, SORTWORKEDOUTPUT});
    all.push_back({"gpasort GPA too large (205)" + to, GPASORT_PATH, SORTBADFOURTHINPUT,
                   "report.txt", out, 205, std::nullopt, SORTTHREESNAPSHOTS.substr(0, 256)});
  }
  return all;
}

// One call as the shim logged it.
struct Call {
  std::string name, file, arg, failed;
};

std::vector<Call> ReadLog(const std::string &path) {
  std::vector<Call> calls;
  std::istringstream in(testsupport::file_exists(path) ? testsupport::read_file(path) : "");
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    long n;
    Call c;
    words >> n >> c.name >> c.file >> c.arg >> c.failed;
    calls.push_back(c);
  }
  return calls;
}

// What one run left behind.
struct Outcome {
  Result result;
  bool input_kept = false;
  std::optional<std::string> output = {};  // absent: no output file
  std::vector<Call> calls = {};
};

Outcome Run(const Scenario &s, const std::string &dir, const std::vector<std::string> &env) {
  testsupport::write_file(dir + "/students.txt", s.input);
  unlink((dir + "/" + s.outname).c_str());
  const std::string log = dir + "/../" + std::to_string(getpid()) + ".calls";
  unlink(log.c_str());
  Options o;
  o.stdin_bytes = "students.txt\n" + s.outname + "\n";
  o.cwd = dir;
  o.out = s.out;
  o.timeout_seconds = 10;
  o.env = env;
  o.env.push_back(std::string("LD_PRELOAD=") + IOFAULT_PATH);
  o.env.push_back("IOFAULT_LOG=" + log);
  Outcome r{testsupport::run({s.program}, o)};
  r.input_kept = testsupport::read_file(dir + "/students.txt") == s.input;
  if (testsupport::file_exists(dir + "/" + s.outname))
    r.output = testsupport::read_file(dir + "/" + s.outname);
  r.calls = ReadLog(log);
  unlink(log.c_str());
  return r;
}

const char *const KINDS[] = {"eio", "enospc", "efbig", "eintr", "eagain", "short"};

// The ways each call can fail.
std::vector<std::string> KindsFor(const Call &c) {
  const bool transfer = c.name == "read" || c.name == "write";
  const bool halves = transfer && std::stol(c.arg) >= 2;
  if (c.name == "open") {
    if (c.arg == "w") return {"eio", "enospc", "eintr"};
    return {"eio", "eintr"};
  }
  if (c.name == "read") {
    std::vector<std::string> k{"eio", "eintr", "eagain"};
    if (halves) k.push_back("short");
    return k;
  }
  if (c.name == "write") {
    std::vector<std::string> k{"eio", "enospc", "efbig", "eintr", "eagain"};
    if (halves) k.push_back("short");
    return k;
  }
  if (c.name == "close") return {"eio", "enospc", "eintr"};
  if (c.name == "flock") return {"eagain", "eintr"};  // EAGAIN: held elsewhere
  if (c.name == "ftruncate" || c.name == "fstat" || c.name == "stat") return {"eio", "eintr"};
  return {"eintr"};
}

// The first run's calls, with what each one means for a failure there.
struct Plan {
  std::vector<Call> calls;
  std::vector<size_t> out_before;     // output file bytes written before call i
  std::vector<bool> out_closed;       // the output file was closed before call i
  std::vector<size_t> console_start;  // console bytes written before call i
  std::vector<bool> opening;          // call i is a step of opening a named file
  size_t console_end = 0;             // where the console's own text ends
};

Plan MakePlan(const Scenario &s, const Outcome &first) {
  Plan p;
  p.calls = first.calls;
  size_t out = 0, console = 0;
  bool closed = false;
  // The file being opened, until the last step of its open: the lock for
  // reading, the truncation for writing.
  std::string opening, last;
  for (const Call &c : p.calls) {
    p.out_before.push_back(out);
    p.out_closed.push_back(closed);
    p.console_start.push_back(console);
    if (c.name == "open") {
      opening = c.file;
      last = c.arg == "w" ? "ftruncate" : "flock";
    }
    p.opening.push_back(!opening.empty() && c.file == opening);
    if (c.name == "write" && c.file == s.outname) out += std::stoul(c.arg);
    if (c.name == "write" && c.file == "stdout") console += std::stoul(c.arg);
    if (c.name == "close" && c.file == s.outname) closed = true;
    if (c.name == last && c.file == opening) opening.clear();
  }
  testsupport::Report rep;
  p.console_end = s.code != 0 && testsupport::split_report(first.result.out, rep)
                      ? rep.before.size()
                      : first.result.out.size();
  return p;
}

// The run-time error a failure of the call gives; 0: the call is made
// again or the failure loses nothing, so the run must end as the first.
int NumberFor(const Scenario &s, const Plan &p, size_t i, const std::string &kind) {
  const Call &c = p.calls[i];
  if (kind == "eintr" || kind == "short") return 0;
  if (kind == "eagain") {
    if (c.name == "flock") return 5;  // the file is locked by another opener
    return 0;
  }
  if (c.name == "open") return kind == "enospc" ? ENOSPC : 5;  // the system's own number
  if (c.name == "read") return 5;
  if (c.name == "write") return 101;
  if (c.name == "close") return c.file == s.outname ? 101 : 0;
  if (c.name == "fstat" || c.name == "ftruncate") return p.opening[i] ? 5 : 0;
  return 0;
}

struct Tally {
  std::map<std::string, int> runs, same;
  std::map<std::string, std::map<int, int>> numbered;
  std::map<std::string, int> calls_by_name;
  int calls = 0, total = 0, violations = 0;
};

bool StartsWith(const std::string &s, const std::string &head) {
  return s.size() >= head.size() && s.compare(0, head.size(), head) == 0;
}

// The reasons a run did not end as its failure allows; empty: it did.
std::vector<std::string> Check(const Scenario &s, const Plan &p, const Outcome &first,
                               size_t i, const std::string &kind, int number,
                               const Outcome &r) {
  std::vector<std::string> why;
  const Call &c = p.calls[i];
  const Result &x = r.result;
  if (x.timed_out) why.push_back("hung");
  if (x.signal != 0) why.push_back("ended by signal " + std::to_string(x.signal));
  if (!x.err.empty()) why.push_back("wrote on the standard error");
  if (!r.input_kept) why.push_back("the input file changed");
  if (i >= r.calls.size() || r.calls[i].failed != kind || r.calls[i].name != c.name)
    why.push_back("the call was not failed as asked (the calls differ from the first run)");
  const bool same_bytes = x.out == first.result.out && r.output == first.output;
  if (x.exit_code == 0 && !same_bytes) why.push_back("exit 0 after losing output");
  if (number == 0) {
    if (x.exit_code != first.result.exit_code || !same_bytes)
      why.push_back("did not end as the first run (exit " + std::to_string(x.exit_code) + ")");
    return why;
  }

  // A failed write of the console during the ending: its last flush, or
  // the report itself. Nothing more can be written, so there is no report.
  const bool console_write = c.name == "write" && c.file == "stdout";
  const size_t start = p.console_start[i];
  const size_t end = console_write ? start + std::stoul(c.arg) : start;
  const bool at_the_end = console_write && end >= p.console_end;
  const std::string &was = first.result.out;
  if (at_the_end) {
    const int code = first.result.exit_code != 0 ? first.result.exit_code : 101;
    if (x.exit_code != code) why.push_back("exit " + std::to_string(x.exit_code) + ", not " + std::to_string(code));
    if (x.out != was.substr(0, start)) why.push_back("console is not the first run's up to the failed write");
  } else {
    testsupport::Report rep;
    if (x.exit_code != number)
      why.push_back("exit " + std::to_string(x.exit_code) + ", not " + std::to_string(number));
    if (!testsupport::split_report(x.out, rep)) {
      why.push_back("no well-formed report");
    } else {
      if (rep.number != number) why.push_back("report names " + std::to_string(rep.number));
      // Up to the failure the console is the first run's; a failed write
      // of the console loses exactly its own block.
      const std::string head = console_write ? was.substr(0, start) : "";
      const std::string rest = rep.before.substr(std::min(rep.before.size(), head.size()));
      const std::string from = console_write ? was.substr(end, p.console_end - end)
                                             : was.substr(0, p.console_end);
      if (!StartsWith(rep.before, head) || !StartsWith(from, rest))
        why.push_back("console before the report is not the first run's up to the failure");
      if (!console_write && rep.before.size() < start)
        why.push_back("console lost what was written before the failure");
    }
  }

  // The output file: what the writes before the failure put there; all of
  // it once it is closed, or when only its release failed.
  const bool release = (c.name == "close" && c.file == s.outname) || p.out_closed[i];
  const size_t kept = release ? first.output.value_or("").size() : p.out_before[i];
  const std::string expect = first.output.value_or("").substr(0, kept);
  if (kept == 0) {
    if (r.output.has_value() && !r.output->empty()) why.push_back("output file is not empty");
  } else if (r.output != expect) {
    why.push_back("output file holds " + std::to_string(r.output.value_or("").size()) +
                  " bytes, not " + std::to_string(kept));
  }
  if (!release && kept % 256 != 0) why.push_back("output file is not whole blocks");
  return why;
}

std::string Upper(const std::string &kind) {
  if (kind == "short") return "short count";
  std::string s = kind;
  for (char &ch : s) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  return s;
}

}  // namespace

int main(int argc, char **argv) {
  const bool verbose = argc > 1 && std::strcmp(argv[1], "-v") == 0;
  const auto began = std::chrono::steady_clock::now();
  Tally t;
  const std::string root = testsupport::make_temp_dir();
  for (const Scenario &s : Scenarios()) {
    const std::string dir = root + "/run";
    mkdir(dir.c_str(), 0777);
    const Outcome first = Run(s, dir, {});
    // The first run is the reference: it must be the known one.
    bool good = first.result.exit_code == s.code && first.result.signal == 0 &&
                !first.calls.empty() && first.output == s.output;
    if (s.console) good = good && first.result.out == *s.console;
    testsupport::Report rep;
    if (s.code != 0) good = good && testsupport::split_report(first.result.out, rep);
    if (!good) {
      std::printf("VIOLATION %s: the run without a failure is not as expected (exit %d)\n",
                  s.name.c_str(), first.result.exit_code);
      ++t.violations;
      continue;
    }
    const Plan p = MakePlan(s, first);
    for (size_t i = 0; i < p.calls.size(); ++i) {
      const Call &c = p.calls[i];
      ++t.calls;
      ++t.calls_by_name[c.name];
      for (const std::string &kind : KindsFor(c)) {
        const int number = NumberFor(s, p, i, kind);
        const Outcome r = Run(s, dir, {"IOFAULT_AT=" + std::to_string(i + 1), "IOFAULT_KIND=" + kind});
        const auto why = Check(s, p, first, i, kind, number, r);
        ++t.total;
        ++t.runs[kind];
        if (r.result.exit_code == first.result.exit_code && r.result.out == first.result.out &&
            r.output == first.output)
          ++t.same[kind];
        else
          ++t.numbered[kind][r.result.exit_code];
        if (verbose || !why.empty()) {
          std::printf("%s %s: call %zu %s %s %s, %s: exit %d\n", why.empty() ? "ok" : "VIOLATION",
                      s.name.c_str(), i + 1, c.name.c_str(), c.file.c_str(), c.arg.c_str(),
                      kind.c_str(), r.result.exit_code);
          for (const auto &w : why) std::printf("    %s\n", w.c_str());
        }
        if (!why.empty()) ++t.violations;
      }
    }
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();

  std::printf("\nI/O fault sweep: %zu runs without a failure, %d calls swept, %d runs, %.0f s\n\n",
              Scenarios().size(), t.calls, t.total, seconds);
  std::printf("| call | calls swept |\n|---|---|\n");
  for (const auto &[name, n] : t.calls_by_name) std::printf("| `%s` | %d |\n", name.c_str(), n);
  std::printf("\n| failure | runs | ended as without it | ended otherwise, by exit code |\n");
  std::printf("|---|---|---|---|\n");
  for (const char *kind : KINDS) {
    if (t.runs[kind] == 0) continue;
    std::string errors;
    for (const auto &[code, n] : t.numbered[kind])
      errors += (errors.empty() ? "" : ", ") + std::to_string(code) + ": " + std::to_string(n);
    std::printf("| %s | %d | %d | %s |\n", Upper(kind).c_str(), t.runs[kind], t.same[kind],
                errors.empty() ? "none" : errors.c_str());
  }
  std::printf("\nviolations: %d\n", t.violations);
  std::printf("count: %d runs over %d calls of the %s programs, %d violations\n", t.total,
              t.calls, SWEPT_BUILD, t.violations);
  return t.violations == 0 ? 0 : 1;
}
