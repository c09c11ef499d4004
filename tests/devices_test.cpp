// The same-file rule at devices. A block device stores what is written to
// it: named for both files (by its node, or by a second node of the same
// device, which is another inode), named for the output while it is the
// standard input, or named while another program holds it, it is refused
// with 5 before anything is written, and it holds what it held. Named as
// the input alone, it is read as a file is, its data ending at a Ctrl-Z.
// A device that keeps nothing, or a terminal, may be named for a file
// while it is a standard handle too, by any node.
//
// The block device is a loop device over an image of 64 KiB (losetup, as
// root); where none can be attached, those cases skip themselves with the
// reason. No case names any other block device. The second nodes are made
// with mknod in a fresh directory, as root.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "cases/programs.h"
#include "child.h"
#include "fieldio/detail/errors/errors.h"
#include "report.h"

using namespace fieldio;

namespace {

using testsupport::OPTIONS;
using testsupport::OUTTO;
using testsupport::READFILE;
using testsupport::RESULT;
using testsupport::TEMPDIR;
using testsupport::WRITEFILE;

constexpr size_t IMAGESIZE = 64 * 1024;
constexpr char CTRLZ = 26;

const std::string &WORKEDOUTNAME(PROGRAMID p) {
  static const std::string list = "ranked.txt", sort = "report.txt";
  return p == LIST ? list : sort;
}

// The output of a shell command, without its line end; empty when it
// failed.
std::string COMMANDOUTPUT(const std::string &command) {
  FILE *f = popen(command.c_str(), "r");
  if (f == nullptr) return "";
  std::string out;
  char buf[256];
  while (std::fgets(buf, sizeof buf, f) != nullptr) out += buf;
  if (pclose(f) != 0) return "";
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

// A second node of the device that path names, at node; empty, or why it
// cannot be made.
std::string TWIN(const std::string &path, const std::string &node) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return path + ": " + std::strerror(errno);
  if (mknod(node.c_str(), st.st_mode, st.st_rdev) != 0)
    return "mknod " + node + ": " + std::strerror(errno);
  // A file system mounted without devices (nodev) refuses to open one.
  const int fd = open(node.c_str(), O_RDONLY | O_NONBLOCK);
  if (fd < 0) return node + ": " + std::strerror(errno) + " (a file system without devices?)";
  close(fd);
  return "";
}

// A loop device over an image of bytes, padded with zeros to IMAGESIZE,
// attached while the object lives; PATH empty, and WHY set, where none can
// be attached.
class LOOPDEVICE {
 public:
  LOOPDEVICE(const std::string &dir, const std::string &bytes) : IMAGE(bytes) {
    IMAGE.resize(IMAGESIZE, '\0');
    WRITEFILE(dir + "/image", IMAGE);
    PATH = COMMANDOUTPUT("losetup -f --show '" + dir + "/image' 2>/dev/null");
    if (PATH.empty()) WHY = "no loop device can be attached here (losetup -f, as root)";
  }
  ~LOOPDEVICE() {
    if (!PATH.empty()) COMMANDOUTPUT("losetup -d '" + PATH + "'");
  }
  LOOPDEVICE(const LOOPDEVICE &) = delete;
  LOOPDEVICE &operator=(const LOOPDEVICE &) = delete;

  std::string IMAGE;  // what the device holds at first
  std::string PATH;
  std::string WHY;
};

// ---------------------------------------------------------------------
// A block device.

struct BLOCKCASE {
  const char *NAME;
  // The names typed: DEVICE is the loop device's own node, "twin" a node
  // of the same device in the directory, students.txt the roster's file.
  const char *INNAME;
  const char *OUTNAME;
  bool STDINDEVICE;    // the standard input is the device, which holds the answers
  bool HELDELSEWHERE;  // another program holds the device (claimed: O_EXCL)
  int CODE;            // 0: the worked example's run; else refused at the output's open
};

const BLOCKCASE BLOCKCASES[] = {
    {"DeviceAsInputAlone", "DEVICE", "", false, false, 0},
    // The program's own hold on the device refuses its second open.
    {"SameNodeForBoth", "DEVICE", "DEVICE", false, false, ACCESSDENIED},
    {"TwinNodeForTheOutput", "DEVICE", "twin", false, false, ACCESSDENIED},
    {"TwinNodeForTheInput", "twin", "DEVICE", false, false, ACCESSDENIED},
    // A standard handle is not held so: it is compared by the device's
    // number.
    {"StandardInputNamedForTheOutput", "students.txt", "twin", true, false, ACCESSDENIED},
    {"HeldByAnotherProgram", "students.txt", "DEVICE", false, true, ACCESSDENIED},
};

struct BLOCKPARAM {
  BLOCKCASE CASE;
  PROGRAMID PROGRAM;
};

void PrintTo(const BLOCKPARAM &p, std::ostream *os) {
  *os << NAMEOF(p.PROGRAM) << "_" << p.CASE.NAME;
}

std::vector<BLOCKPARAM> BLOCKPARAMS() {
  std::vector<BLOCKPARAM> all;
  for (const BLOCKCASE &c : BLOCKCASES)
    for (PROGRAMID p : {LIST, SORT}) all.push_back({c, p});
  return all;
}

class BlockDevice : public testing::TestWithParam<BLOCKPARAM> {};

TEST_P(BlockDevice, StoredDataIsNeverShared) {
  const BLOCKCASE &c = GetParam().CASE;
  const PROGRAMID p = GetParam().PROGRAM;
  const std::string dir = TEMPDIR();
  const std::string roster = INPUTOF(p);
  WRITEFILE(dir + "/students.txt", roster);
  const auto named = [&](const std::string &typed, const std::string &device) {
    return typed == "DEVICE" ? device : typed.empty() ? WORKEDOUTNAME(p) : typed;
  };
  // The device holds the roster, or the answers when it is the standard
  // input: the worked example's answers with the device's own names.
  std::string held = roster + CTRLZ;
  if (c.STDINDEVICE) held = std::string(c.INNAME) + "\n" + c.OUTNAME + "\n" + CTRLZ;
  const LOOPDEVICE device(dir, held);
  if (device.PATH.empty()) GTEST_SKIP() << device.WHY;
  if (const std::string why = TWIN(device.PATH, dir + "/twin"); !why.empty()) GTEST_SKIP() << why;
  const std::string in = named(c.INNAME, device.PATH), out = named(c.OUTNAME, device.PATH);

  OPTIONS o{.CWD = dir, .TIMEOUT = 20};
  if (c.STDINDEVICE) o.STDINFILE = device.PATH;
  else o.STDIN = in + "\n" + out + "\n";
  int claim = -1;
  if (c.HELDELSEWHERE) {
    claim = open(device.PATH.c_str(), O_RDONLY | O_EXCL);
    ASSERT_GE(claim, 0) << std::strerror(errno);
  }
  const RESULT r = testsupport::RUN({PATHOF(p)}, o);
  if (claim >= 0) close(claim);

  EXPECT_FALSE(r.TIMEDOUT);
  EXPECT_EQ(r.SIGNAL, 0);
  EXPECT_EQ(r.EXITCODE, c.CODE);
  EXPECT_EQ(r.ERR, "");
  EXPECT_EQ(READFILE(device.PATH), device.IMAGE) << "the device changed";
  EXPECT_EQ(READFILE(dir + "/students.txt"), roster);
  if (c.CODE == 0) {
    // The worked example's console, which names the device for the roster.
    std::string console = p == LIST ? gpalist::WORKEDCONSOLE : gpasort::WORKEDCONSOLE;
    for (size_t at; (at = console.find("students.txt")) != std::string::npos;)
      console.replace(at, 12, in);
    EXPECT_EQ(r.OUT, console);
    EXPECT_EQ(READFILE(dir + "/" + out), p == LIST ? gpalist::WORKEDOUTPUT : gpasort::WORKEDOUTPUT);
    return;
  }
  const std::string before = p == SORT ? gpasort::DIALOGUE(in, out) : gpalist::HEAD;
  EXPECT_EQ(testsupport::REPORTDIFFERS(r.OUT, before, c.CODE, 1), "");
}

INSTANTIATE_TEST_SUITE_P(Table, BlockDevice, testing::ValuesIn(BLOCKPARAMS()), [](const auto &i) {
  return std::string(NAMEOF(i.param.PROGRAM)) + "_" + i.param.CASE.NAME;
});

// ---------------------------------------------------------------------
// Devices that may be shared: the program's standard output is the device,
// and the output file is named by a second node of it, or by its own node
// for a pseudo-terminal (a second node of one opens the terminal of the
// system's first devpts instance, which in a container is not this one).
// The run must end normally.

struct SHAREDCASE {
  const char *NAME;
  bool TERMINAL;  // a pseudo-terminal; else /dev/null
};

const SHAREDCASE SHAREDCASES[] = {{"NullByASecondNode", false}, {"Terminal", true}};

void PrintTo(const SHAREDCASE &c, std::ostream *os) { *os << c.NAME; }

class SharedDevice : public testing::TestWithParam<SHAREDCASE> {};

TEST_P(SharedDevice, IsNamedAsAnyFile) {
  const SHAREDCASE &c = GetParam();
  const std::string dir = TEMPDIR();
  WRITEFILE(dir + "/students.txt", gpalist::WORKEDINPUT);
  int master = -1;
  std::string device = "/dev/null";
  if (c.TERMINAL) {
    master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    device = ptsname(master);
  }
  std::string out = device;
  if (!c.TERMINAL) {
    out = "twin";
    if (const std::string why = TWIN(device, dir + "/twin"); !why.empty()) GTEST_SKIP() << why;
  }
  OPTIONS o{.STDIN = "students.txt\n" + out + "\n",
            .CWD = dir,
            .OUT = OUTTO::GIVEN,
            .TIMEOUT = 20,
            .OUTFD = open(device.c_str(), O_RDWR | O_NOCTTY)};
  ASSERT_GE(o.OUTFD, 0);
  // The terminal is read while the program writes to it, so that it never
  // fills.
  std::thread reader;
  if (master >= 0) {
    reader = std::thread([master] {
      char buf[4096];
      for (;;) {
        pollfd pf{master, POLLIN, 0};
        if (poll(&pf, 1, 20000) <= 0) return;
        if (read(master, buf, sizeof buf) <= 0) return;  // every slave closed
      }
    });
  }
  const RESULT r = testsupport::RUN({GPALIST_PATH}, o);
  if (reader.joinable()) reader.join();
  if (master >= 0) close(master);
  EXPECT_FALSE(r.TIMEDOUT);
  EXPECT_EQ(r.SIGNAL, 0);
  EXPECT_EQ(r.EXITCODE, 0);
}

INSTANTIATE_TEST_SUITE_P(Table, SharedDevice, testing::ValuesIn(SHAREDCASES),
                         [](const auto &i) { return std::string(i.param.NAME); });

}  // namespace
