// Runs the cross-platform end-to-end table against the Linux programs of
// this build; when GPA_WINDOWS_BIN_DIR names a Windows build, against its
// .exe files under wine; and when GPA_ARM64_BIN_DIR names a Linux build for
// 64-bit ARM, against its programs under qemu's user-mode emulator. A
// case's expectations are the same on every platform; only the addresses
// in a report may differ, each inside its own program.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "buildlimits.h"
#include "cases/crossplatform.h"
#include "child.h"
#include "image.h"
#include "report.h"
#include "wine.h"

namespace crossplatform {
// Failures name the case, not its bytes.
void PrintTo(const CASE &c, std::ostream *os) { *os << c.NAME; }
}  // namespace crossplatform

namespace {

using crossplatform::CASE;

enum class PLATFORM { NATIVE, WINE, ARM64 };  // NATIVE: the Linux build itself

// The addresses of the report that ends out that lie outside the image of
// the executable file exe. Each must name a place in the program (where
// it failed, or a return point into a caller); one outside it was read
// from something that is no frame.
std::string OUTSIDEIMAGE(const std::string &out, const std::string &exe) {
  const auto report = testsupport::FINDREPORT(out);
  const auto image = testsupport::IMAGESPAN(exe);
  if (!report || !image) return "no report, or no image in " + exe;
  std::string outside;
  std::vector<std::string> addresses = report->TRACE;
  addresses.insert(addresses.begin(), report->ADDRESS);
  for (const std::string &a : addresses) {
    const uint64_t v = std::stoull(a, nullptr, 16);
    if (v < image->LOW || v >= image->HIGH) outside += " $" + a;
  }
  return outside;
}

class CrossPlatform : public testing::TestWithParam<CASE> {
 protected:
  // The case's executable file, or empty when this platform's build is
  // not there to run.
  std::string PROGRAMFILE(const CASE &c) const {
    const std::string &program = c.PROGRAM;
    if (TARGET == PLATFORM::NATIVE) return program == "gpalist" ? GPALIST_PATH : GPASORT_PATH;
    if (TARGET == PLATFORM::ARM64) {
      const char *bin = std::getenv("GPA_ARM64_BIN_DIR");
      return bin == nullptr || *bin == 0 ? "" : std::string(bin) + "/" + program + "/" + program;
    }
    const std::string bin = testsupport::WINDOWSBUILD();
    return bin.empty() ? "" : bin + "/" + program + "/" + program + ".exe";
  }

  // The command that runs the case's program, or empty when this
  // platform's build is not there to run.
  std::vector<std::string> COMMAND(const CASE &c) const {
    const std::string exe = PROGRAMFILE(c);
    if (exe.empty()) return {};
    if (TARGET == PLATFORM::NATIVE) return {exe};
    // As cmake/aarch64-linux-gnu.cmake runs them: no binfmt_misc
    // registration is assumed, so the emulator is named.
    if (TARGET == PLATFORM::ARM64) return {"qemu-aarch64", "-L", "/usr/aarch64-linux-gnu", exe};
    if (c.STDIN.empty() && c.STDOUT.empty()) return testsupport::WINE(exe);
    // Standard handles that Windows opened, not wine from the descriptors.
    auto command = testsupport::WINE(testsupport::WINDOWSBUILD() + "/stdhandles.exe");
    command.insert(command.end(), {c.STDIN.empty() ? "-" : c.STDIN,
                                   c.STDOUT.empty() ? "-" : c.STDOUT, "Z:" + exe});
    return command;
  }

  // The standard handles as the case wants them, on Linux.
  static testsupport::OPTIONS HANDLES(const CASE &c, const std::string &dir) {
    testsupport::OPTIONS o{.STDIN = c.TYPED, .CWD = dir};
    if (c.STDIN == "none") o.STDINCLOSED = true;
    else if (!c.STDIN.empty()) o.STDINFILE = dir + "/" + c.STDIN;
    if (!c.STDOUT.empty()) {
      o.OUT = testsupport::OUTTO::DISKFILE;
      o.OUTFILE = dir + "/" + c.STDOUT;
    }
    return o;
  }

  void CHECK() {
    const CASE &c = GetParam();
    auto command = COMMAND(c);
    if (command.empty()) {
      GTEST_SKIP() << "no build of that platform named (GPA_WINDOWS_BIN_DIR, GPA_ARM64_BIN_DIR)";
    }
    // More than the main body's line: the backtrace goes through the
    // runtime's own calls.
    if (TARGET == PLATFORM::NATIVE && c.TRACE > 1) GPA_SKIPWHEN(SANITIZERFRAMES);

    command.insert(command.end(), c.ARGS.begin(), c.ARGS.end());
    const std::string dir = testsupport::TEMPDIR();
    for (const auto &f : c.BEFORE) testsupport::WRITEFILE(dir + "/" + f.NAME, *f.BYTES);
    auto o = HANDLES(c, dir);
    if (TARGET == PLATFORM::WINE) {
      // The parent opens the files itself, by the names the case gives.
      o.STDINCLOSED = false;
      o.STDINFILE.clear();
      o.OUT = testsupport::OUTTO::PIPE;
    }
    auto r = testsupport::RUN(command, o);
    if (!c.STDOUT.empty()) r.OUT = testsupport::READFILE(dir + "/" + c.STDOUT);

    ASSERT_FALSE(r.TIMEDOUT);
    EXPECT_EQ(r.EXITCODE, c.ERROR != 0 ? c.ERROR & 0xFF : c.EXIT) << r.ERR;
    if (c.ERROR == 0) {
      EXPECT_EQ(r.OUT, c.CONSOLE);
    } else {
      EXPECT_EQ(testsupport::REPORTDIFFERS(r.OUT, c.CONSOLE, c.ERROR, c.TRACE), "");
      EXPECT_EQ(OUTSIDEIMAGE(r.OUT, PROGRAMFILE(c)), "");
    }
    // Wine may speak on the standard error too, but before the program.
    if (TARGET != PLATFORM::WINE) {
      EXPECT_EQ(r.ERR, c.ERRORTEXT);
    } else {
      EXPECT_TRUE(r.ERR.ends_with(c.ERRORTEXT)) << r.ERR;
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
class Arm64 : public CrossPlatform {
 protected:
  Arm64() { TARGET = PLATFORM::ARM64; }
};

TEST_P(Linux, Run) { CHECK(); }
TEST_P(Wine, Run) { CHECK(); }
TEST_P(Arm64, Run) { CHECK(); }

std::string NAME(const testing::TestParamInfo<CASE> &info) { return info.param.NAME; }

INSTANTIATE_TEST_SUITE_P(CrossPlatform, Linux, testing::ValuesIn(crossplatform::CASES), NAME);
INSTANTIATE_TEST_SUITE_P(CrossPlatform, Wine, testing::ValuesIn(crossplatform::CASES), NAME);
INSTANTIATE_TEST_SUITE_P(CrossPlatform, Arm64, testing::ValuesIn(crossplatform::CASES), NAME);

}  // namespace
