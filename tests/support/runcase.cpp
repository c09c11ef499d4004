#include "runcase.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "buildlimits.h"
#include "child.h"
#include "image.h"
#include "report.h"
#include "wasm.h"
#include "wine.h"

void cases::PrintTo(const CASE &c, std::ostream *os) { *os << c.NAME; }

namespace testsupport {
namespace {

using cases::CASE;
using cases::FILEKIND;

// The addresses of the report that ends out that lie outside the image of
// the executable file exe. Each must name a place in the program (where
// it failed, or a return point into a caller); one outside it was read
// from something that is no frame.
std::string OUTSIDEIMAGE(const std::string &out, const std::string &exe) {
  const auto report = FINDREPORT(out);
  const auto image = IMAGESPAN(exe);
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

// The case's executable file, or empty when this platform's build is not
// there to run.
std::string PROGRAMFILE(const CASE &c, PLATFORM platform) {
  const std::string &program = c.PROGRAM;
  if (platform == PLATFORM::NATIVE) return program == "gpalist" ? GPALIST_PATH : GPASORT_PATH;
  if (platform == PLATFORM::ARM64) {
    const char *bin = std::getenv("GPA_ARM64_BIN_DIR");
    return bin == nullptr || *bin == 0 ? "" : std::string(bin) + "/" + program + "/" + program;
  }
  if (platform == PLATFORM::WASM) return WASMPROGRAM(program);
  const std::string bin = WINDOWSBUILD();
  return bin.empty() ? "" : bin + "/" + program + "/" + program + ".exe";
}

// The command that runs the case's program, or empty when this platform's
// build is not there to run.
std::vector<std::string> COMMAND(const CASE &c, PLATFORM platform) {
  const std::string exe = PROGRAMFILE(c, platform);
  if (exe.empty()) return {};
  if (platform == PLATFORM::NATIVE) return {exe};
  // As cmake/aarch64-linux-gnu.cmake runs them: no binfmt_misc
  // registration is assumed, so the emulator is named.
  if (platform == PLATFORM::ARM64) return {"qemu-aarch64", "-L", "/usr/aarch64-linux-gnu", exe};
  if (platform == PLATFORM::WASM) return WASMRUN(exe);
  if (c.STDIN.empty() && c.STDOUT.empty()) return WINE(exe);
  // Standard handles that Windows opened, not wine from the descriptors.
  auto command = WINE(WINDOWSBUILD() + "/stdhandles.exe");
  command.insert(command.end(),
                 {c.STDIN.empty() ? "-" : c.STDIN, c.STDOUT.empty() ? "-" : c.STDOUT, "Z:" + exe});
  return command;
}

// The standard handles as the case wants them, on Linux.
OPTIONS HANDLES(const CASE &c, const std::string &dir) {
  OPTIONS o{.STDIN = c.TYPED, .CWD = dir, .OUT = c.OUT, .TYPEAFTER = c.TYPEAFTER};
  if (c.STDIN == "none") o.STDINCLOSED = true;
  else if (!c.STDIN.empty()) o.STDINFILE = dir + "/" + c.STDIN;
  if (!c.STDOUT.empty()) {
    o.OUT = OUTTO::DISKFILE;
    o.OUTFILE = dir + "/" + c.STDOUT;
  }
  return o;
}

void MAKE(const cases::FILESTATE &f, const std::string &path) {
  switch (f.KIND) {
    case FILEKIND::TEXT:
      WRITEFILE(path, *f.BYTES);
      break;
    case FILEKIND::DIRECTORY:
      ASSERT_EQ(mkdir(path.c_str(), 0777), 0) << f.NAME;
      break;
    case FILEKIND::FULLDEVICE:
      ASSERT_EQ(symlink("/dev/full", path.c_str()), 0) << f.NAME;
      break;
    case FILEKIND::LINK:
      ASSERT_EQ(symlink(f.BYTES->c_str(), path.c_str()), 0) << f.NAME;
      break;
  }
}

void EXPECTFILE(const cases::FILESTATE &f, const std::string &path) {
  struct stat st {};
  switch (f.KIND) {
    case FILEKIND::TEXT:
      if (!f.BYTES) {
        EXPECT_FALSE(EXISTS(path)) << f.NAME;
      } else {
        ASSERT_TRUE(EXISTS(path)) << f.NAME;
        EXPECT_EQ(READFILE(path), *f.BYTES) << f.NAME;
      }
      break;
    case FILEKIND::DIRECTORY:
      ASSERT_EQ(stat(path.c_str(), &st), 0) << f.NAME;
      EXPECT_TRUE(S_ISDIR(st.st_mode)) << f.NAME;
      break;
    case FILEKIND::FULLDEVICE:
      ASSERT_EQ(stat(path.c_str(), &st), 0) << f.NAME;
      EXPECT_TRUE(S_ISCHR(st.st_mode)) << f.NAME;
      break;
    case FILEKIND::LINK: {
      char text[4096] = {};
      ASSERT_GE(readlink(path.c_str(), text, sizeof text - 1), 0) << f.NAME << ": the link is gone";
      EXPECT_EQ(text, *f.BYTES) << f.NAME;
      break;
    }
  }
}

}  // namespace

std::string CASENAME(const testing::TestParamInfo<CASE> &info) { return info.param.NAME; }

void RUNCASE(const CASE &c, PLATFORM platform) {
  auto command = COMMAND(c, platform);
  if (command.empty()) {
    GTEST_SKIP() << "no build of that platform named (GPA_WINDOWS_BIN_DIR, GPA_ARM64_BIN_DIR, "
                    "GPA_WASM_BIN_DIR)";
  }
  if (!c.ONLYON.empty() && std::find(c.ONLYON.begin(), c.ONLYON.end(), platform) == c.ONLYON.end())
    GTEST_SKIP() << "a case of the other platforms' rules";
  if (platform == PLATFORM::WASM && (c.STDIN == "none" || c.OUT == OUTTO::CLOSED))
    GTEST_SKIP() << WASIHANDLES;
  for (const auto &f : c.BEFORE)
    if (platform == PLATFORM::WASM && f.KIND == FILEKIND::FULLDEVICE) GTEST_SKIP() << WASIDIRECTORY;
  if (platform == PLATFORM::NATIVE && c.RUNTIMECALLS > 0) GPA_SKIPWHEN(SANITIZERFRAMES);

  command.insert(command.end(), c.ARGS.begin(), c.ARGS.end());
  const std::string dir = TEMPDIR();
  for (const auto &f : c.BEFORE) {
    MAKE(f, dir + "/" + f.NAME);
    if (testing::Test::HasFatalFailure()) return;
  }
  auto o = HANDLES(c, dir);
  if (platform == PLATFORM::WINE) {
    // The parent opens the files itself, by the names the case gives.
    o.STDINCLOSED = false;
    o.STDINFILE.clear();
    o.OUT = OUTTO::PIPE;
  }
  auto r = RUN(command, o);
  if (!c.STDOUT.empty()) r.OUT = READFILE(dir + "/" + c.STDOUT);

  ASSERT_FALSE(r.TIMEDOUT);
  EXPECT_EQ(r.SIGNAL, 0) << "the failure is reported, not a signal";
  EXPECT_EQ(r.EXITCODE, c.ERROR != 0 ? c.ERROR & 0xFF : c.EXIT) << r.ERR;
  // A standard output that fails every write leaves no console to check.
  const bool seen = o.OUT != OUTTO::CLOSEDPIPE && o.OUT != OUTTO::DEVFULL;
  if (seen && c.ERROR == 0) {
    EXPECT_EQ(r.OUT, c.CONSOLE);
  } else if (seen) {
    EXPECT_EQ(REPORTDIFFERS(r.OUT, c.CONSOLE, c.ERROR, c.TRACE + c.RUNTIMECALLS), "");
    EXPECT_EQ(OUTSIDEIMAGE(r.OUT, PROGRAMFILE(c, platform)), "");
  }
  // Wine may speak on the standard error too, but before the program.
  if (platform != PLATFORM::WINE) {
    EXPECT_EQ(r.ERR, c.ERRORTEXT);
  } else {
    EXPECT_TRUE(r.ERR.ends_with(c.ERRORTEXT)) << r.ERR;
  }
  for (const auto &f : c.AFTER) EXPECTFILE(f, dir + "/" + f.NAME);
}

}  // namespace testsupport
