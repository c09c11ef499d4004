// The operating-system layer on WASI, for WebAssembly: files through WASI's
// descriptors by way of wasi-libc's POSIX calls, memory from the C heap,
// and the call stack and its faults from the host, which alone can see the
// engine's stack (web/wasihost.js). What WASI lacks, and what is done
// instead, is in docs/WASM.md.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wasi/api.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "errors/errors.h"
#include "errors/reportline.h"
#include "platform/platform.h"
#include "platform/posix.h"
#include "processor/processor.h"

// The one function the host gives beside WASI: the engine's call stack,
// as the code offsets (from the start of the code section's contents) of
// its WebAssembly frames, innermost first: for each frame the call it is
// making, for the innermost frame of a trap the instruction that trapped.
// It writes up to max of them at `at` and gives how many frames there are.
// While the host has a trap reported (FIELDIO_FAULT), it gives the stack as
// it was at the trap.
extern "C" __attribute__((import_module("fieldio"), import_name("callstack"))) uint32_t
FIELDIO_CALLSTACK(uint32_t *at, uint32_t max);

namespace fieldio::platform {

using posix::ALREADYOPEN;
using posix::MAPERROR;

// WASI gives a program its standard handles as the host opened them; it
// has no call that could stand in for a missing one (docs/WASM.md).
void INITPROCESS() {}

intptr_t STDHANDLE(STANDARD which) { return static_cast<intptr_t>(which); }

char DIRSEPARATOR() { return '/'; }

// The same-file rule as on Linux, without its locks: the name's file is
// compared with the held ones before the open (a FIFO, where a host gives
// one, is never waited for when it is the program's own), and the file
// opened once more after it, which catches a rename in between; a file is
// emptied only once this opener holds it.
uint16_t OPENFILE(const char *name, bool forwriting, intptr_t *h) {
  *h = NOHANDLE;
  // The host gives the program its current directory (preopened as "."),
  // and wasi-libc would take an absolute name for one inside it: refused,
  // as a name that climbs out of it ("../x") is.
  if (name[0] == '/') return MAPERROR(ENOTCAPABLE, nullptr);
  struct stat st;
  const bool existed = stat(name, &st) == 0;
  if (existed && S_ISDIR(st.st_mode)) return MAPERROR(EISDIR, nullptr);
  if (existed && ALREADYOPEN(st)) return MAPERROR(EBUSY, nullptr);
  if (!posix::ROOMFORONEMORE()) return MEMORYEXHAUSTED;
  const int fd = forwriting ? open(name, O_WRONLY | O_CREAT, 0666) : open(name, O_RDONLY);
  if (fd < 0) return MAPERROR(errno, name);
  // A refused open leaves no file that it created.
  const auto refuse = [&](int e) {
    close(fd);
    if (!existed) unlink(name);
    return MAPERROR(e, nullptr);
  };
  if (fstat(fd, &st) != 0) return refuse(errno);
  if (S_ISDIR(st.st_mode)) return refuse(EISDIR);
  if (ALREADYOPEN(st)) return refuse(EBUSY);
  if (forwriting && S_ISREG(st.st_mode) && ftruncate(fd, 0) != 0) return refuse(errno);
  posix::HOLD(fd, st);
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
    } else if (k == 0 || errno != EINTR) {
      return false;
    }
  }
  return true;
}

// The handle is given up whatever close() reports, as on Linux.
bool CLOSEFILE(intptr_t h) {
  posix::RELEASE(static_cast<int>(h));
  return close(static_cast<int>(h)) == 0;
}

// What WASI says the descriptor is: a terminal, /dev/null, or a console
// that a host makes for the program (the page's) is a character device.
bool ISCHARDEVICE(intptr_t h) {
  __wasi_fdstat_t st;
  return h >= 0 && __wasi_fd_fdstat_get(static_cast<__wasi_fd_t>(h), &st) == 0 &&
         st.fs_filetype == __WASI_FILETYPE_CHARACTER_DEVICE;
}

// Linear memory grows as the heap needs it, up to what the engine allows;
// beyond that calloc gives null.
void *ALLOCATE(size_t n) { return std::calloc(1, n != 0 ? n : 1); }

void EXITPROCESS(uint8_t code) { std::exit(code); }

void EXITNOW(uint8_t code) { _Exit(code); }

// ---------------------------------------------------------------------
// Frames and faults.
//
// A frame is a place on the engine's call stack as the host last gave it
// (CHAIN), numbered as a stack that grows down by one per frame: the
// outermost frame is TOP, each callee one below its caller. A frame keeps
// its number for as long as it is live, however often the stack is read
// again, so the error path compares and walks these numbers as it walks
// frame pointers elsewhere: a caller above its callee, the live part of the
// stack in [low, STACKTOP).

namespace {

constexpr uintptr_t TOP = 0x7FFFFFFF;

// The innermost frames' offsets, as many as a report can name (its longest
// backtrace, with room), and how many frames there were in all.
constexpr uint32_t CHAINMAX = 1024;
uint32_t CHAIN[CHAINMAX];
uint32_t CHAINSIZE = 0;
uint32_t DEPTH = 0;
// Once a trap is being reported, its stack is the one to walk.
bool FROZEN = false;

// Reads the stack in the function that asks, whatever the optimisation:
// the stack's innermost frame is that function's.
[[gnu::always_inline]] inline void READSTACK() {
  if (FROZEN) return;
  DEPTH = FIELDIO_CALLSTACK(CHAIN, CHAINMAX);
  CHAINSIZE = DEPTH < CHAINMAX ? DEPTH : CHAINMAX;
}

// The frame that is i frames out from the innermost one; 0 when there is
// no such frame.
uintptr_t FRAMEAT(uint32_t i) { return i < DEPTH ? TOP - (DEPTH - 1 - i) : 0; }

FAULTHANDLER FAULTSINK;

// What the host found a trap to be (web/wasihost.js gives the same
// numbers).
enum TRAPKIND : uint32_t {
  TRAPOTHER = 0,
  TRAPDIVIDEBYZERO = 1,    // integer division or remainder by zero
  TRAPDIVIDEOVERFLOW = 2,  // the minimum divided by -1
  TRAPMEMORY = 3,          // a load or store beyond linear memory
  TRAPUNREACHABLE = 4,     // unreachable: an abort, a check that traps
  TRAPINDIRECTCALL = 5,    // a call through a null or mismatched function
  TRAPCALLSTACK = 6,       // the engine's call stack ran out
  TRAPFLOATTOINT = 7,      // a float to integer conversion out of range
};

// A function touches its frame at most this far below the stack pointer
// before it moves the pointer down: a trap of memory with the pointer that
// near the stack's bottom (which is address 0: the stack comes first), or
// gone below it and wrapped beyond the end of memory, is the shadow stack
// running out.
constexpr uintptr_t STACKREACH = 64 * 1024;

uint16_t TRAPNUMBER(uint32_t kind, uintptr_t stackpointer) {
  switch (kind) {
    case TRAPDIVIDEBYZERO:
      return DIVISIONBYZERO;
    case TRAPDIVIDEOVERFLOW:
      return INTEGEROVERFLOW;
    case TRAPMEMORY: {
      const uintptr_t end = __builtin_wasm_memory_size(0) * 65536;
      return stackpointer < STACKREACH || stackpointer >= end ? STACKOVERFLOW : ACCESSVIOLATION;
    }
    case TRAPCALLSTACK:
      return STACKOVERFLOW;
    case TRAPFLOATTOINT:  // the x87's own conversion reports it so
      return INVALIDOPERATION;
    default:
      return ACCESSVIOLATION;
  }
}

}  // namespace

// The fault entry's second half, on the fault stack (FIELDIO_FAULT).
extern "C" [[gnu::noinline, gnu::used]] void FIELDIO_FAULTED(uint32_t kind,
                                                             uintptr_t stackpointer) {
  const uint16_t number = TRAPNUMBER(kind, stackpointer);
  READSTACK();
  FROZEN = true;
  // The trapping function's frame, and its instruction.
  const uintptr_t frame = FRAMEAT(0);
  const void *place = CHAINSIZE > 0 ? reinterpret_cast<const void *>(uintptr_t{CHAIN[0]}) : nullptr;
  FAULTSINK(number, place, frame, frame);
}

// RTL_HERE(): the frame of the function that asks, one out from this one.
[[gnu::noinline]] uintptr_t HERE() {
  READSTACK();
  return FRAMEAT(1);
}

void CATCHFAULTS(FAULTHANDLER handler, uintptr_t) { FAULTSINK = handler; }

bool STEPFRAME(FRAME &f, uintptr_t low, uintptr_t top) {
  if (f.FP < low || f.FP >= top || f.FP > TOP || TOP - f.FP >= DEPTH) return false;
  const uint32_t caller = DEPTH - (TOP - f.FP);  // its index, one out from f's
  if (caller >= CHAINSIZE) return false;
  f.RETURNPOINT = reinterpret_cast<const void *>(uintptr_t{CHAIN[caller]});
  f.CALLER = f.FP + 1;
  return true;
}

// A report's addresses are code offsets already.
uintptr_t CODEBASE() { return 0; }

}  // namespace fieldio::platform

// wasi-libc's: reads the program's arguments and calls main with them.
extern "C" int __main_void();

// The program's start. The module is a reactor (cmake/wasi.cmake): the host
// calls _initialize, which runs the constructors, then this. A command's
// exports would each run the constructors again first (wasm-ld wraps them
// so), while the fault entry must find the program as the trap left it.
extern "C" __attribute__((export_name("fieldio_main"))) void FIELDIO_MAIN() {
  _Exit(__main_void());
}

namespace {

// Memory of the host's own in the module, HOSTAREASIZE bytes: where a host
// that suspends the program (the page's, web/wasihost.js) keeps the
// program's stack while it waits. Not on the heap, which claims all memory
// that is there when it starts.
constexpr size_t HOSTAREASIZE = 64 * 1024;
alignas(16) char HOSTAREA[HOSTAREASIZE];

}  // namespace

extern "C" __attribute__((export_name("fieldio_hostarea"))) char *FIELDIO_HOSTAREA() {
  return HOSTAREA;
}

// The build's check before a load or store through a null pointer
// (cmake/wasi.cmake) calls this instead: the access violation, raised as
// every error of a call is, from this function's own frame, so that the
// report names this call, on the program's line, and walks from its caller.
extern "C" [[noreturn]] void __ubsan_handle_type_mismatch_v1_abort(void *, uintptr_t) {
  fieldio::errors::FAULTATCALL(fieldio::ACCESSVIOLATION, RTL_HERE());
}

// The report is written on this stack, so that a shadow stack that ran
// out can be reported at all.
constexpr size_t FAULTSTACKSIZE = 64 * 1024;
alignas(16) char FIELDIO_FAULTSTACK[FAULTSTACKSIZE];

// The host's call after a trap, which has unwound the program's stack: the
// fault of the kind it found, reported as the platform's processor faults
// are. First onto the fault stack, since the shadow stack pointer is where
// the trap left it, perhaps beyond the stack's end: naked, so that nothing
// the compiler adds (at -O0, its parameter kept on the stack) comes first.
extern "C" __attribute__((naked, export_name("fieldio_fault"))) void FIELDIO_FAULT(uint32_t) {
  __asm__ volatile(
      "local.get 0\n\t"
      "global.get __stack_pointer\n\t"
      "i32.const FIELDIO_FAULTSTACK+%0\n\t"
      "global.set __stack_pointer\n\t"
      "call FIELDIO_FAULTED"
      :
      : "i"(FAULTSTACKSIZE));
}
