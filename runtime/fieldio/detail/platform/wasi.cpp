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
#include <climits>
#include <cstdlib>
#include <cstring>

#include "fieldio/detail/errors/errors.h"
#include "fieldio/detail/errors/reportline.h"
#include "fieldio/detail/platform/platform.h"
#include "fieldio/detail/platform/posix.h"
#include "fieldio/detail/processor/processor.h"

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

using posix::MAPERROR;
using posix::RETRY;

// WASI gives a program its standard handles as the host opened them; it
// has no call that could stand in for a missing one (docs/WASM.md).
void INITPROCESS() {}

intptr_t STDHANDLE(STANDARD which) { return static_cast<intptr_t>(which); }

char DIRSEPARATOR() { return '/'; }

namespace {

// Appends n bytes of s to the name of len bytes in path; false when the
// name would be too long.
bool APPEND(char *path, size_t &len, const char *s, size_t n) {
  if (len + n >= PATH_MAX) return false;
  std::memcpy(path + len, s, n);
  len += n;
  path[len] = 0;
  return true;
}

// A name as Linux resolves it, inside the folder that the host gave the
// program (preopened as "."). A WASI host takes ".." by the name's text
// alone (node's: "sub/../x" is "x" even with sub missing) and follows
// links by its own rules, so the name is walked here one part at a time:
// each folder on the way must exist, a link is followed where it stands
// (at most SYMLOOP_MAX of them, as on Linux), and ".." leaves the folder
// reached so far. What comes out, in path, has no link and no "..", and
// the host takes it as it is. A name or a link that leads out of the
// folder, absolute or above it, is refused with the one number the host
// gives for that (ENOTCAPABLE, 5). Where a part cannot be looked at, the
// rest of the name is left for the open to decide, as on Linux a failed
// look is.
uint16_t RESOLVE(const char *name, char *path) {
  struct stat st;
  size_t len = 0;
  path[0] = 0;
  char rest[PATH_MAX];
  if (!APPEND(rest, len, name, std::strlen(name))) return MAPERROR(ENAMETOOLONG, nullptr);
  len = 0;
  if (rest[0] == '/') return MAPERROR(ENOTCAPABLE, nullptr);
  size_t at = 0;  // where the part still to resolve starts in rest
  int links = 0;
  for (;;) {
    while (rest[at] == '/') ++at;
    if (rest[at] == 0) break;
    const char *part = rest + at;
    const size_t n = std::strcspn(part, "/");
    at += n;
    const bool slash = rest[at] == '/';
    const bool last = rest[at + std::strspn(rest + at, "/")] == 0;
    if (n == 1 && part[0] == '.') continue;
    if (n == 2 && part[0] == '.' && part[1] == '.') {
      if (len == 0) return MAPERROR(ENOTCAPABLE, nullptr);
      while (len > 0 && path[len - 1] != '/') --len;
      path[len > 0 ? --len : 0] = 0;
      continue;
    }
    const size_t before = len;
    if ((len > 0 && !APPEND(path, len, "/", 1)) || !APPEND(path, len, part, n))
      return MAPERROR(ENAMETOOLONG, nullptr);
    // The rest of the name as it is, for the open to decide.
    const auto leave = [&]() -> uint16_t {
      return APPEND(path, len, rest + at, std::strlen(rest + at)) ? 0
                                                                  : MAPERROR(ENAMETOOLONG, nullptr);
    };
    if (RETRY([&] { return fstatat(AT_FDCWD, path, &st, AT_SYMLINK_NOFOLLOW); }) != 0) {
      if ((errno == ENOENT && !last) || errno == ENOTDIR) return PATHNOTFOUND;
      return leave();  // missing, a file still to be created; or no look possible
    }
    if (S_ISLNK(st.st_mode)) {
      if (++links > SYMLOOP_MAX) return MAPERROR(ELOOP, nullptr);
      char target[PATH_MAX];
      const ssize_t k = RETRY([&] { return readlink(path, target, sizeof target); });
      if (k < 0) return leave();
      if (k == 0) return last ? FILENOTFOUND : PATHNOTFOUND;
      if (target[0] == '/') return MAPERROR(ENOTCAPABLE, nullptr);
      // The link's text in its place, then what followed it.
      char next[PATH_MAX];
      size_t m = 0;
      if (!APPEND(next, m, target, static_cast<size_t>(k)) ||
          !APPEND(next, m, rest + at, std::strlen(rest + at)))
        return MAPERROR(ENAMETOOLONG, nullptr);
      std::memcpy(rest, next, m + 1);
      at = 0;
      path[len = before] = 0;
      continue;
    }
    if ((!last || slash) && !S_ISDIR(st.st_mode)) return PATHNOTFOUND;
  }
  if (len == 0) APPEND(path, len, ".", 1);
  return 0;
}

}  // namespace

// The same-file rule as on Linux (posix::OPENNAMED), without its locks:
// WASI has none. The open is given the name as RESOLVE leaves it.
uint16_t OPENFILE(const char *name, bool forwriting, intptr_t *h) {
  *h = NOHANDLE;
  char path[PATH_MAX];
  if (const uint16_t e = RESOLVE(name, path)) return e;
  int fd;
  const uint16_t e = posix::OPENNAMED(
      path, forwriting, [](int) { return 0; }, &fd);
  if (e == 0) *h = fd;
  return e;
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

// What the host can find a trap to be. The host (web/wasihost.js) knows
// them by name and reads their numbers here, from the module
// (fieldio_trapkinds): the names, space-separated, in the order of the
// numbers.
#define FIELDIO_EACHTRAP(KIND)                                            \
  KIND(OTHER)                                                             \
  KIND(DIVIDEBYZERO)   /* integer division or remainder by zero */        \
  KIND(DIVIDEOVERFLOW) /* the minimum divided by -1 */                    \
  KIND(MEMORY)         /* a load or store beyond linear memory */         \
  KIND(UNREACHABLE)    /* unreachable: an abort, a check that traps */    \
  KIND(INDIRECTCALL)   /* a call through a null or mismatched function */ \
  KIND(CALLSTACK)      /* the engine's call stack ran out */              \
  KIND(FLOATTOINT)     /* a float to integer conversion out of range */
#define FIELDIO_TRAPNUMBER(NAME) TRAP##NAME,
enum TRAPKIND : uint32_t { FIELDIO_EACHTRAP(FIELDIO_TRAPNUMBER) };
#define FIELDIO_TRAPNAME(NAME) #NAME " "
constexpr char TRAPNAMES[] = FIELDIO_EACHTRAP(FIELDIO_TRAPNAME);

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

extern "C" __attribute__((export_name("fieldio_trapkinds"))) const char *FIELDIO_TRAPKINDS() {
  return TRAPNAMES;
}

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

extern "C" __attribute__((export_name("fieldio_hostareasize"))) size_t FIELDIO_HOSTAREASIZE() {
  return HOSTAREASIZE;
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
