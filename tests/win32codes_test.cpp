// The Win32 numbers behind run-time errors: failed calls and exceptions;
// and, under wine, the same-file rule at named pipes.
#include "fieldio/detail/platform/win32codes.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>

#include "child.h"
#include "wine.h"

using namespace fieldio;
using namespace fieldio::platform;

namespace {

struct MAPPING {
  uint32_t FROM;
  uint16_t TO;
};

// Under wine, a failure or an exception that a run can meet, really met
// by one of the Windows build's test programs: the number or code the
// system gives, and the run-time number the runtime makes of it.
struct RAISED {
  const char *KIND;  // the test program's argument
  uint32_t CODE;
  int RUNTIME;
};

void PrintTo(const RAISED &r, std::ostream *os) { *os << r.KIND; }

// A row's test name: its kind without the dashes.
template <class ROW>
std::string KINDNAME(const testing::TestParamInfo<ROW> &i) {
  std::string s = i.param.KIND;
  std::erase(s, '-');
  return s;
}

// Runs one of the Windows build's test programs under wine, in a fresh
// folder with the kind as its argument: it must succeed with the line.
void EXPECTLINE(const char *program, const char *kind, const std::string &line) {
  const std::string bin = testsupport::WINDOWSBUILD();
  if (bin.empty()) GTEST_SKIP() << "GPA_WINDOWS_BIN_DIR names no Windows build";
  auto command = testsupport::WINE(bin + "/" + program);
  command.push_back(kind);
  const auto r = testsupport::RUN(command, {.CWD = testsupport::TEMPDIR()});
  EXPECT_EQ(r.EXITCODE, 0) << r.ERR;
  // Its C library writes the line end as Windows text does.
  EXPECT_EQ(r.OUT, line + "\r\n");
}

// Calls that really fail (tests/win32errors.cpp). Too many open files (4)
// is not among them: Windows sets no small limit on a process's handles,
// so no run reaches it.
const RAISED FAILURES[] = {
    {"missing-file", 2, FILENOTFOUND},
    {"missing-directory", 3, PATHNOTFOUND},
    {"directory-as-file", 5, ACCESSDENIED},
    {"closed-handle", 6, INVALIDHANDLE},
    {"held-file", 32, ACCESSDENIED},  // sharing violation
    {"directory-not-empty", 145, ACCESSDENIED},
    {"existing-directory", 183, ACCESSDENIED},  // already exists
    {"write-to-reading-handle", 5, ACCESSDENIED},
};

class WineWin32Errors : public testing::TestWithParam<RAISED> {};

TEST_P(WineWin32Errors, MappedFromTheSystemsOwnNumber) {
  const RAISED &f = GetParam();
  EXPECTLINE("win32errors.exe", f.KIND, std::to_string(f.CODE) + " " + std::to_string(f.RUNTIME));
}

INSTANTIATE_TEST_SUITE_P(CrossPlatform, WineWin32Errors, testing::ValuesIn(FAILURES),
                         KINDNAME<RAISED>);

// Under wine, the same-file rule at named pipes (tests/win32pipes.cpp):
// the run-time number of each open of a pipe by its name. The pipe behind
// a standard handle, or one the program holds, is refused with 5, whatever
// the case of its name or its prefix; once closed, or when it is no other
// stream's, it opens.
struct PIPECASE {
  const char *KIND;  // win32pipes.exe's argument
  const char *NUMBERS;
};

const PIPECASE PIPECASES[] = {
    {"standard-input", "5"}, {"standard-output", "5"}, {"question-prefix", "5"},
    {"held", "0 5 0"},       {"unheld", "0"},          {"many", "0 0 0 0 0 0 5"},
};

void PrintTo(const PIPECASE &c, std::ostream *os) { *os << c.KIND; }

class WinePipes : public testing::TestWithParam<PIPECASE> {};

TEST_P(WinePipes, SameFileRule) {
  EXPECTLINE("win32pipes.exe", GetParam().KIND, GetParam().NUMBERS);
}

INSTANTIATE_TEST_SUITE_P(CrossPlatform, WinePipes, testing::ValuesIn(PIPECASES),
                         KINDNAME<PIPECASE>);

// The numbers no run under wine gives.
TEST(MapWin32Error, Table) {
  const MAPPING cases[] = {
      {4, TOOMANYOPENFILES},
      {8, 8},  // other numbers below 19 stay
      {18, 18},
      {19, WRITEPROTECTED},  // first of the shifted run
      {25, WRITEPROTECTED + 6},
      {31, GENERALFAILURE},  // last of it
      {33, 33},              // lock violation is not shifted
      {112, 112},            // disk full: its own number
      {0x12345, 0x2345},     // cut to 16 bits
      {0x10000, 0xFFFF},     // ...but never to 0, which would mean success
  };
  for (const auto &c : cases) EXPECT_EQ(MAPWIN32ERROR(c.FROM), c.TO) << c.FROM;
}

// Exceptions really raised (tests/win32exceptions.cpp).
const RAISED EXCEPTIONS[] = {
    {"access-violation", 0xC0000005, ACCESSVIOLATION},
    {"illegal-instruction", 0xC000001D, ACCESSVIOLATION},
    {"privileged-instruction", 0xC0000096, PRIVILEGEDINSTRUCTION},
    {"integer-division-by-zero", 0xC0000094, DIVISIONBYZERO},
    // The processor traps a quotient that does not fit as a zero divisor,
    // and wine reports it so; Windows gives 0xC0000095. The platform
    // layer tells the two apart itself.
    {"integer-overflow", 0xC0000094, DIVISIONBYZERO},
    {"stack-overflow", 0xC00000FD, STACKOVERFLOW},
    {"float-division-by-zero", 0xC000008E, DIVISIONBYZERO},
    {"float-overflow", 0xC0000091, FLOATOVERFLOW},
    {"float-underflow", 0xC0000093, FLOATUNDERFLOW},
    {"float-invalid", 0xC0000090, INVALIDOPERATION},
    {"float-stack-check", 0xC0000092, INVALIDOPERATION},
    // Wine reports a denormal operand as an underflow: Linux signals the
    // two alike. Windows gives 0xC000008D.
    {"float-denormal", 0xC0000093, FLOATUNDERFLOW},
    {"float-inexact", 0xC000008F, INVALIDOPERATION},
};

std::string HEX(uint32_t code) {
  char s[9];
  std::snprintf(s, sizeof s, "%08X", static_cast<unsigned>(code));
  return s;
}

class WineWin32Exceptions : public testing::TestWithParam<RAISED> {};

TEST_P(WineWin32Exceptions, RaisedAndMapped) {
  const RAISED &e = GetParam();
  EXPECTLINE("win32exceptions.exe", e.KIND, HEX(e.CODE) + " " + std::to_string(e.RUNTIME));
}

INSTANTIATE_TEST_SUITE_P(CrossPlatform, WineWin32Exceptions, testing::ValuesIn(EXCEPTIONS),
                         KINDNAME<RAISED>);

// The codes no run under wine gives.
TEST(MapWin32Exception, Table) {
  const MAPPING cases[] = {
      // What wine reports as another code (above).
      {0xC0000095, INTEGEROVERFLOW},
      {0xC000008D, FLOATUNDERFLOW},  // denormal operand
      // The instruction that raises it does not exist in 64-bit mode.
      {0xC000008C, OUTOFRANGE},  // array bounds exceeded
      // The status of a console process ended by Ctrl+C, raised in it only
      // under a debugger.
      {0xC000013A, CONTROLCEXIT},
      // Other error-severity codes: no allocation of the runtime asks for
      // an exception, and the SSE exceptions stay masked.
      {0xC0000017, CONTROLCEXIT},  // no memory
      {0xC00002B5, CONTROLCEXIT},  // multiple floating-point traps
      // Below error severity, and raised by no run.
      {0x80000003, UNKNOWNFAULT},  // breakpoint: a warning, not an error
      {0x40010005, UNKNOWNFAULT},  // informational
      {0x00000000, UNKNOWNFAULT},
  };
  for (const auto &c : cases) EXPECT_EQ(MAPWIN32EXCEPTION(c.FROM), c.TO) << std::hex << c.FROM;
}

}  // namespace
