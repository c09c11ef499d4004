// A program built only for the tests. Its arguments are a script of runtime
// operations, run in order; facts the tests want to see (codes, results,
// sizes) go to standard error so that standard output holds exactly what
// the runtime wrote there.
//
//   assign S NAME | reset S | rewrite S | close S | flush S
//                          stream operations, no check (S: in out a b)
//   check                  IOCHECK
//   res                    prints INOUTRES
//   eof S                  prints ATEOF(S)
//   write S TEXT           a write statement
//   writeln S TEXT         a write-line statement
//   fill S N               a write statement of N characters
//   readline               reads a line of INPUT (without its line end)
//   echo S                 a write-line statement of the last line read
//   stdoutsize             prints the size of what standard output holds
//   printf TEXT, cout TEXT TEXT through the C library's standard output,
//                          or through std::cout
//   atexit TEXT            an atexit handler that prints TEXT at the end
//   halt-atexit N          an atexit handler that ends with HALT(N)
//   farewell TEXT          a static object's destructor writes TEXT to
//                          std::cout at the end
//   range | runerror N | halt N | alloc-forever | fault KIND
//   alloc N                one allocation of N bytes
//   nest N                 runs the rest of the script N calls deeper
// The Windows build, for the reports under wine, has no stdoutsize and no
// bus or stale-frame fault; the WebAssembly build, whose memory is not
// mapped and whose frames are not in its memory, neither of the two.
#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif
// The faults of a process whose memory is mapped and whose frames are
// records in its memory.
#if !defined(_WIN32) && !defined(__wasi__)
#include <sys/mman.h>
#define GPA_MAPPEDFAULTS 1
#endif

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "fieldio/checks.h"
#include "fieldio/detail/processor/cpu.h"
#include "fieldio/detail/run/arguments.h"
#include "fieldio/rtl.h"

using namespace fieldio;
using namespace fieldio::extended;
using namespace fieldio::memory;
using namespace fieldio::run;

namespace {

TEXT A, B;
std::vector<std::string> SCRIPT;
size_t NEXTARG = 1;
std::string LASTLINE;
volatile int RECURSIONLIMIT = 0;  // 0: none

// The largest EXTENDED, beyond REAL's range, and the infinity above it.
const EXTENDED LARGEST = FROMBITS(0x7FFE, 0xFFFFFFFFFFFFFFFF);
const EXTENDED INFINITE = FROMBITS(0x7FFF, 0x8000000000000000);

// Made before the program's first statement, and so destroyed after the
// handlers that the script registers.
struct FAREWELL {
  std::string TEXT;
  ~FAREWELL() { std::cout << TEXT; }
} LASTWORDS;

std::string ATEXITTEXT;
void SAYATEXIT() { std::printf("%s", ATEXITTEXT.c_str()); }
int64_t ATEXITHALT = 0;
void HALTATEXIT() { HALT(ATEXITHALT); }

template <class T>
T OPAQUE(T v) {
  asm volatile("" : "+m"(v));
  return v;
}

TEXT &STREAM(const std::string &s) {
  if (s == "in") return INPUT;
  if (s == "out") return OUTPUT;
  if (s == "a") return A;
  if (s == "b") return B;
  std::fprintf(stderr, "unknown stream %s\n", s.c_str());
  std::exit(120);
}

const std::string &ARG() {
  if (NEXTARG >= SCRIPT.size()) {
    std::fprintf(stderr, "script ends too early\n");
    std::exit(120);
  }
  return SCRIPT[NEXTARG++];
}

// A write or write-line statement of one text, without its checks.
void STATEMENT(TEXT &T, const std::string &text, bool line) {
  WRITETEXT(0, T, text.data(), text.size());
  if (line) ENDLINE(T);
  else ENDWRITE(T);
}

// A read-line statement of one string, without its checks.
void READLINE() {
  SHORTSTRING<255> s;
  READSTRING(INPUT, s);
  SKIPLINE(INPUT);
  LASTLINE.assign(s.CH, s.LEN);
}

[[gnu::noinline]] int RECURSE(int depth) {
  volatile char pad[512];
  pad[0] = static_cast<char>(depth);
  asm volatile("" : : "r"(pad) : "memory");  // all of it, not just what is used
  if (RECURSIONLIMIT != 0 && depth > RECURSIONLIMIT) return 0;
  return RECURSE(depth + 1) + pad[0];
}

// Calls with nothing in memory: in WebAssembly the engine's own call stack
// runs out, not the stack in linear memory that RECURSE exhausts.
[[gnu::noinline]] int DESCEND(int depth) {
  if (RECURSIONLIMIT != 0 && depth > RECURSIONLIMIT) return 0;
  const int below = DESCEND(depth + 1);
  asm volatile("");  // a real call each time, not a loop
  return below + 1;
}

#if RTL_CPU_AARCH64
#define UNDEFINEDINSTRUCTION "udf #0"
#elif RTL_CPU_WASM32
#define UNDEFINEDINSTRUCTION "unreachable"
#else
#define UNDEFINEDINSTRUCTION "ud2"
#endif

#if GPA_MAPPEDFAULTS
// The frame of a call that has returned: its record, the caller's frame
// and a return point into the caller, stays below the stack pointer.
[[gnu::noinline]] uintptr_t RETURNEDFRAME() {
  asm volatile("");
  return reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
}

// Points the frame register at the first operand, then stores through the
// second, a null pointer.
#if RTL_CPU_X86_64
#define FAULTWITHFRAME "movq %0, %%rbp\n\tmovl $1, (%1)"
#elif RTL_CPU_AARCH64
#define FAULTWITHFRAME "mov x29, %0\n\tstr wzr, [%1]"
#endif
#endif

// Not inlined: a fault here has a frame of its own to walk from.
[[gnu::noinline]] void FAULTNOW(const std::string &kind) {
  if (kind == "segv") {
    // A plain store, as a program makes one: the WebAssembly build, where
    // address 0 is memory, checks those (and leaves volatile ones alone).
    int *p = OPAQUE<int *>(nullptr);
    *p = 1;  // report: segv
  } else if (kind == "null-call") {
    // Faults at address 0, where no instruction names the place.
    void (*f)() = OPAQUE<void (*)()>(nullptr);
    f();               // report: null-call
    asm volatile("");  // a call, not a jump
  } else if (kind == "ill") {
    asm volatile(UNDEFINEDINSTRUCTION);  // report: ill
  } else if (kind == "int-div") {
    // The mark after it keeps the division on its line: the two divisions
    // alike would otherwise be merged into one instruction of no line.
    volatile int q = OPAQUE(7) / OPAQUE(0);  // report: int-div
    RTL_ONLINE();
    std::fprintf(stderr, "quotient=%d\n", q);  // where division does not trap
  } else if (kind == "int-ovf") {
    volatile int q = OPAQUE(INT_MIN) / OPAQUE(-1);  // report: int-ovf
    RTL_ONLINE();
    std::fprintf(stderr, "quotient=%d\n", q);
  } else if (kind == "fpe-div") {
    const EXTENDED q = OPAQUE(EXTENDED(1)) / OPAQUE(EXTENDED(0));  // report: fpe-div
    AWAITFAULT(q);
    RTL_ONLINE();  // in software the operation is a call: a call, not a jump
  } else if (kind == "fpe-inv") {
    const EXTENDED q = OPAQUE(INFINITE) - OPAQUE(INFINITE);  // report: fpe-inv
    AWAITFAULT(q);
    RTL_ONLINE();
  } else if (kind == "fpe-ovf") {
    const EXTENDED q = OPAQUE(LARGEST) * OPAQUE(EXTENDED(2));  // report: fpe-ovf
    AWAITFAULT(q);
    RTL_ONLINE();
  } else if (kind == "toreal") {
    volatile REAL r = TOREAL(OPAQUE(LARGEST));  // report: toreal
    (void)r;
  } else if (kind == "fpe-under") {
    // Underflow is masked: a result, not a fault.
    const EXTENDED tiny = FROMBITS(0x0001, 0x8000000000000000);  // the smallest normal
    const EXTENDED q = OPAQUE(tiny) * OPAQUE(tiny);
    volatile REAL r = TOREAL(OPAQUE(tiny));
    std::fprintf(stderr, "under=%d %d\n", q == EXTENDED(0), r == 0.0);
#if GPA_MAPPEDFAULTS
  } else if (kind == "bus") {
    // A mapped page that lies wholly beyond the end of its file.
    char path[] = "/tmp/gpa-bus-XXXXXX";
    const int fd = mkstemp(path);
    unlink(path);
    void *page = mmap(nullptr, 4096, PROT_READ, MAP_SHARED, fd, 0);
    volatile char c = *OPAQUE(static_cast<volatile char *>(page));  // report: bus
    (void)c;
  } else if (kind == "stale-frame") {
    // A frame pointer left stale, below the stack pointer: the walk must
    // not read the dead frames there.
    const uintptr_t stale = RETURNEDFRAME();
    volatile int *null = OPAQUE<volatile int *>(nullptr);
    asm volatile(FAULTWITHFRAME : : "r"(stale), "r"(null) : "memory");  // report: stale-frame
#endif
  } else if (kind == "stack") {
    RECURSE(0);
  } else if (kind == "calls") {
    DESCEND(0);
  } else {
    std::fprintf(stderr, "unknown fault %s\n", kind.c_str());
    std::exit(120);
  }
}

[[gnu::noinline]] void RUN();

[[gnu::noinline]] void NEST(int n) {
  if (n > 0) NEST(n - 1);  // report: deeper
  else RUN();              // report: inner
  asm volatile("");        // keeps each level a real call
}

void RUN() {
  while (NEXTARG < SCRIPT.size()) {
    const std::string op = ARG();
    if (op == "assign") {
      TEXT &T = STREAM(ARG());
      const std::string &name = ARG();
      ASSIGN(T, name.data(), name.size());
    } else if (op == "reset") {
      RESET(STREAM(ARG()));
    } else if (op == "rewrite") {
      REWRITE(STREAM(ARG()));
    } else if (op == "close") {
      CLOSE(STREAM(ARG()));
    } else if (op == "flush") {
      FLUSH(STREAM(ARG()));
    } else if (op == "check") {
      IOCHECK();  // report: check
    } else if (op == "res") {
      std::fprintf(stderr, "res=%u\n", INOUTRES);
    } else if (op == "eof") {
      const bool e = ATEOF(STREAM(ARG()));
      std::fprintf(stderr, "eof=%d\n", e);
    } else if (op == "write" || op == "writeln") {
      TEXT &T = STREAM(ARG());
      STATEMENT(T, ARG(), op == "writeln");
    } else if (op == "fill") {
      TEXT &T = STREAM(ARG());
      std::string s(std::stoul(ARG()), ' ');
      for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<char>('a' + i % 26);
      STATEMENT(T, s, false);
    } else if (op == "readline") {
      READLINE();
    } else if (op == "echo") {
      STATEMENT(STREAM(ARG()), LASTLINE, true);
#if !defined(_WIN32)
    } else if (op == "stdoutsize") {
      struct stat st;
      fstat(1, &st);
      std::fprintf(stderr, "size=%lld\n", static_cast<long long>(st.st_size));
#endif
    } else if (op == "range") {
      RANGEERROR();  // report: range
    } else if (op == "runerror") {
      RUNERROR(static_cast<uint16_t>(std::stoul(ARG())));  // report: runerror
    } else if (op == "printf") {
      std::printf("%s", ARG().c_str());
    } else if (op == "cout") {
      std::cout << ARG();
    } else if (op == "atexit") {
      ATEXITTEXT = ARG();
      std::atexit(SAYATEXIT);
    } else if (op == "halt-atexit") {
      ATEXITHALT = std::stoll(ARG());
      std::atexit(HALTATEXIT);
    } else if (op == "farewell") {
      LASTWORDS.TEXT = ARG();
    } else if (op == "halt") {
      HALT(std::stoll(ARG()));
    } else if (op == "alloc-forever") {
      for (;;) GETMEM(1 << 20);  // report: alloc
    } else if (op == "alloc") {
      GETMEM(std::stoull(ARG()));  // report: alloc-once
    } else if (op == "fault") {
      FAULTNOW(ARG());  // report: fault
    } else if (op == "nest") {
      NEST(std::stoi(ARG()));  // report: nest
    } else {
      std::fprintf(stderr, "unknown operation %s\n", op.c_str());
      std::exit(120);
    }
  }
}

}  // namespace

void MAINPROGRAM() {
  SCRIPT.assign(ARGVALUES, ARGVALUES + ARGCOUNT);
  RUN();             // report: body
  asm volatile("");  // a real call, whose return is into the main body
}
