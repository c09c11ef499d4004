// The operating-system layer on Linux: files through descriptors, faults
// through signals, memory from the C heap.
#include <elf.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/ucontext.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "fieldio/detail/errors/errors.h"
#include "fieldio/detail/platform/platform.h"
#include "fieldio/detail/platform/posix.h"
#include "fieldio/detail/processor/processor.h"

extern "C" const Elf64_Ehdr __ehdr_start;

namespace fieldio::platform {
namespace {

using posix::RETRY;
using posix::STANDARDHELD;

}  // namespace

void INITPROCESS() {
  // A standard handle the program was started without gets the writing end
  // of a pipe whose reading end is closed. A read there fails as on an
  // invalid handle and a write as on a broken pipe, and no named
  // file can take the number and be mistaken for the standard handle.
  for (int fd = 0; fd <= 2; ++fd) {
    STANDARDHELD[fd] = fcntl(fd, F_GETFD) != -1 || errno != EBADF;
    if (STANDARDHELD[fd]) continue;
    // No descriptor left for a pipe (a limit of 3 open files, say): the
    // handle stays missing.
    int p[2];
    if (pipe(p) != 0) continue;
    // fd is the lowest free descriptor, so the pipe's reading end.
    if (p[1] != fd) {
      dup2(p[1], fd);
      close(p[1]);
    }
    if (p[0] != fd) close(p[0]);
    STANDARDHELD[fd] = true;
  }
}

intptr_t STDHANDLE(STANDARD which) {
  return STANDARDHELD[which] ? static_cast<intptr_t>(which) : NOHANDLE;
}

char DIRSEPARATOR() { return '/'; }

// The same-file rule (platform.h), held by the open that the POSIX
// platforms share (posix::OPENNAMED), which opens every name without
// waiting and compares what it opened. A regular file is locked besides
// (flock), so that a second opener in another process is refused too.
uint16_t OPENFILE(const char *name, bool forwriting, intptr_t *h) {
  const auto lock = [](int fd) {
    return RETRY([&] { return flock(fd, LOCK_EX | LOCK_NB); }) == 0 ? 0 : errno;
  };
  int fd;
  const uint16_t e = posix::OPENNAMED(name, forwriting, lock, &fd);
  *h = e == 0 ? fd : NOHANDLE;
  return e;
}

bool ISCHARDEVICE(intptr_t h) {
  struct stat st;
  return h >= 0 && RETRY([&] { return fstat(static_cast<int>(h), &st); }) == 0 &&
         S_ISCHR(st.st_mode);
}

void *ALLOCATE(size_t n) { return std::calloc(1, n != 0 ? n : 1); }

void EXITPROCESS(uint8_t code) { std::exit(code); }

void EXITNOW(uint8_t code) { _exit(code); }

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

// What a signal's context holds of the stopped thread, by processor.
#if RTL_CPU_X86_64
processor::REGISTERS SIGNALREGISTERS(const ucontext_t &uc) {
  const greg_t *g = uc.uc_mcontext.gregs;
  return {static_cast<uintptr_t>(g[REG_RIP]), static_cast<uintptr_t>(g[REG_RSP]),
          static_cast<uintptr_t>(g[REG_RBP])};
}

bool ISDIVISIONOVERFLOW(const ucontext_t &uc) {
  const greg_t *g = uc.uc_mcontext.gregs;
  return processor::ISDIVISIONOVERFLOW(reinterpret_cast<const uint8_t *>(g[REG_RIP]),
                                       static_cast<uint64_t>(g[REG_RAX]),
                                       static_cast<uint64_t>(g[REG_RDX]));
}

// A floating-point fault comes at the x87 unit's next waiting instruction,
// which may be far from the one that raised it; the unit remembers that one.
uintptr_t FLOATFAULTPC(const ucontext_t &uc, uintptr_t pc) {
  const auto *fp = uc.uc_mcontext.fpregs;
  return fp != nullptr && fp->rip != 0 ? static_cast<uintptr_t>(fp->rip) : pc;
}
#elif RTL_CPU_AARCH64
processor::REGISTERS SIGNALREGISTERS(const ucontext_t &uc) {
  const auto &m = uc.uc_mcontext;
  return {static_cast<uintptr_t>(m.pc), static_cast<uintptr_t>(m.sp),
          static_cast<uintptr_t>(m.regs[29]), static_cast<uintptr_t>(m.regs[30])};
}

// Integer division does not trap here, so the system never reports one;
// should it, the quotient that does not fit could not be told apart.
bool ISDIVISIONOVERFLOW(const ucontext_t &) { return false; }

// A floating-point trap, where a core has them, stops at the instruction
// that raised it.
uintptr_t FLOATFAULTPC(const ucontext_t &, uintptr_t pc) { return pc; }
#else
#error "no signal context read for this processor"
#endif

void ONFAULT(int sig, siginfo_t *info, void *context) {
  // A fault signal sent by a process (kill, sigqueue, tgkill; the kernel
  // marks those with a code of 0 or below) is no fault of this program's
  // processor: it takes its default action, as in any program.
  if (info->si_code <= 0) {
    signal(sig, SIG_DFL);
    raise(sig);
    return;
  }
  const auto &uc = *static_cast<const ucontext_t *>(context);
  processor::REGISTERS r = SIGNALREGISTERS(uc);
  uint16_t number = UNKNOWNFAULT;
  switch (sig) {
    case SIGFPE:
      switch (info->si_code) {
        case FPE_INTDIV:
          number = ISDIVISIONOVERFLOW(uc) ? INTEGEROVERFLOW : DIVISIONBYZERO;
          break;
        case FPE_INTOVF:
          number = INTEGEROVERFLOW;
          break;
        case FPE_FLTDIV:
          number = DIVISIONBYZERO;
          break;
        case FPE_FLTOVF:
          number = FLOATOVERFLOW;
          break;
        case FPE_FLTUND:
          number = FLOATUNDERFLOW;
          break;
        case FPE_FLTRES:
        case FPE_FLTINV:
          number = INVALIDOPERATION;
          break;
        case FPE_FLTSUB:
          number = OUTOFRANGE;
          break;
        default:
          break;
      }
      // As on every platform: a floating-point fault may stop the thread
      // after the instruction that raised it.
      if (info->si_code >= FPE_FLTDIV && info->si_code <= FPE_FLTSUB) r.PC = FLOATFAULTPC(uc, r.PC);
      break;
    case SIGSEGV: {
      const auto at = reinterpret_cast<uintptr_t>(info->si_addr);
      number = at + STACKREACH >= r.SP && at < STACKTOP ? STACKOVERFLOW : ACCESSVIOLATION;
      break;
    }
    case SIGILL:
      number = info->si_code == ILL_PRVOPC ? PRIVILEGEDINSTRUCTION : ACCESSVIOLATION;
      break;
    case SIGBUS:
      number = ACCESSVIOLATION;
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

  struct sigaction sa {};
  sa.sa_sigaction = ONFAULT;
  // NODEFER: a fault inside the error path reaches the handler again,
  // which then ends the process instead of being killed by the signal.
  sa.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
  sigemptyset(&sa.sa_mask);
  sigset_t faults;
  sigemptyset(&faults);
  for (int sig : {SIGFPE, SIGSEGV, SIGBUS, SIGILL}) {
    sigaction(sig, &sa, nullptr);
    sigaddset(&faults, sig);
  }
  // The signal mask survives exec: a fault whose signal the parent left
  // blocked would kill the program without a report.
  sigprocmask(SIG_UNBLOCK, &faults, nullptr);

  // A write to a closed pipe, or beyond the file-size limit, is a failed
  // write, not a silent end.
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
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

}  // namespace fieldio::platform
