// --help and --version where the standard output cannot take their text:
// the program must say so with its exit code, not report success. A bad
// argument does not involve the standard output at all.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "child.h"
#include "errors/errors.h"

using namespace fieldio;

namespace {

using testsupport::OUTTO;

struct CASE {
  const char *NAME;
  const char *PROGRAM;
  std::vector<std::string> ARGS;
  OUTTO OUT;
  int EXITCODE;
};

const CASE CASES[] = {
    // The usage text fills more than one 256-byte block; the version line
    // into a pipe is written only by the last flush.
    {"ListHelpOnFullDevice", GPALIST_PATH, {"--help"}, OUTTO::DEVFULL, DISKWRITEERROR},
    {"SortHelpOnClosedPipe", GPASORT_PATH, {"--help"}, OUTTO::CLOSEDPIPE, DISKWRITEERROR},
    {"ListVersionOnClosedPipe", GPALIST_PATH, {"--version"}, OUTTO::CLOSEDPIPE, DISKWRITEERROR},
    {"SortVersionOnFullDevice", GPASORT_PATH, {"--version"}, OUTTO::DEVFULL, DISKWRITEERROR},
    {"ListBadArgumentOnFullDevice", GPALIST_PATH, {"-v"}, OUTTO::DEVFULL, 2},
    {"SortBadArgumentOnClosedPipe", GPASORT_PATH, {"-v"}, OUTTO::CLOSEDPIPE, 2},
};

void PrintTo(const CASE &c, std::ostream *os) { *os << c.NAME; }

class BrokenOutput : public testing::TestWithParam<CASE> {};

TEST_P(BrokenOutput, ExitCodeTells) {
  const CASE &c = GetParam();
  std::vector<std::string> argv = {c.PROGRAM};
  argv.insert(argv.end(), c.ARGS.begin(), c.ARGS.end());
  const auto r = testsupport::RUN(argv, {.OUT = c.OUT, .TIMEOUT = 30});
  EXPECT_EQ(r.SIGNAL, 0);
  EXPECT_EQ(r.EXITCODE, c.EXITCODE);
  if (c.EXITCODE == 2) {
    EXPECT_NE(r.ERR.find("-v"), std::string::npos) << r.ERR;
  } else {
    EXPECT_EQ(r.ERR, "");
  }
}

INSTANTIATE_TEST_SUITE_P(Table, BrokenOutput, testing::ValuesIn(CASES),
                         [](const testing::TestParamInfo<CASE> &i) { return i.param.NAME; });

}  // namespace
