// The one way a program ends: after a failure, record the error and write
// the report on STDOUT; then write out the standard streams and end the
// process with the code.
#include "fieldio/detail/run/runerror.h"

#include <cstdio>
#include <cstdlib>

#include "fieldio/detail/conversions/inttext.h"
#include "fieldio/detail/errors/errors.h"
#include "fieldio/detail/errors/reportline.h"
#include "fieldio/detail/extended/extended.h"
#include "fieldio/detail/platform/platform.h"
#include "fieldio/detail/processor/processor.h"
#include "fieldio/detail/streams/streams.h"
#include "fieldio/rtl.h"

namespace fieldio::run {

uintptr_t STACKTOP = 0;

namespace {

using streams::PUTCHARS;

// The error state and the exit code, the process's
// (fieldio/detail/streams/streams.cpp says whose each piece of state is).
// REPORTING: an error is being reported, so a fault from here on is the
// error path's own.
bool REPORTING = false;
uint16_t ERRORCODE = 0;
const void *ERRORADDR = nullptr;
uintptr_t ERRORBASE = 0;
uint8_t EXITCODE = 0;
// A normal end has handed the process to the C++ end (EXITPROCESS), whose
// last step is FINISH.
bool ENDING = false;

// The lowest frame of the live stack when the error was raised: the stack
// pointer at a fault, the frame of the function whose call was named after
// a call. The backtrace reads nothing below it.
uintptr_t STACKLOW = 0;

void REPORTTEXT(const char *s, size_t n) {
  if (INOUTRES == 0) PUTCHARS(STDOUT, s, n);
}

void REPORTLINEEND() {
  if (INOUTRES != 0) return;
  PUTCHARS(STDOUT, STDOUT.LINEEND, 2);
  if (STDOUT.FLUSHFUNC != nullptr) STDOUT.FLUSHFUNC(STDOUT);
}

// Eight upper-case hex digits of the address's offset in the executable;
// zeros for a place that could not be found.
void REPORTADDRESS(const void *address) {
  auto v = address == nullptr
               ? 0u
               : static_cast<uint32_t>(reinterpret_cast<uintptr_t>(address) - platform::CODEBASE());
  char digits[8];
  for (int i = 7; i >= 0; --i, v >>= 4) digits[i] = "0123456789ABCDEF"[v & 15];
  REPORTTEXT(digits, 8);
}

void REPORTNUMBER(uint16_t v) {
  char digits[conversions::INTTEXTMAX];
  REPORTTEXT(digits, conversions::INT_STR(v, digits));
}

// The backtrace: from ERRORBASE outwards, one line per return point, within
// the live stack [low, STACKTOP). The platform steps from frame to frame.
void BACKTRACE(uintptr_t low) {
  const int limit = platform::ISCHARDEVICE(STDOUT.HANDLE) ? DEVICEBACKTRACE : FILEBACKTRACE;
  platform::FRAME f{ERRORBASE};
  for (int lines = 0; STACKTOP != 0 && platform::STEPFRAME(f, low, STACKTOP);) {
    if (f.RETURNPOINT == nullptr) return;
    REPORTTEXT("  $", 3);
    REPORTADDRESS(processor::CALLSITE(f.RETURNPOINT));
    REPORTLINEEND();
    if (f.CALLER == 0 || ++lines >= limit || f.CALLER <= f.FP) return;
    f.FP = f.CALLER;
  }
}

void REPORT() {
  // Before set-up STDOUT is not open: the report cannot be written.
  streams::STREAMALLOWS(STDOUT, streams::ACCESS::WRITE);
  REPORTTEXT("Runtime error ", 14);
  REPORTNUMBER(ERRORCODE);
  REPORTTEXT(" at $", 5);
  REPORTADDRESS(ERRORADDR);
  REPORTLINEEND();
  REPORTTEXT("  $", 3);
  REPORTADDRESS(ERRORADDR);
  REPORTLINEEND();
  BACKTRACE(STACKLOW);
  REPORTLINEEND();
}

void FLUSHSTANDARDSTREAMS() {
  FLUSH(OUTPUT);
  FLUSH(ERROUTPUT);
  FLUSH(STDOUT);
  FLUSH(STDERR);
}

// Writes out the C library's streams, so that what the program wrote with
// printf or std::cout (which writes through them) comes before what the
// runtime writes now. False when one of them could not be written, or
// when the standard output or error has failed already: a flush made
// before this one (std::cout's own, at the end) may have lost some text.
bool FLUSHCLIBRARY() {
  const bool flushed = std::fflush(nullptr) == 0;
  return flushed && std::ferror(stdout) == 0 && std::ferror(stderr) == 0;
}

// The last step of a normal end, after the program's atexit handlers and
// its static objects' destructors: what they wrote is written out, then
// the standard output is released. A normal end that could not write out,
// or release, the rest of its output is no success; nothing more can be
// written, so there is no report.
void FINISH() {
  if (!ENDING) return;
  FLUSHSTANDARDSTREAMS();
  const bool written = FLUSHCLIBRARY();
  if (EXITCODE != 0) return;
  streams::RELEASESTANDARDOUTPUT();
  if (!written || INOUTRES != 0) platform::EXITNOW(DISKWRITEERROR);
}

// Registered before any object of the program is made, so that it runs
// after every destructor and every handler that the program registers.
[[gnu::constructor(101)]] void REGISTERFINISH() { std::atexit(FINISH); }

// Every error raised by a call: frame is the frame of the function whose
// call the report names, an error entry's own or that of a check that
// found a fault (FAULTATCALL). The report names the call, from that
// frame's return point, and walks from the caller's frame. Inline, so
// that the walk from an entry's own frame starts in the entry: a call of
// it would be the entry's last instruction, its return point past the
// entry's end, where 64-bit Windows' unwind tables find no function.
[[noreturn, gnu::always_inline]] inline void RAISEDAT(uint16_t number, uintptr_t frame) {
  // Raised by a call of the program or the runtime, never inside the C
  // library: its streams are in a state to be written out.
  FLUSHCLIBRARY();
  platform::FRAME f{frame};
  if (!platform::STEPFRAME(f, frame, STACKTOP != 0 ? STACKTOP : UINTPTR_MAX)) f = {0};
  STACKLOW = frame;
  HANDLEERROR(number, f.RETURNPOINT != nullptr ? processor::CALLSITE(f.RETURNPOINT) : nullptr,
              f.CALLER);
}

}  // namespace

void HANDLEERROR(uint16_t number, const void *address, uintptr_t frame) {
  REPORTING = true;
  ERRORCODE = number;
  ERRORADDR = address;
  ERRORBASE = frame;
  HALT(number);
}

void FAULT(uint16_t number, const void *place, uintptr_t frame, uintptr_t stackpointer) {
  // A fault inside the error path itself: end with the first error's code.
  if (REPORTING) platform::EXITNOW(EXITCODE);
  if (extended::FAULTRESETSFPU(number)) extended::RESETFPU();
  STACKLOW = stackpointer;
  // The C library's streams are left as they are: the fault may have
  // stopped the thread inside the C library, holding a stream's lock or
  // halfway through changing one (and on Linux this runs in a signal
  // handler, which may call none of it). What they hold is lost.
  HANDLEERROR(number, place, frame);
}

}  // namespace fieldio::run

namespace fieldio::errors {

// Each error entry names its own call: RTL_HERE() is its own frame.
[[gnu::noinline]] void IOCHECKENTRY() {
  const uint16_t number = INOUTRES;
  INOUTRES = 0;
  run::RAISEDAT(number, RTL_HERE());
}

[[gnu::noinline]] void RUNERRORENTRY(uint16_t number) { run::RAISEDAT(number, RTL_HERE()); }

[[gnu::noinline]] void RANGEERRORENTRY() { run::RAISEDAT(OUTOFRANGE, RTL_HERE()); }

void FAULTATCALL(uint16_t number, uintptr_t frame) {
  // A fault inside the error path itself: end with the first error's code.
  if (run::REPORTING) platform::EXITNOW(run::EXITCODE);
  if (extended::FAULTRESETSFPU(number)) extended::RESETFPU();
  run::RAISEDAT(number, frame);
}

}  // namespace fieldio::errors

namespace fieldio {

void HALT(int64_t code) {
  // The exit code is the code's low 8 bits, and 0 only for a success: a
  // code that is 0 modulo 256 but not 0, or a run-time error's number
  // that is 0 modulo 256 (0 among them), exits 255 instead.
  const auto low = static_cast<uint8_t>(code);
  run::EXITCODE = low != 0 || (code == 0 && !run::REPORTING) ? low : UNKNOWNFAULT;
  if (run::REPORTING) {
    run::REPORT();
    run::FLUSHSTANDARDSTREAMS();
    // After a run-time error nothing of the program runs: no handler, no
    // destructor.
    platform::EXITNOW(run::EXITCODE);
  }
  const bool written = run::FLUSHCLIBRARY();
  run::FLUSHSTANDARDSTREAMS();
  if (run::EXITCODE == 0 && (!written || INOUTRES != 0)) run::EXITCODE = DISKWRITEERROR;
  if (!run::ENDING) {
    run::ENDING = true;
    platform::EXITPROCESS(run::EXITCODE);
  }
  // HALT again, from a handler or a destructor that the end runs: the C++
  // end has begun, and may not begin twice.
  run::FINISH();
  platform::EXITNOW(run::EXITCODE);
}

}  // namespace fieldio
