// A whole program (PROGRAM_NAME, built with the sanitizers) on an arbitrary
// input file, in a child process. It must end with exit code 0 or one of
// the run-time errors its input can cause, with a well-formed report that
// names that error, nothing on the standard error, the input file as it
// was, and an output file that holds exactly what the console showed of it
// (all of it after a normal end; after an error, gpasort's whole blocks
// and gpalist nothing).
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "child.h"
#include "fieldio/detail/errors/errors.h"
#include "fuzzcheck.h"
#include "report.h"
#include "texts.h"

using namespace fieldio;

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

// What starts the echo of a record read, and the heading of each listing.
const std::string ECHO = SORT ? "Reading in from in.txt: " : "New Record Is: ";
const std::string HEADING =
    SORT ? "Current contents of linked list: " : "Array of data appears as follows.";

// The console's records part, parsed by its structure: one block per
// record read, each an echo line (in gpalist then an empty line), the
// heading, every record so far with the echoed one among them, and an
// empty line. A record's own text may be any of the programs' fixed
// texts, so no line is taken for what it starts with. Gives the listings.
std::vector<std::vector<std::string>> LISTINGS(const std::vector<std::string> &lines) {
  std::vector<std::vector<std::string>> listings;
  for (size_t i = 0; i < lines.size();) {
    FUZZCHECK(lines[i].starts_with(ECHO));
    const std::string record = lines[i++].substr(ECHO.size());
    if (!SORT) FUZZCHECK(i < lines.size() && lines[i++].empty());
    FUZZCHECK(i < lines.size() && lines[i++] == HEADING);
    std::vector<std::string> listing;
    // A record line is never empty: its age and GPA follow the name.
    while (i < lines.size() && !lines[i].empty()) listing.push_back(lines[i++]);
    FUZZCHECK(i++ < lines.size());
    FUZZCHECK(listing.size() == listings.size() + 1);
    FUZZCHECK(std::find(listing.begin(), listing.end(), record) != listing.end());
    listings.push_back(std::move(listing));
  }
  return listings;
}

// What the output file must hold: in gpasort every snapshot, its heading,
// its records and an empty line; in gpalist the last listing.
std::string EXPECTEDFILE(const std::vector<std::vector<std::string>> &listings) {
  std::string e;
  if (!SORT) {
    if (!listings.empty())
      for (const std::string &line : listings.back()) e += line + "\r\n";
    return e;
  }
  for (const auto &listing : listings) {
    e += HEADING + "\r\n";
    for (const std::string &line : listing) e += line + "\r\n";
    e += "\r\n";
  }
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
    FUZZCHECK(code == FLOATOVERFLOW ? trace >= 1 : trace == 1);
    console = report->BEFORE;
  }
  FUZZCHECK(code == r.EXITCODE);
  std::vector<std::string> lines = LINES(console);
  int kind = 0;
  switch (code) {
    case 0:
      kind = 0;
      break;
    case INVALIDNUMBER:
      kind = 1;
      break;  // malformed age or GPA, or no GPA left
    case OUTOFRANGE:
      kind = 2;
      break;  // age out of range
    case FLOATOVERFLOW:
      kind = 3;
      break;  // GPA beyond REAL
    default:
      FUZZCHECK(!"an exit code the input cannot cause");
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
    FUZZCHECK(std::equal(closing.begin(), closing.end(),
                         lines.end() - static_cast<long>(closing.size())));
    lines.resize(lines.size() - closing.size());
  }

  const auto listings = LISTINGS(lines);
  const size_t records = listings.size();
  const std::string expected = EXPECTEDFILE(listings);
  if (code == 0) {
    FUZZCHECK(file == expected);
    if (!SORT) FUZZCHECK(records >= 1);  // even an empty file is one record
  } else if (SORT) {
    FUZZCHECK(file == expected.substr(0, testsupport::WHOLEBLOCKS(expected.size())));
  } else {
    FUZZCHECK(file.empty());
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
