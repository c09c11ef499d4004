/*
 * Starts a program under chosen limits, signal settings and descriptors, feeds it input, and
 * collects what it writes and how it ended. RUN builds the command line with STARTWORDS, creates
 * the pipes or pseudo-terminal, and forks. The child wires descriptors 0 to 2 and ends in
 * EXECCHILD, while the parent runs one poll loop over input, output and errors until both output
 * streams close or time runs out, then reaps the child. Output sent to a disk file is read back
 * only after that. The small file helpers at the end serve tests directly, and RUN uses READFILE
 * too.
 */
#include "child.h"

#include <elf.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "fieldio/detail/processor/cpu.h"

namespace testsupport {
namespace {

// Call it straight after the failing system call, because the message is taken from errno as it
// stands.
[[noreturn]] void FAIL(const std::string &what) {
  throw std::runtime_error(what + ": " + std::strerror(errno));
}

// Runs in the forked child and never returns. It leaves by _exit, so the stdio buffers and exit
// handlers copied from the test process are not run a second time. Status 126 means the set-up
// failed, 127 that the program could not be executed; the parent sees either as an ordinary
// EXITCODE.
[[noreturn]] void EXECCHILD(const std::vector<std::string> &argv, const OPTIONS &o) {
  if (!o.CWD.empty() && chdir(o.CWD.c_str()) != 0) _exit(126);
  const rlimit nocore{0, 0};
  if (setrlimit(RLIMIT_CORE, &nocore) != 0) _exit(126);
  if (o.MEMORYLIMIT > 0) {
    // Soft and hard limits are set alike, so an unprivileged program cannot raise its own limit
    // again.
    rlimit r{static_cast<rlim_t>(o.MEMORYLIMIT), static_cast<rlim_t>(o.MEMORYLIMIT)};
    if (setrlimit(RLIMIT_AS, &r) != 0) _exit(126);
  }
  if (o.FILESIZELIMIT > 0) {
    rlimit r{static_cast<rlim_t>(o.FILESIZELIMIT), static_cast<rlim_t>(o.FILESIZELIMIT)};
    if (setrlimit(RLIMIT_FSIZE, &r) != 0) _exit(126);
  }
  if (o.OPENFILESLIMIT > 0) {
    rlimit r{static_cast<rlim_t>(o.OPENFILESLIMIT), static_cast<rlim_t>(o.OPENFILESLIMIT)};
    if (setrlimit(RLIMIT_NOFILE, &r) != 0) _exit(126);
  }
  // An ignored signal stays ignored across exec, and RUN ignores SIGPIPE in the parent. Without
  // this reset, a program writing to a closed pipe would get EPIPE instead of being ended by the
  // signal.
  signal(SIGPIPE, SIG_DFL);
  signal(SIGXFSZ, SIG_DFL);
  if (!o.BLOCKEDSIGNALS.empty()) {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : o.BLOCKEDSIGNALS) sigaddset(&set, sig);
    if (sigprocmask(SIG_BLOCK, &set, nullptr) != 0) _exit(126);
  }
  // The split is at the first '=', so "A=b=c" sets A to "b=c". This happens before execvp, so a
  // PATH given here also decides where the program is looked for.
  for (const auto &e : o.ENV) {
    const size_t eq = e.find('=');
    if (setenv(e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), 1) != 0) _exit(126);
  }
  std::vector<char *> args;
  for (const auto &a : argv) args.push_back(const_cast<char *>(a.c_str()));
  args.push_back(nullptr);
  execvp(args[0], args.data());
  _exit(127);
}

// Whether path is an executable of the processor this code was built for.
bool NATIVEPROGRAM(const std::string &path) {
#if RTL_CPU_AARCH64
  constexpr uint16_t MACHINE = EM_AARCH64;
#elif RTL_CPU_X86_64
  constexpr uint16_t MACHINE = EM_X86_64;
#else
  constexpr uint16_t MACHINE = EM_NONE;
#endif
  // A file that is missing or shorter than the header leaves the stream failed, and so counts as
  // not native, as does a script.
  Elf64_Ehdr h{};
  std::ifstream f(path, std::ios::binary);
  f.read(reinterpret_cast<char *>(&h), sizeof h);
  return f && std::memcmp(h.e_ident, ELFMAG, SELFMAG) == 0 && h.e_machine == MACHINE;
}

}  // namespace

// The emulator's command is split at white space, with no quoting. The path is the last word in
// either case, and RUN relies on that: more than one word tells it that an emulator is in use.
std::vector<std::string> STARTWORDS(const std::string &path) {
  std::vector<std::string> words;
  const char *emulator = std::getenv("GPA_EMULATOR");
  if (emulator != nullptr && NATIVEPROGRAM(path)) {
    std::istringstream command(emulator);
    for (std::string w; command >> w;) words.push_back(w);
  }
  words.push_back(path);
  return words;
}

RESULT RUN(const std::vector<std::string> &program, const OPTIONS &options) {
  // A copy, since the emulator branch moves the environment and the memory limit out of the
  // options and into the command line.
  OPTIONS o = options;
  std::vector<std::string> argv = STARTWORDS(program.at(0));
  if (argv.size() > 1) {
    // Under qemu's user-mode emulator, the variables are set for the
    // program alone (-E): the host's loader must not see a LD_PRELOAD of
    // a library for the target. And the emulator keeps a limit of the
    // address space set from inside it to itself, so the host's prlimit
    // sets it around the emulator, with room for the emulator's own
    // (its translated code and its threads' heaps, 300 MB with qemu 7.2).
    constexpr long EMULATORSPACE = 512L << 20;
    // insert returns the first new element, so adding 2 lands on the path again and the variables
    // keep their order: {emu, prog} with A=1 and B=2 becomes emu -E A=1 -E B=2 prog.
    auto path = argv.end() - 1;
    for (const auto &e : o.ENV) path = argv.insert(path, {"-E", e}) + 2;
    o.ENV.clear();
    if (o.MEMORYLIMIT > 0) {
      // A limit of 268435456 (256 MB) gives --as=805306368:805306368. The option is then zeroed so
      // that EXECCHILD does not put the smaller limit on the emulator.
      const std::string n = std::to_string(o.MEMORYLIMIT + EMULATORSPACE);
      argv.insert(argv.begin(), {"prlimit", "--as=" + n + ":" + n, "--"});
      o.MEMORYLIMIT = 0;
    }
  }
  // The program's arguments go in last, because the steps above take the path to be the final
  // word.
  argv.insert(argv.end(), program.begin() + 1, program.end());
  // A child that ends before reading all its input must not take the test
  // with it: the write then fails with EPIPE instead.
  signal(SIGPIPE, SIG_IGN);
  RESULT r;
  int inpipe[2] = {-1, -1}, outpipe[2] = {-1, -1}, errpipe[2] = {-1, -1};
  int master = -1;
  std::string outfile;
  if (pipe(errpipe) != 0) FAIL("pipe");
  pid_t pid;
  if (o.OUT == OUTTO::PTY) {
    termios tio{};
    cfmakeraw(&tio);
    // Raw mode is the base, then line editing, echo and signal keys are put back. Output
    // processing stays off, so a newline from the program arrives without an added carriage
    // return; echo makes typed input appear in the captured output too.
    tio.c_lflag |= ICANON | ECHO | ISIG;
    tio.c_iflag |= ICRNL;
    tio.c_cc[VEOF] = 4;  // Ctrl-D at the start of a line ends the typed input
    winsize ws{24, 200, 0, 0};
    pid = forkpty(&master, nullptr, &tio, &ws);
    if (pid < 0) FAIL("forkpty");
    if (pid == 0) {
      // forkpty has put the terminal on all three standard descriptors; standard error is moved to
      // its pipe so that it is captured apart from the terminal output.
      dup2(errpipe[1], 2);
      close(errpipe[0]);
      close(errpipe[1]);
      EXECCHILD(argv, o);
    }
  } else {
    if (o.STDINFD < 0 && pipe(inpipe) != 0) FAIL("pipe");
    if (o.OUT == OUTTO::PIPE || o.OUT == OUTTO::CLOSEDPIPE) {
      if (pipe(outpipe) != 0) FAIL("pipe");
    }
    if (o.OUT == OUTTO::DISKFILE && o.OUTFILE.empty()) {
      char tmpl[] = "/tmp/gpa-stdout-XXXXXX";
      const int fd = mkstemp(tmpl);
      if (fd < 0) FAIL("mkstemp");
      close(fd);
      outfile = tmpl;
    }
    if (o.OUT == OUTTO::CLOSEDPIPE) {
      // Closed before the fork, so neither process holds a reading end and the program's first
      // write already finds the pipe broken.
      close(outpipe[0]);
      outpipe[0] = -1;
    }
    pid = fork();
    if (pid < 0) FAIL("fork");
    if (pid == 0) {
      if (o.STDINCLOSED) {
        close(0);
      } else if (o.STDINFD >= 0) {
        dup2(o.STDINFD, 0);
      } else if (!o.STDINFILE.empty()) {
        const int fd = open(o.STDINFILE.c_str(), O_RDONLY);
        if (fd < 0) _exit(126);
        dup2(fd, 0);
      } else {
        dup2(inpipe[0], 0);
        if (o.NONBLOCKING) fcntl(0, F_SETFL, fcntl(0, F_GETFL) | O_NONBLOCK);
      }
      int outfd = -1;
      switch (o.OUT) {
        case OUTTO::PIPE:
        case OUTTO::CLOSEDPIPE:
          outfd = outpipe[1];
          break;
        case OUTTO::DISKFILE:
          outfd = o.OUTFILE.empty() ? open(outfile.c_str(), O_WRONLY | O_TRUNC)
                                    : open(o.OUTFILE.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
          break;
        case OUTTO::DEVFULL:
          outfd = open("/dev/full", O_WRONLY);
          break;
        case OUTTO::GIVEN:
          outfd = o.OUTFD;
          break;
        case OUTTO::PTY:
        case OUTTO::CLOSED:
          break;
      }
      if (o.OUT == OUTTO::CLOSED) {
        close(1);
      } else {
        if (outfd < 0) _exit(126);
        dup2(outfd, 1);
        if (o.OUTNONBLOCKING) fcntl(1, F_SETFL, fcntl(1, F_GETFL) | O_NONBLOCK);
      }
      if (o.STDERRCLOSED) close(2);
      else dup2(errpipe[1], 2);
      // The copies of the pipe ends go too. If the child kept the writing end of its own input
      // pipe, it would never see end of input.
      for (int fd = 3; fd < 1024; ++fd) close(fd);
      EXECCHILD(argv, o);
    }
    // The parent drops the child's ends; while it held a writing end, its own reads could never
    // reach end of file.
    if (inpipe[0] >= 0) close(inpipe[0]);
    if (outpipe[1] >= 0) close(outpipe[1]);
    for (int given : {o.STDINFD, o.OUTFD})
      if (given >= 0) close(given);
  }
  close(errpipe[1]);
  // Runs on this thread before any output is read, and the timeout starts counting only after it
  // returns.
  if (o.STARTED) o.STARTED(pid);

  // Feed standard input and collect both outputs without blocking on
  // either side.
  const int infd = o.OUT == OUTTO::PTY ? master : inpipe[1];
  const int outfd = o.OUT == OUTTO::PTY ? master : outpipe[0];
  size_t fed = 0;
  size_t line = 0;      // pty: index of the next line to type
  size_t typed_at = 0;  // pty: terminal output size when the last line was typed
  bool in_open = true;
  // With nothing to feed, the pipe is closed at once so that a reading program meets end of input.
  if (o.OUT != OUTTO::PTY && (o.STDIN.empty() || infd < 0)) {
    if (infd >= 0) close(infd);
    in_open = false;
  }
  // Even when poll reports room, writing all that remains could block on a nearly full pipe, and
  // both sides would then wait for each other.
  if (in_open) fcntl(infd, F_SETFL, fcntl(infd, F_GETFL) | O_NONBLOCK);
  const auto started = std::chrono::steady_clock::now();
  const auto deadline = started + std::chrono::duration<double>(o.TIMEOUT);
  const auto after = [&](double seconds) {
    return started + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                         std::chrono::duration<double>(seconds));
  };
  const auto feed_from = after(o.STDINDELAY);
  const auto drain_from = after(o.OUTDELAY);
  // out_open starts false when there is no stream to read, such as a disk file. The loop ends at
  // end of file, not at the child's exit, so a grandchild holding a pipe keeps it going until the
  // deadline.
  bool out_open = outfd >= 0, err_open = true;
  while (out_open || err_open) {
    pollfd fds[3];
    int n = 0;
    // The polled set changes from round to round; an index of -1 means that the stream is not
    // polled in this one.
    int out_i = -1, err_i = -1, in_i = -1;
    const auto now = std::chrono::steady_clock::now();
    const bool draining = now >= drain_from;
    if (out_open && draining) {
      out_i = n;
      fds[n++] = {outfd, POLLIN, 0};
    }
    if (err_open) {
      err_i = n;
      fds[n++] = {errpipe[0], POLLIN, 0};
    }
    const bool feeding = now >= feed_from;
    if (in_open && fed < o.STDIN.size() && o.OUT != OUTTO::PTY && feeding) {
      in_i = n;
      fds[n++] = {infd, POLLOUT, 0};
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
    if (left.count() <= 0) {
      r.TIMEDOUT = true;
      kill(pid, SIGKILL);
      break;
    }
    // Wake up when the delayed input, or the delayed reading, is due.
    for (const auto due : {feed_from, drain_from})
      if (now < due)
        left = std::min(left, std::chrono::duration_cast<std::chrono::milliseconds>(due - now) +
                                  std::chrono::milliseconds(1));
    // The search starts at typed_at, so a prompt that was already answered does not count again
    // when the program repeats the same text.
    const bool awaited_shown = line >= o.TYPEAFTER.size() || o.TYPEAFTER[line].empty() ||
                               r.OUT.find(o.TYPEAFTER[line], typed_at) != std::string::npos;
    if (o.OUT == OUTTO::PTY && fed < o.STDIN.size() && awaited_shown) {
      // A person types one line at a time, after the program has asked.
      // The end-of-data key, like Enter, hands over what was typed.
      const size_t nl = o.STDIN.find_first_of("\n\x04", fed);
      const size_t end = nl == std::string::npos ? o.STDIN.size() : nl + 1;
      pollfd p{master, POLLIN, 0};
      // Zero means 100 ms without output, so the line may be typed. Otherwise control falls
      // through to the main poll, which reads the new output first.
      if (poll(&p, 1, 100) == 0) {
        if (write(master, o.STDIN.data() + fed, end - fed) > 0) {
          fed = end;
          ++line;
          typed_at = r.OUT.size();
        }
        continue;
      }
    }
    // When only delayed output remains, n is 0 and poll merely sleeps until it is due.
    const int pr = poll(fds, static_cast<nfds_t>(n), static_cast<int>(left.count()));
    if (pr < 0 && errno != EINTR) FAIL("poll");
    if (pr <= 0) continue;
    char buf[65536];
    // A hang-up can come with data still unread, so the stream is closed only when read itself
    // returns nothing more.
    if (out_i >= 0 && (fds[out_i].revents & (POLLIN | POLLHUP | POLLERR))) {
      const ssize_t k = read(outfd, buf, sizeof buf);
      if (k > 0) r.OUT.append(buf, static_cast<size_t>(k));
      else out_open = false;  // EOF, or EIO on a pty whose child is gone
    }
    if (err_i >= 0 && (fds[err_i].revents & (POLLIN | POLLHUP | POLLERR))) {
      const ssize_t k = read(errpipe[0], buf, sizeof buf);
      if (k > 0) r.ERR.append(buf, static_cast<size_t>(k));
      else err_open = false;
    }
    if (in_i >= 0 && (fds[in_i].revents & (POLLOUT | POLLERR | POLLHUP))) {
      const ssize_t k = write(infd, o.STDIN.data() + fed, o.STDIN.size() - fed);
      if (k > 0) fed += static_cast<size_t>(k);
      // EAGAIN is retried in a later round. Any other error, such as EPIPE from a program that
      // stopped reading, ends the feeding while its output is still collected.
      if (k < 0 && errno != EAGAIN) {
        close(infd);
        in_open = false;
      }
      if (in_open && fed == o.STDIN.size()) {
        close(infd);
        in_open = false;
      }
    }
  }
  // Must precede waitpid, or a program still reading its input could wait forever. A terminal is
  // skipped because infd and outfd are then the same descriptor, closed below.
  if (in_open && o.OUT != OUTTO::PTY) close(infd);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // Closing a terminal's master hangs up on the program, so it waits until the child has been
  // reaped and its status is settled.
  if (outfd >= 0) close(outfd);
  close(errpipe[0]);
  if (WIFEXITED(status)) r.EXITCODE = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) r.SIGNAL = WTERMSIG(status);
  if (!outfile.empty()) {
    r.OUT = READFILE(outfile);
    unlink(outfile.c_str());
  } else if (o.OUT == OUTTO::DISKFILE) {
    r.OUT = READFILE(o.OUTFILE);
  }
  return r;
}

// An empty TMPDIR counts as unset. mkdtemp fills in the X's within tmpl itself, and removing the
// directory is left to the caller.
std::string TEMPDIR() {
  const char *base = std::getenv("TMPDIR");
  std::string tmpl = std::string(base && *base ? base : "/tmp") + "/gpa-test-XXXXXX";
  if (mkdtemp(tmpl.data()) == nullptr) FAIL("mkdtemp");
  return tmpl;
}

std::string READFILE(const std::string &path) {
  std::ifstream f(path, std::ios::binary);
  if (!f) throw std::runtime_error("cannot read " + path);
  std::ostringstream s;
  // For an empty file this insertion marks s as failed, but str() still gives the empty string.
  s << f.rdbuf();
  return s.str();
}

void WRITEFILE(const std::string &path, const std::string &bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // One check covers both steps, as a failed open makes the write fail too.
  if (!f) throw std::runtime_error("cannot write " + path);
}

// Links are followed, so a dangling one gives false, as does any other failure of stat.
bool EXISTS(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

}  // namespace testsupport
