// The Win32 numbers behind run-time errors: failed calls and exceptions.
#include "platform/win32codes.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "child.h"
#include "wine.h"

namespace {

struct MAPPING {
  uint32_t FROM;
  uint16_t TO;
};

// Under wine, each a call that really fails (tests/win32errors.cpp): the
// Windows number the system gives, and the run-time number the runtime
// makes of it. Too many open files (4) is not among them: Windows sets no
// small limit on a process's handles, so no run reaches it.
struct FAILURE {
  const char *KIND;  // win32errors.exe's argument
  uint32_t WIN32;
  int RUNTIME;
};

const FAILURE FAILURES[] = {
    {"missing-file", 2, 2},
    {"missing-directory", 3, 3},
    {"directory-as-file", 5, 5},  // access denied
    {"closed-handle", 6, 6},      // invalid handle
    {"held-file", 32, 5},         // sharing violation
    {"directory-not-empty", 145, 5},
    {"existing-directory", 183, 5},     // already exists
    {"write-to-reading-handle", 5, 5},  // access denied
};

void PrintTo(const FAILURE &f, std::ostream *os) { *os << f.KIND; }

class WineWin32Errors : public testing::TestWithParam<FAILURE> {};

TEST_P(WineWin32Errors, MappedFromTheSystemsOwnNumber) {
  const FAILURE &f = GetParam();
  const std::string bin = testsupport::WINDOWSBUILD();
  if (bin.empty()) GTEST_SKIP() << "GPA_WINDOWS_BIN_DIR names no Windows build";
  auto command = testsupport::WINE(bin + "/win32errors.exe");
  command.push_back(f.KIND);
  const auto r = testsupport::RUN(command, {.CWD = testsupport::TEMPDIR()});
  EXPECT_EQ(r.EXITCODE, 0) << r.ERR;
  // Its C library writes the line end as Windows text does.
  EXPECT_EQ(r.OUT, std::to_string(f.WIN32) + " " + std::to_string(f.RUNTIME) + "\r\n");
}

INSTANTIATE_TEST_SUITE_P(CrossPlatform, WineWin32Errors, testing::ValuesIn(FAILURES),
                         [](const testing::TestParamInfo<FAILURE> &i) {
                           std::string s = i.param.KIND;
                           std::erase(s, '-');
                           return s;
                         });

// The numbers no run under wine gives.
TEST(MapWin32Error, Table) {
  const MAPPING cases[] = {
      {4, 4},  // too many open files
      {8, 8},  // other numbers below 19 stay
      {18, 18},
      {19, 150},  // write-protected: first of the shifted run
      {25, 156},
      {31, 162},          // general failure: last of it
      {33, 33},           // lock violation is not shifted
      {112, 112},         // disk full: its own number
      {0x12345, 0x2345},  // cut to 16 bits
      {0x10000, 0xFFFF},  // ...but never to 0, which would mean success
  };
  for (const auto &c : cases) EXPECT_EQ(MAPWIN32ERROR(c.FROM), c.TO) << c.FROM;
}

TEST(MapWin32Exception, Table) {
  const MAPPING cases[] = {
      {0xC0000005, 216}, {0xC000001D, 216}, {0xC000008C, 201}, {0xC000008D, 206}, {0xC000008E, 200},
      {0xC000008F, 207}, {0xC0000090, 207}, {0xC0000091, 205}, {0xC0000092, 207}, {0xC0000093, 206},
      {0xC0000094, 200}, {0xC0000095, 215}, {0xC0000096, 218}, {0xC00000FD, 202}, {0xC000013A, 217},
      {0xC0000017, 217},  // some other error-severity code
      {0xC00002B5, 217},  // multiple floating-point traps
      {0x80000003, 255},  // breakpoint: a warning, not an error
      {0x40010005, 255},  // informational
      {0x00000000, 255},
  };
  for (const auto &c : cases) EXPECT_EQ(MAPWIN32EXCEPTION(c.FROM), c.TO) << std::hex << c.FROM;
}

}  // namespace
