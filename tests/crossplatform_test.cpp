// Runs the cross-platform end-to-end table against the Linux programs and,
// when GPA_WINDOWS_BIN_DIR names a Windows build, against its .exe files
// under wine. A case's expectations are the same on every platform; only
// the addresses in a report may differ.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <string>

#include "cases/crossplatform.h"
#include "child.h"
#include "report.h"

namespace crossplatform {
// Failures name the case, not its bytes.
void PrintTo(const CASE &c, std::ostream *os) { *os << c.NAME; }
}  // namespace crossplatform

namespace {

using crossplatform::CASE;

enum class PLATFORM { NATIVE, WINE };  // NATIVE: the Linux build itself

std::string ENV(const char *name, const std::string &otherwise = "") {
  const char *v = std::getenv(name);
  return v != nullptr && *v != 0 ? v : otherwise;
}

class CrossPlatform : public testing::TestWithParam<CASE> {
 protected:
  // The command that runs the program, or empty when this platform's build
  // is not there to run.
  std::vector<std::string> COMMAND(const std::string &program) const {
    if (TARGET == PLATFORM::NATIVE) return {program == "gpalist" ? GPALIST_PATH : GPASORT_PATH};
    const std::string bin = ENV("GPA_WINDOWS_BIN_DIR");
    if (bin.empty()) return {};
    // Headless and quiet, in a prefix of the Windows build's own.
    setenv("WINEPREFIX", ENV("GPA_WINEPREFIX", bin + "/wineprefix").c_str(), 1);
    setenv("WINEDEBUG", "-all", 1);
    setenv("WINEDLLOVERRIDES", "winemenubuilder.exe,mscoree,mshtml=d", 1);
    return {ENV("GPA_WINE", "/usr/lib/wine/wine64"), bin + "/" + program + "/" + program + ".exe"};
  }

  void CHECK() {
    const CASE &c = GetParam();
    const auto command = COMMAND(c.PROGRAM);
    if (command.empty()) {
      GTEST_SKIP() << "GPA_WINDOWS_BIN_DIR names no Windows build";
    }

    const std::string dir = testsupport::TEMPDIR();
    for (const auto &f : c.BEFORE) testsupport::WRITEFILE(dir + "/" + f.NAME, *f.BYTES);
    const auto r = testsupport::RUN(command, {.STDIN = c.TYPED, .CWD = dir});

    ASSERT_FALSE(r.TIMEDOUT);
    EXPECT_EQ(r.EXITCODE, c.ERROR & 0xFF) << r.ERR;
    if (c.ERROR == 0) {
      EXPECT_EQ(r.OUT, c.CONSOLE);
    } else {
      EXPECT_EQ(testsupport::REPORTDIFFERS(r.OUT, c.CONSOLE, c.ERROR, c.TRACE), "");
    }
    // Wine may speak on the standard error; the programs never do.
    if (TARGET == PLATFORM::NATIVE) {
      EXPECT_EQ(r.ERR, "");
    }
    for (const auto &f : c.AFTER) {
      const std::string path = dir + "/" + f.NAME;
      if (!f.BYTES) {
        EXPECT_FALSE(testsupport::EXISTS(path)) << f.NAME;
      } else {
        ASSERT_TRUE(testsupport::EXISTS(path)) << f.NAME;
        EXPECT_EQ(testsupport::READFILE(path), *f.BYTES) << f.NAME;
      }
    }
  }

  PLATFORM TARGET = PLATFORM::NATIVE;
};

class Linux : public CrossPlatform {};
class Wine : public CrossPlatform {
 protected:
  Wine() { TARGET = PLATFORM::WINE; }
};

TEST_P(Linux, Run) { CHECK(); }
TEST_P(Wine, Run) { CHECK(); }

std::string NAME(const testing::TestParamInfo<CASE> &info) { return info.param.NAME; }

INSTANTIATE_TEST_SUITE_P(CrossPlatform, Linux, testing::ValuesIn(crossplatform::CASES), NAME);
INSTANTIATE_TEST_SUITE_P(CrossPlatform, Wine, testing::ValuesIn(crossplatform::CASES), NAME);

}  // namespace
