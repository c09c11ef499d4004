// The same-file rule at FIFOs. A FIFO named for a file that is the same
// object as another stream of the program (its other named file, or the
// FIFO behind its standard input or output, by any name) is refused with 5
// at once, where opening it would wait for an end that never comes: the
// program's own, or one that has gone. So it is when a look at it fails,
// and when it is renamed to the name just before the open (the shim
// tests/support/iofault.c fails the look, or makes the rename). The input
// is left as it was, and nothing is created. A FIFO of its own is opened
// as any program opens one, waiting for its writer or its reader.
//
// These runs do not go through the one runner of the end-to-end tables
// (support/runcase.h): a FIFO needs a helper that feeds or drains it while
// the program runs, in step with the dialogue (the reader of the standard
// output leaves after the first block, before the last answer), and the
// runner gives a program only pipes, files and terminals as its standard
// handles. They start the programs with RUN (support/child.h), the FIFOs'
// ends given as standard handles. Each run has a time limit well under any
// test runner's, so a hang fails its own case and the table goes on.
//
// scripts/check runs this table in its I/O fault sweep stages, on the x87,
// software-EXTENDED and aarch64 (qemu) builds.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "cases/programs.h"
#include "child.h"
#include "fieldio/detail/errors/errors.h"
#include "report.h"

using namespace fieldio;

namespace {

using Clock = std::chrono::steady_clock;
using testsupport::OPTIONS;
using testsupport::OUTTO;
using testsupport::READFILE;
using testsupport::RESULT;

// Seconds a run may take; every run here ends at once, or hangs.
constexpr double TIMELIMIT = 10;

enum class STDIN {
  ANSWERS,  // a pipe of the answers
  FIFO,     // the FIFO ff, whose writer wrote the answers and has gone
};

enum class STDOUT {
  PIPE,  // a pipe, read to its end
  FIFO,  // the FIFO of, whose reader reads the first block, then goes
};

// A call of the program's that the shim fails, or that finds a rename just
// made: the first call of that name on that file.
struct INJECTION {
  const char *CALL = nullptr;  // none: the program runs as it is
  const char *FILE = nullptr;
  const char *KIND = nullptr;
  const char *RENAMED = nullptr;  // rename: what is renamed to FILE
};

constexpr INJECTION NOINJECTION{};

// The first look of that call at that file fails with EIO.
constexpr INJECTION LOOKFAILS(const char *call, const char *file) { return {call, file, "eio"}; }

// The first open of name finds what was renamed to it just before.
constexpr INJECTION RENAMEDBEFOREOPEN(const char *renamed, const char *name) {
  return {"open", name, "rename", renamed};
}

struct FIFOCASE {
  const char *NAME;
  STDIN IN;
  STDOUT OUT;
  // students.txt is a FIFO that a writer feeds the roster into, after
  // FEEDDELAY seconds; otherwise a file of the roster.
  bool ROSTERFIFO;
  const char *INNAME;
  const char *OUTNAME;  // empty: the program's worked example's
  const char *LINKTO;   // "link" names this; empty: no link
  int CODE;             // 5 or, for a FIFO of its own, 0
  bool INPUTREFUSED;    // refused at the input's open, else at the output's
  // Seconds before the helper of a FIFO of the program's own (the roster's
  // writer, or the output's reader) opens it.
  double FEEDDELAY = 0;
  INJECTION FAULT = NOINJECTION;
  // The output file is a FIFO that a reader opens after FEEDDELAY seconds.
  bool OUTPUTFIFO = false;
};

const FIFOCASE FIFOCASES[] = {
    // The same FIFO named for both files: the program would write into
    // its own input (gpalist then waits forever for the data to end).
    {"SameFifoForBoth", STDIN::ANSWERS, STDOUT::PIPE, true, "students.txt", "students.txt", "",
     ACCESSDENIED, false},
    {"SameFifoForBothOutputByLink", STDIN::ANSWERS, STDOUT::PIPE, true, "students.txt", "link",
     "students.txt", ACCESSDENIED, false},
    {"SameFifoForBothInputByLink", STDIN::ANSWERS, STDOUT::PIPE, true, "link", "students.txt",
     "students.txt", ACCESSDENIED, false},
    // The FIFO behind the standard input, its writer gone, named as the
    // input: its open would wait for a writer.
    {"StandardInputFifoAsInput", STDIN::FIFO, STDOUT::PIPE, false, "ff", "out.txt", "",
     ACCESSDENIED, true},
    {"StandardInputFifoAsInputByLink", STDIN::FIFO, STDOUT::PIPE, false, "link", "out.txt", "ff",
     ACCESSDENIED, true},
    {"StandardInputFifoAsDevStdin", STDIN::FIFO, STDOUT::PIPE, false, "/dev/stdin", "out.txt", "",
     ACCESSDENIED, true},
    {"StandardInputFifoAsProcSelfFd0", STDIN::FIFO, STDOUT::PIPE, false, "/proc/self/fd/0",
     "out.txt", "", ACCESSDENIED, true},
    {"StandardInputFifoAsOutput", STDIN::FIFO, STDOUT::PIPE, false, "students.txt", "ff", "",
     ACCESSDENIED, false},
    // The FIFO behind the standard output, its reader gone, named as the
    // output: its open would wait for a reader.
    {"StandardOutputFifoAsDevStdout", STDIN::ANSWERS, STDOUT::FIFO, false, "students.txt",
     "/dev/stdout", "", ACCESSDENIED, false},
    {"StandardOutputFifoAsOutput", STDIN::ANSWERS, STDOUT::FIFO, false, "students.txt", "of", "",
     ACCESSDENIED, false},
    {"StandardOutputFifoAsOutputByLink", STDIN::ANSWERS, STDOUT::FIFO, false, "students.txt",
     "link", "of", ACCESSDENIED, false},
    {"StandardOutputFifoAsProcSelfFd1", STDIN::ANSWERS, STDOUT::FIFO, false, "students.txt",
     "/proc/self/fd/1", "", ACCESSDENIED, false},
    // A look that fails: at the name, or at the standard input that the
    // opened FIFO is compared with. What the name names is then not known,
    // and nothing may be opened that could wait: refused with the look's
    // own number. (The programs open a name before they look at it, so the
    // first row's look is never made; the row holds any open that looks
    // first.)
    {"StandardInputFifoAsInputItsLookFails", STDIN::FIFO, STDOUT::PIPE, false, "ff", "out.txt", "",
     ACCESSDENIED, true, 0, LOOKFAILS("stat", "ff")},
    {"StandardInputFifoAsInputStandardInputsLookFails", STDIN::FIFO, STDOUT::PIPE, false, "ff",
     "out.txt", "", ACCESSDENIED, true, 0, LOOKFAILS("fstat", "stdin")},
    {"StandardOutputFifoAsOutputItsLookFails", STDIN::ANSWERS, STDOUT::FIFO, false, "students.txt",
     "of", "", ACCESSDENIED, false, 0, LOOKFAILS("stat", "of")},
    // The FIFO behind a standard handle renamed to the name typed, just
    // before the open of it: after any look made before the open.
    {"StandardInputFifoRenamedToTheInput", STDIN::FIFO, STDOUT::PIPE, false, "in.txt", "out.txt",
     "", ACCESSDENIED, true, 0, RENAMEDBEFOREOPEN("ff", "in.txt")},
    {"StandardOutputFifoRenamedToTheOutput", STDIN::ANSWERS, STDOUT::FIFO, false, "students.txt",
     "out.txt", "", ACCESSDENIED, false, 0, RENAMEDBEFOREOPEN("of", "out.txt")},
    // A FIFO that is no other stream's: the open waits for its writer, or
    // for its reader, who comes late, and the run is the worked example's.
    {"FifoOfItsOwnWaitsForItsWriter", STDIN::ANSWERS, STDOUT::PIPE, true, "students.txt", "", "", 0,
     false, 0.3},
    {"FifoOfItsOwnWaitsForItsReader", STDIN::ANSWERS, STDOUT::PIPE, false, "students.txt", "", "",
     0, false, 0.3, NOINJECTION, true},
};

struct PARAM {
  FIFOCASE CASE;
  PROGRAMID PROGRAM;
};

void PrintTo(const PARAM &p, std::ostream *os) { *os << NAMEOF(p.PROGRAM) << "_" << p.CASE.NAME; }

std::vector<PARAM> PARAMS() {
  std::vector<PARAM> all;
  for (const FIFOCASE &c : FIFOCASES)
    for (PROGRAMID p : {LIST, SORT}) all.push_back({c, p});
  return all;
}

const std::string &WORKEDOUTNAME(PROGRAMID p) {
  static const std::string list = "ranked.txt", sort = "report.txt";
  return p == LIST ? list : sort;
}

// The console up to the refused open.
std::string BEFORE(PROGRAMID p, const FIFOCASE &c, const std::string &out) {
  if (p == SORT) return gpasort::DIALOGUE(c.INNAME, out);
  return c.INPUTREFUSED ? gpalist::BANNER + gpalist::ASKIN : gpalist::HEAD;
}

std::set<std::string> ENTRIES(const std::string &dir) {
  std::set<std::string> names;
  DIR *d = opendir(dir.c_str());
  if (d == nullptr) return names;
  while (const dirent *e = readdir(d))
    if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.insert(e->d_name);
  closedir(d);
  return names;
}

bool ISFIFO(const std::string &path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
}

// Writes all of s to fd; false when it cannot.
bool WRITEALL(int fd, const std::string &s) {
  size_t done = 0;
  while (done < s.size()) {
    const ssize_t k = write(fd, s.data() + done, s.size() - done);
    if (k <= 0) return false;
    done += static_cast<size_t>(k);
  }
  return true;
}

// Waits until fd is readable or the deadline passes; false then.
bool AWAITINPUT(int fd, Clock::time_point deadline) {
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left)) > 0) return true;
  }
}

// The writer of a FIFO: once a reader has opened it, and not before
// delay, writes bytes and closes it; gives up when stopped.
class FEEDER {
 public:
  FEEDER(const std::string &path, const std::string &bytes, double delay)
      : THREAD([this, path, bytes, delay] {
          std::this_thread::sleep_for(std::chrono::duration<double>(delay));
          while (!STOP) {
            // No reader yet: ENXIO.
            const int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) {
              fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
              WRITEALL(fd, bytes);
              close(fd);
              return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
          }
        }) {}
  ~FEEDER() {
    STOP = true;
    THREAD.join();
  }

 private:
  std::atomic<bool> STOP{false};
  std::thread THREAD;
};

// Reads what is there of fd into to; false at its end.
bool DRAIN(int fd, std::string &to) {
  char buf[4096];
  const ssize_t k = read(fd, buf, sizeof buf);
  if (k <= 0) return false;
  to.append(buf, static_cast<size_t>(k));
  return true;
}

// The reader of a FIFO: after delay, opens it and reads all that its
// writer writes, until the writer has gone or the time limit has passed.
class READER {
 public:
  READER(const std::string &path, double delay)
      : THREAD([this, path, delay] {
          const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                   std::chrono::duration<double>(TIMELIMIT));
          std::this_thread::sleep_for(std::chrono::duration<double>(delay));
          // Before a writer has come, the FIFO shows no end.
          const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK);
          if (fd < 0) return;
          while (AWAITINPUT(fd, deadline) && DRAIN(fd, GOT)) {
          }
          close(fd);
        }) {}
  ~READER() {
    if (THREAD.joinable()) THREAD.join();
  }

  // What was read, once the reader has ended.
  const std::string &READ() {
    THREAD.join();
    return GOT;
  }

 private:
  std::string GOT;
  std::thread THREAD;
};

// The shim's settings for an injection.
std::vector<std::string> INJECT(const INJECTION &f) {
  if (f.CALL == nullptr) return {};
  std::vector<std::string> env{
      std::string("LD_PRELOAD=") + IOFAULT_PATH, std::string("IOFAULT_CALL=") + f.CALL,
      std::string("IOFAULT_FILE=") + f.FILE, "IOFAULT_AT=1", std::string("IOFAULT_KIND=") + f.KIND};
  if (f.RENAMED != nullptr) env.push_back(std::string("IOFAULT_RENAME=") + f.RENAMED);
  return env;
}

// Runs the program in dir on the case's standard handles. A FIFO behind
// the standard output is read by a helper in step with the dialogue: it
// takes the first block, written before the last answer is read, and goes.
RESULT DRIVE(PROGRAMID p, const FIFOCASE &c, const std::string &dir, const std::string &out) {
  signal(SIGPIPE, SIG_IGN);
  const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                           std::chrono::duration<double>(TIMELIMIT));
  const std::string first = std::string(c.INNAME) + "\n", second = out + "\n";
  OPTIONS o{.CWD = dir, .TIMEOUT = TIMELIMIT, .ENV = INJECT(c.FAULT)};
  int answers[2] = {-1, -1};
  if (c.IN == STDIN::FIFO) {
    const std::string ff = dir + "/ff";
    o.STDINFD = open(ff.c_str(), O_RDONLY | O_NONBLOCK);
    const int writer = open(ff.c_str(), O_WRONLY);
    WRITEALL(writer, first + second);
    close(writer);
    fcntl(o.STDINFD, F_SETFL, fcntl(o.STDINFD, F_GETFL) & ~O_NONBLOCK);
  } else if (c.OUT == STDOUT::PIPE) {
    o.STDIN = first + second;
  } else {
    if (pipe(answers) != 0) return {};
    o.STDINFD = answers[0];
  }
  if (c.OUT == STDOUT::PIPE) return testsupport::RUN({PATHOF(p)}, o);

  const std::string of = dir + "/of";
  const int reader = open(of.c_str(), O_RDONLY | O_NONBLOCK);
  o.OUT = OUTTO::GIVEN;
  o.OUTFD = open(of.c_str(), O_WRONLY);
  std::thread stepper([&] {
    if (answers[1] >= 0) WRITEALL(answers[1], first);
    std::string block;
    while (block.size() < 256 && AWAITINPUT(reader, deadline) && DRAIN(reader, block)) {
    }
    close(reader);
    if (answers[1] >= 0) {
      WRITEALL(answers[1], second);
      close(answers[1]);
    }
  });
  const RESULT r = testsupport::RUN({PATHOF(p)}, o);
  stepper.join();
  return r;
}

class FifoSameFile : public testing::TestWithParam<PARAM> {};

TEST_P(FifoSameFile, RefusedAtOnceOrOpenedAsAnyFifo) {
  const FIFOCASE &c = GetParam().CASE;
  const PROGRAMID p = GetParam().PROGRAM;
  const std::string dir = testsupport::TEMPDIR();
  const std::string roster = INPUTOF(p);
  const std::string students = dir + "/students.txt";
  if (c.ROSTERFIFO) {
    ASSERT_EQ(mkfifo(students.c_str(), 0600), 0);
  } else {
    testsupport::WRITEFILE(students, roster);
  }
  if (c.IN == STDIN::FIFO) {
    ASSERT_EQ(mkfifo((dir + "/ff").c_str(), 0600), 0);
  }
  if (c.OUT == STDOUT::FIFO) {
    ASSERT_EQ(mkfifo((dir + "/of").c_str(), 0600), 0);
  }
  if (*c.LINKTO != 0) {
    ASSERT_EQ(symlink(c.LINKTO, (dir + "/link").c_str()), 0);
  }
  const std::string out = *c.OUTNAME != 0 ? c.OUTNAME : WORKEDOUTNAME(p);
  if (c.OUTPUTFIFO) {
    ASSERT_EQ(mkfifo((dir + "/" + out).c_str(), 0600), 0);
  }
  // What the directory must hold after a refusal: what it held, but for
  // the shim's rename.
  std::set<std::string> before = ENTRIES(dir);
  if (c.FAULT.RENAMED != nullptr) {
    before.erase(c.FAULT.RENAMED);
    before.insert(c.FAULT.FILE);
  }

  RESULT r;
  std::optional<READER> reader;
  {
    std::optional<FEEDER> feeder;
    if (c.ROSTERFIFO) feeder.emplace(students, roster, c.FEEDDELAY);
    if (c.OUTPUTFIFO) reader.emplace(dir + "/" + out, c.FEEDDELAY);
    r = DRIVE(p, c, dir, out);
  }

  ASSERT_FALSE(r.TIMEDOUT) << "hung";
  ASSERT_EQ(r.SIGNAL, 0) << "ended by a signal";
  EXPECT_EQ(r.EXITCODE, c.CODE);
  EXPECT_EQ(r.ERR, "");
  if (c.ROSTERFIFO) {
    EXPECT_TRUE(ISFIFO(students)) << "the input FIFO is gone";
  } else {
    EXPECT_EQ(READFILE(students), roster) << "the input changed";
  }
  if (c.CODE == 0) {
    EXPECT_EQ(r.OUT, p == LIST ? gpalist::WORKEDCONSOLE : gpasort::WORKEDCONSOLE);
    const std::string written = reader ? reader->READ() : READFILE(dir + "/" + out);
    EXPECT_EQ(written, p == LIST ? gpalist::WORKEDOUTPUT : gpasort::WORKEDOUTPUT);
    return;
  }
  EXPECT_EQ(ENTRIES(dir), before) << "the refused open created a file";
  // A standard output whose reader has gone shows nothing.
  if (c.OUT == STDOUT::PIPE) {
    EXPECT_EQ(testsupport::REPORTDIFFERS(r.OUT, BEFORE(p, c, out), c.CODE, 1), "");
  }
}

INSTANTIATE_TEST_SUITE_P(Table, FifoSameFile, testing::ValuesIn(PARAMS()), [](const auto &i) {
  return std::string(NAMEOF(i.param.PROGRAM)) + "_" + i.param.CASE.NAME;
});

}  // namespace
