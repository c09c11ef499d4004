// A whole program (PROGRAM_NAME, built with the sanitizers) on an arbitrary
// input file, in a child process. It must end with exit code 0 or one of
// the run-time errors its input can cause, with a well-formed report that
// names that error, nothing on the standard error, the input file as it
// was, and an output file that holds exactly what the console showed of it
// (all of it after a normal end; after an error, gpasort's whole blocks
// and gpalist nothing).
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

#include "child.h"
#include "fuzzcheck.h"
#include "report.h"
#include "texts.h"

namespace {

using testsupport::OPTIONS;
using testsupport::RESULT;

constexpr std::string_view NAME = PROGRAM_NAME;
const bool SORT = NAME == "gpasort";

// Behaviour the parent can see, as coverage: exit code by record count and
// backtrace length, so that inputs that change them are kept.
__attribute__((section("__libfuzzer_extra_counters"))) uint8_t SEEN[6][12][4];

std::vector<std::string> LINES(std::string_view s) {
  std::vector<std::string> lines;
  size_t at = 0;
  for (size_t e; (e = s.find("\r\n", at)) != std::string_view::npos; at = e + 2)
    lines.emplace_back(s.substr(at, e - at));
  FUZZCHECK(at == s.size());  // every line ends with CR LF
  return lines;
}

// What gpasort's output file must hold: the console's snapshots.
std::string SNAPSHOTS(const std::vector<std::string> &body) {
  std::string e;
  for (const std::string &line : body)
    if (line.rfind("Reading in from in.txt: ", 0) != 0) e += line + "\r\n";
  return e;
}

// What gpalist's output file must hold: the console's last listing.
std::string LASTLISTING(const std::vector<std::string> &body, size_t &records) {
  records = 0;
  size_t last = body.size();
  for (size_t i = 0; i < body.size(); ++i) {
    if (body[i].rfind("New Record Is: ", 0) == 0) ++records;
    if (body[i] == "Array of data appears as follows.") last = i;
  }
  std::string e;
  for (size_t i = last + 1; i < body.size() && !body[i].empty(); ++i) e += body[i] + "\r\n";
  return e;
}

void CHECKRUN(const std::string &input) {
  static const std::string dir = testsupport::TEMPDIR();
  const std::string in = dir + "/in.txt", out = dir + "/out.txt";
  testsupport::WRITEFILE(in, input);
  unlink(out.c_str());

  OPTIONS o;
  o.STDIN = "in.txt\nout.txt\n";
  o.CWD = dir;
  o.TIMEOUT = 20;
  const RESULT r = testsupport::RUN({PROGRAM_PATH}, o);

  FUZZCHECK(!r.TIMEDOUT);
  FUZZCHECK(r.SIGNAL == 0);
  if (!r.ERR.empty()) std::fprintf(stderr, "%s", r.ERR.c_str());
  FUZZCHECK(r.ERR.empty());
  FUZZCHECK(testsupport::READFILE(in) == input);
  FUZZCHECK(testsupport::EXISTS(out));
  const std::string file = testsupport::READFILE(out);

  // A failure is reported in the main body: one backtrace line, its
  // return into the start-up code. Only a GPA beyond even EXTENDED's range
  // faults deeper, in the reader's scaling, whose calls then come first.
  std::string console = r.OUT;
  int code = 0, trace = 0;
  if (r.EXITCODE != 0) {
    const auto report = testsupport::FINDREPORT(r.OUT);
    FUZZCHECK(report);
    code = report->NUMBER;
    trace = static_cast<int>(report->TRACE.size());
    FUZZCHECK(code == 205 ? trace >= 1 : trace == 1);
    console = report->BEFORE;
  }
  FUZZCHECK(code == r.EXITCODE);
  std::vector<std::string> lines = LINES(console);
  int kind = 0;
  switch (code) {
    case 0: kind = 0; break;
    case 106: kind = 1; break;  // malformed age or GPA, or no GPA left
    case 201: kind = 2; break;  // age out of range
    case 205: kind = 3; break;  // GPA beyond REAL
    default: FUZZCHECK(!"an exit code the input cannot cause");
  }

  // The records' part of the console: after the dialogue, before the
  // closing text.
  const std::string header =
      SORT ? "The output file is: out.txt" : "What name would you like the output file to have?";
  size_t h = 0;
  while (h < lines.size() && lines[h] != header) ++h;
  FUZZCHECK(h < lines.size());
  lines.erase(lines.begin(), lines.begin() + static_cast<long>(h) + 1 + SORT);
  if (code == 0) {
    const std::vector<std::string> closing =
        SORT ? std::vector<std::string>{"Just a reminder that:", "The input file is: in.txt",
                                        "The output file is: out.txt", "", "END OF PROGRAM"}
             : std::vector<std::string>{
                   "The input file used was \"in.txt\" and the output file used was "
                   "\"out.txt\". The program is now successfully finished."};
    FUZZCHECK(lines.size() >= closing.size());
    FUZZCHECK(std::equal(closing.begin(), closing.end(), lines.end() - static_cast<long>(closing.size())));
    lines.resize(lines.size() - closing.size());
  }

  size_t records = 0;
  if (SORT) {
    const std::string expected = SNAPSHOTS(lines);
    for (const std::string &l : lines) records += l.rfind("Reading in from in.txt: ", 0) == 0;
    if (code == 0) {
      FUZZCHECK(file == expected);
    } else {
      FUZZCHECK(file == expected.substr(0, testsupport::WHOLEBLOCKS(expected.size())));
    }
  } else {
    const std::string expected = LASTLISTING(lines, records);
    if (code == 0) {
      FUZZCHECK(records >= 1);
      FUZZCHECK(file == expected);
      FUZZCHECK(LINES(file).size() == records);
    } else {
      FUZZCHECK(file.empty());
    }
  }

  size_t bucket = 0;
  while (bucket < 11 && (size_t{1} << bucket) <= records) ++bucket;
  ++SEEN[kind][bucket][trace < 3 ? trace : 3];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  CHECKRUN(std::string(reinterpret_cast<const char *>(data), size));
  return 0;
}
