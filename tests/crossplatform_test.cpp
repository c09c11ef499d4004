// Runs the cross-platform end-to-end table against the Linux programs and,
// when GPA_WINDOWS_BIN_DIR names a Windows build, against its .exe files
// under wine. A case's expectations are the same on every platform; only
// the addresses in a report may differ.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <regex>
#include <string>

#include "cases/crossplatform.h"
#include "child.h"

namespace crossplatform {
// Failures name the case, not its bytes.
void PrintTo(const CASE &c, std::ostream *os) { *os << c.NAME; }
}  // namespace crossplatform

namespace {

using crossplatform::CASE;

enum class Platform { native, wine };  // native: the Linux build itself

std::string Env(const char *name, const std::string &otherwise = "") {
  const char *v = std::getenv(name);
  return v != nullptr && *v != 0 ? v : otherwise;
}

class CrossPlatform : public testing::TestWithParam<CASE> {
 protected:
  // The command that runs the case's program, or empty when this
  // platform's build is not there to run.
  std::vector<std::string> Command(const CASE &c) const {
    const std::string &program = c.PROGRAM;
    if (platform_ == Platform::native)
      return {program == "gpalist" ? GPALIST_PATH : GPASORT_PATH};
    const std::string bin = Env("GPA_WINDOWS_BIN_DIR");
    if (bin.empty()) return {};
    // Headless and quiet, in a prefix of the Windows build's own.
    setenv("WINEPREFIX", Env("GPA_WINEPREFIX", bin + "/wineprefix").c_str(), 1);
    setenv("WINEDEBUG", "-all", 1);
    setenv("WINEDLLOVERRIDES", "winemenubuilder.exe,mscoree,mshtml=d", 1);
    const std::string wine = Env("GPA_WINE", "/usr/lib/wine/wine64");
    const std::string exe = bin + "/" + program + "/" + program + ".exe";
    if (c.STDIN.empty() && c.STDOUT.empty()) return {wine, exe};
    // Standard handles that Windows opened, not wine from the descriptors.
    return {wine, bin + "/stdhandles.exe", c.STDIN.empty() ? "-" : c.STDIN,
            c.STDOUT.empty() ? "-" : c.STDOUT, "Z:" + exe};
  }

  // The standard handles as the case wants them, on Linux.
  static testsupport::Options Handles(const CASE &c, const std::string &dir) {
    testsupport::Options o{.stdin_bytes = c.TYPED, .cwd = dir};
    if (c.STDIN == "none") o.stdin_closed = true;
    else if (!c.STDIN.empty()) o.stdin_file = dir + "/" + c.STDIN;
    if (!c.STDOUT.empty()) {
      o.out = testsupport::Stdout::file;
      o.stdout_file = dir + "/" + c.STDOUT;
    }
    return o;
  }

  void Run() {
    const CASE &c = GetParam();
    auto command = Command(c);
    if (command.empty()) {
      GTEST_SKIP() << "GPA_WINDOWS_BIN_DIR names no Windows build";
    }

    command.insert(command.end(), c.ARGS.begin(), c.ARGS.end());
    const std::string dir = testsupport::make_temp_dir();
    for (const auto &f : c.BEFORE) testsupport::write_file(dir + "/" + f.NAME, *f.BYTES);
    auto o = Handles(c, dir);
    if (platform_ == Platform::wine) {
      // The parent opens the files itself, by the names the case gives.
      o.stdin_closed = false;
      o.stdin_file.clear();
      o.out = testsupport::Stdout::pipe;
    }
    auto r = testsupport::run(command, o);
    if (!c.STDOUT.empty()) r.out = testsupport::read_file(dir + "/" + c.STDOUT);

    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, c.ERROR != 0 ? c.ERROR & 0xFF : c.EXIT) << r.err;
    if (c.ERROR == 0) {
      EXPECT_EQ(r.out, c.CONSOLE);
    } else {
      ASSERT_EQ(r.out.substr(0, c.CONSOLE.size()), c.CONSOLE);
      // Both first lines name the failing place; then at least the main
      // body's return into the start-up code; then an empty line.
      const std::regex report("Runtime error " + std::to_string(c.ERROR) +
                              " at \\$([0-9A-F]{8})\r\n  \\$\\1\r\n(  \\$[0-9A-F]{8}\r\n)+\r\n");
      EXPECT_TRUE(std::regex_match(r.out.substr(c.CONSOLE.size()), report))
          << r.out.substr(c.CONSOLE.size());
    }
    // Wine may speak on the standard error too, but before the program.
    if (platform_ == Platform::native) {
      EXPECT_EQ(r.err, c.ERRORTEXT);
    } else {
      EXPECT_TRUE(r.err.ends_with(c.ERRORTEXT)) << r.err;
    }
    for (const auto &f : c.AFTER) {
      const std::string path = dir + "/" + f.NAME;
      if (!f.BYTES) {
        EXPECT_FALSE(testsupport::file_exists(path)) << f.NAME;
      } else {
        ASSERT_TRUE(testsupport::file_exists(path)) << f.NAME;
        EXPECT_EQ(testsupport::read_file(path), *f.BYTES) << f.NAME;
      }
    }
  }

  Platform platform_ = Platform::native;
};

class Linux : public CrossPlatform {};
class Wine : public CrossPlatform {
 protected:
  Wine() { platform_ = Platform::wine; }
};

TEST_P(Linux, Run) { Run(); }
TEST_P(Wine, Run) { Run(); }

std::string Name(const testing::TestParamInfo<CASE> &info) { return info.param.NAME; }

INSTANTIATE_TEST_SUITE_P(CrossPlatform, Linux, testing::ValuesIn(crossplatform::CASES), Name);
INSTANTIATE_TEST_SUITE_P(CrossPlatform, Wine, testing::ValuesIn(crossplatform::CASES), Name);

}  // namespace
