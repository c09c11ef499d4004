// The operating-system layer on Linux: files through descriptors, faults
// through signals, memory from the C heap.
#include "platform.h"

#include "processor.h"

#include <elf.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

extern "C" const Elf64_Ehdr __ehdr_start;

namespace platform {
namespace {

// Whether the directory that would hold name exists: tells a missing file
// from a missing directory, which open() reports alike.
bool PARENTEXISTS(const char *name) {
  size_t n = std::strlen(name);
  while (n > 1 && name[n - 1] == '/') --n;
  while (n > 0 && name[n - 1] != '/') --n;
  if (n == 0) return true;  // the current directory
  char dir[4096];
  if (n >= sizeof dir) return false;
  std::memcpy(dir, name, n);
  dir[n] = 0;
  struct stat st;
  return stat(dir, &st) == 0 && S_ISDIR(st.st_mode);
}

uint16_t MAPERROR(int e, const char *name) {
  switch (e) {
    case ENOENT:
      return name != nullptr && !PARENTEXISTS(name) ? 3 : 2;
    case ENOTDIR:
      return 3;
    case EMFILE:
    case ENFILE:
      return 4;
    case EACCES:
    case EPERM:
    case EISDIR:
    case ETXTBSY:
    case EBUSY:
    case EWOULDBLOCK:
      return 5;
    case EBADF:
      return 6;
    case EROFS:
      return 150;
    default:
      return static_cast<uint16_t>(e);
  }
}

uint16_t FAIL(int fd, int e, const char *name) {
  if (fd >= 0) close(fd);
  return MAPERROR(e, name);
}

}  // namespace

void INITPROCESS() {
  // A standard handle the program was started without must not be taken
  // by a named file and then mistaken for the standard one: occupy it with
  // a pipe end that reads as end of data (0) or fails every write (1, 2).
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    int p[2];
    if (pipe(p) != 0) return;
    const int keep = fd == 0 ? p[0] : p[1];
    const int drop = fd == 0 ? p[1] : p[0];
    // The lowest free descriptor is fd itself, so p[0] == fd here.
    if (keep != fd) {
      dup2(keep, fd);
      close(keep);
    }
    if (drop != fd) close(drop);
  }
}

intptr_t STDHANDLE(STANDARD which) { return static_cast<intptr_t>(which); }

char DIRSEPARATOR() { return '/'; }

uint16_t OPENFILE(const char *name, bool forwriting, intptr_t *h) {
  *h = NOHANDLE;
  // No O_TRUNC: a file is truncated only once this opener holds it.
  const int flags = forwriting ? O_WRONLY | O_CREAT | O_NOCTTY : O_RDONLY | O_NOCTTY;
  int fd;
  do fd = open(name, flags, 0666);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) return FAIL(-1, errno, name);
  struct stat st;
  if (fstat(fd, &st) != 0) return FAIL(fd, errno, nullptr);
  if (S_ISDIR(st.st_mode)) return FAIL(fd, EISDIR, nullptr);
  if (S_ISREG(st.st_mode)) {
    // No sharing: a second opener, in this process or another, is refused.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) return FAIL(fd, errno, nullptr);
    if (forwriting && ftruncate(fd, 0) != 0) return FAIL(fd, errno, nullptr);
  }
  *h = fd;
  return 0;
}

int32_t READFILE(intptr_t h, void *buf, uint32_t n) {
  for (;;) {
    const ssize_t k = read(static_cast<int>(h), buf, n);
    if (k >= 0) return static_cast<int32_t>(k);
    if (errno != EINTR) return -static_cast<int32_t>(MAPERROR(errno, nullptr));
  }
}

bool WRITEFILE(intptr_t h, const void *buf, uint32_t n) {
  const char *p = static_cast<const char *>(buf);
  while (n > 0) {
    const ssize_t k = write(static_cast<int>(h), p, n);
    if (k > 0) {
      p += k;
      n -= static_cast<uint32_t>(k);
    } else if (k < 0 && errno == EAGAIN) {
      // A descriptor left non-blocking by whoever started us.
      pollfd pf{static_cast<int>(h), POLLOUT, 0};
      if (poll(&pf, 1, -1) < 0 && errno != EINTR) return false;
    } else if (k == 0 || errno != EINTR) {
      return false;
    }
  }
  return true;
}

void CLOSEFILE(intptr_t h) { close(static_cast<int>(h)); }

bool ISCHARDEVICE(intptr_t h) {
  struct stat st;
  return h >= 0 && fstat(static_cast<int>(h), &st) == 0 && S_ISCHR(st.st_mode);
}

void *ALLOCATE(size_t n) { return std::calloc(1, n != 0 ? n : 1); }

void EXITPROCESS(uint8_t code) { _exit(code); }

// ---------------------------------------------------------------------
// Faults.

namespace {

FAULTHANDLER FAULTSINK;
uintptr_t STACKTOP;

// A function touches its new frame at most this far below the stack
// pointer before it moves the pointer down (a push, a red zone of 128
// bytes, a stack probe of a page): a fault that near the stack pointer,
// and below the stack's top, is the stack running into its guard region.
constexpr uintptr_t STACKREACH = 64 * 1024;

// The report is written on this stack, so that a stack overflow can be
// reported at all.
alignas(64) char FAULTSTACK[256 * 1024];

void ONFAULT(int sig, siginfo_t *info, void *context) {
  const auto &uc = *static_cast<const ucontext_t *>(context);
  processor::REGISTERS r = processor::SIGNALREGISTERS(uc);
  uint16_t number = 255;
  switch (sig) {
    case SIGFPE:
      switch (info->si_code) {
        case FPE_INTDIV:
          number = processor::ISDIVISIONOVERFLOW(uc) ? 215 : 200;
          break;
        case FPE_INTOVF: number = 215; break;
        case FPE_FLTDIV: number = 200; break;
        case FPE_FLTOVF: number = 205; break;
        case FPE_FLTUND: number = 206; break;
        case FPE_FLTRES:
        case FPE_FLTINV: number = 207; break;
        case FPE_FLTSUB: number = 201; break;
        default: break;
      }
      if (info->si_code >= FPE_FLTDIV && info->si_code <= FPE_FLTSUB)
        r.PC = processor::FLOATFAULTPC(uc, r.PC);
      break;
    case SIGSEGV: {
      const auto at = reinterpret_cast<uintptr_t>(info->si_addr);
      number = at + STACKREACH >= r.SP && at < STACKTOP ? 202 : 216;
      break;
    }
    case SIGILL:
      number = info->si_code == ILL_PRVOPC ? 218 : 216;
      break;
    case SIGBUS:
      number = 216;
      break;
    default:
      break;
  }
  FAULTSINK(number, processor::FAULTPLACE(r), r.FP, r.SP);
  _exit(255);  // not reached
}

}  // namespace

void CATCHFAULTS(FAULTHANDLER handler, uintptr_t stacktop) {
  FAULTSINK = handler;
  STACKTOP = stacktop;

  stack_t ss{};
  ss.ss_sp = FAULTSTACK;
  ss.ss_size = sizeof FAULTSTACK;
  sigaltstack(&ss, nullptr);

  struct sigaction sa{};
  sa.sa_sigaction = ONFAULT;
  // NODEFER: a fault inside the error path reaches the handler again,
  // which then ends the process instead of being killed by the signal.
  sa.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
  sigemptyset(&sa.sa_mask);
  for (int sig : {SIGFPE, SIGSEGV, SIGBUS, SIGILL}) sigaction(sig, &sa, nullptr);

  // A write to a closed pipe is a failed write (101), not a silent end.
  signal(SIGPIPE, SIG_IGN);
}

bool STEPFRAME(FRAME &f, uintptr_t low, uintptr_t top) {
  return processor::READRECORD(f.FP, low, top, f.RETURNPOINT, f.CALLER);
}

uintptr_t CODEBASE() {
  // The load bias: the address at which the executable's first loaded
  // segment lies, less the address it was linked for. Report addresses
  // less this are the addresses the linker gave, which addr2line reads.
  const auto base = reinterpret_cast<uintptr_t>(&__ehdr_start);
  const auto *ph = reinterpret_cast<const Elf64_Phdr *>(base + __ehdr_start.e_phoff);
  for (int i = 0; i < __ehdr_start.e_phnum; ++i)
    if (ph[i].p_type == PT_LOAD && ph[i].p_offset == 0) return base - ph[i].p_vaddr;
  return base;
}

}  // namespace platform
