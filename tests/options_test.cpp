// --help and --version where the standard output cannot take their text:
// the program must say so with its exit code, not report success. A bad
// argument does not involve the standard output at all.
#include <gtest/gtest.h>

#include "cases/crossplatform.h"
#include "fieldio/detail/run/arguments.h"
#include "runcase.h"

namespace {

using testsupport::OUTTO;

struct ROW {
  const char *NAME;
  const char *PROGRAM;
  const char *ARGUMENT;
  OUTTO OUT;
  int EXITCODE;  // USAGEEXIT: refused on the standard error
};

const ROW ROWS[] = {
    // The usage text fills more than one 256-byte block; the version line
    // into a pipe is written only by the last flush.
    {"ListHelpOnFullDevice", "gpalist", "--help", OUTTO::DEVFULL, DISKWRITEERROR},
    {"SortHelpOnClosedPipe", "gpasort", "--help", OUTTO::CLOSEDPIPE, DISKWRITEERROR},
    {"ListVersionOnClosedPipe", "gpalist", "--version", OUTTO::CLOSEDPIPE, DISKWRITEERROR},
    {"SortVersionOnFullDevice", "gpasort", "--version", OUTTO::DEVFULL, DISKWRITEERROR},
    {"ListBadArgumentOnFullDevice", "gpalist", "-v", OUTTO::DEVFULL, run::USAGEEXIT},
    {"SortBadArgumentOnClosedPipe", "gpasort", "-v", OUTTO::CLOSEDPIPE, run::USAGEEXIT},
};

cases::CASE RUNOF(const ROW &r) {
  cases::CASE c{.NAME = r.NAME, .PROGRAM = r.PROGRAM, .ARGS = {r.ARGUMENT}, .OUT = r.OUT};
  if (r.EXITCODE == run::USAGEEXIT) {
    c.EXIT = run::USAGEEXIT;
    c.ERRORTEXT = crossplatform::ARGUMENTERROR(c.PROGRAM, r.ARGUMENT);
  } else {
    c.ERROR = r.EXITCODE;
  }
  return c;
}

class BrokenOutput : public testing::TestWithParam<cases::CASE> {};

TEST_P(BrokenOutput, ExitCodeTells) { testsupport::RUNCASE(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Table, BrokenOutput, testing::ValuesIn(cases::BUILT(ROWS, RUNOF)),
                         testsupport::CASENAME);

}  // namespace
