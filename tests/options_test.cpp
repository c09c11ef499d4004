// --help and --version where the standard output cannot take their text:
// the program must say so with its exit code, not report success. A bad
// argument does not involve the standard output at all.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "child.h"

namespace {

using testsupport::Stdout;

struct Case {
  const char *name;
  const char *program;
  std::vector<std::string> args;
  Stdout out;
  int exit_code;
};

const Case CASES[] = {
    // The usage text fills more than one 256-byte block; the version line
    // into a pipe is written only by the last flush.
    {"ListHelpOnFullDevice", GPALIST_PATH, {"--help"}, Stdout::dev_full, 101},
    {"SortHelpOnClosedPipe", GPASORT_PATH, {"--help"}, Stdout::closed_pipe, 101},
    {"ListVersionOnClosedPipe", GPALIST_PATH, {"--version"}, Stdout::closed_pipe, 101},
    {"SortVersionOnFullDevice", GPASORT_PATH, {"--version"}, Stdout::dev_full, 101},
    {"ListBadArgumentOnFullDevice", GPALIST_PATH, {"-v"}, Stdout::dev_full, 2},
    {"SortBadArgumentOnClosedPipe", GPASORT_PATH, {"-v"}, Stdout::closed_pipe, 2},
};

void PrintTo(const Case &c, std::ostream *os) { *os << c.name; }

class BrokenOutput : public testing::TestWithParam<Case> {};

TEST_P(BrokenOutput, ExitCodeTells) {
  const Case &c = GetParam();
  std::vector<std::string> argv = {c.program};
  argv.insert(argv.end(), c.args.begin(), c.args.end());
  testsupport::Options o;
  o.out = c.out;
  o.timeout_seconds = 30;
  const auto r = testsupport::run(argv, o);
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.exit_code, c.exit_code);
  if (c.exit_code == 2) {
    EXPECT_NE(r.err.find("-v"), std::string::npos) << r.err;
  } else {
    EXPECT_EQ(r.err, "");
  }
}

INSTANTIATE_TEST_SUITE_P(Table, BrokenOutput, testing::ValuesIn(CASES),
                         [](const testing::TestParamInfo<Case> &i) { return i.param.name; });

}  // namespace
