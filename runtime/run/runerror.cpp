// The one way a program ends after a failure: record the error, write the
// report on STDOUT, flush the standard streams, exit with the code.
#include "run/runerror.h"

#include "conversions/inttext.h"
#include "errors/errors.h"
#include "platform/platform.h"
#include "processor/processor.h"
#include "rtl.h"
#include "streams/streams.h"

uintptr_t STACKTOP = 0;

namespace {

uint16_t ERRORCODE = 0;
const void *ERRORADDR = nullptr;
uintptr_t ERRORBASE = 0;
uint8_t EXITCODE = 0;

// The stack pointer at a fault; 0 when the failure was a call.
uintptr_t STACKLOW = 0;

void REPORTTEXT(const char *s, size_t n) {
  if (INOUTRES == 0) PUTCHARS(STDOUT, s, n);
}

void REPORTLINEEND() {
  if (INOUTRES != 0) return;
  PUTCHARS(STDOUT, "\r\n", 2);
  if (STDOUT.FLUSHFUNC != nullptr) STDOUT.FLUSHFUNC(STDOUT);
}

// Eight upper-case hex digits of the address's offset in the executable.
void REPORTADDRESS(const void *address) {
  auto v = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(address) - platform::CODEBASE());
  char digits[8];
  for (int i = 7; i >= 0; --i, v >>= 4) digits[i] = "0123456789ABCDEF"[v & 15];
  REPORTTEXT(digits, 8);
}

void REPORTNUMBER(uint16_t v) {
  char digits[INTTEXTMAX];
  REPORTTEXT(digits, INT_STR(v, digits));
}

// The backtrace: from ERRORBASE outwards, one line per return point, within
// the live stack [low, STACKTOP). The platform steps from frame to frame.
void BACKTRACE(uintptr_t low) {
  const int limit = platform::ISCHARDEVICE(STDOUT.HANDLE) ? MAX_FRAME_DUMP + 1 : LONGESTBACKTRACE;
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
  if (STDOUT.MODE != MODEOUTPUT) INOUTRES = FILENOTOPEN;  // failed before set-up
  REPORTTEXT("Runtime error ", 14);
  REPORTNUMBER(ERRORCODE);
  REPORTTEXT(" at $", 5);
  REPORTADDRESS(ERRORADDR);
  REPORTLINEEND();
  REPORTTEXT("  $", 3);
  REPORTADDRESS(ERRORADDR);
  REPORTLINEEND();
  const uintptr_t low = STACKLOW != 0 ? STACKLOW : reinterpret_cast<uintptr_t>(RTL_HERE());
  BACKTRACE(low);
  REPORTLINEEND();
}

#if defined(__wasm__)
// WebAssembly has no return address or caller's frame to ask for: both are
// one step out from this function's own frame, on the platform's record of
// the engine's stack.
platform::FRAME CALLERSTEP(void *frame) {
  platform::FRAME f{reinterpret_cast<uintptr_t>(frame)};
  platform::STEPFRAME(f, f.FP, UINTPTR_MAX);
  return f;
}
#define RTL_CALLERFRAME() CALLERSTEP(RTL_HERE()).CALLER
#define RTL_RETURNPOINT() CALLERSTEP(RTL_HERE()).RETURNPOINT
#else
// The caller's frame, for an error raised by a call. Asking for it makes
// the compiler give this function a plain frame record, the caller's frame
// pointer at its own, whatever layout it would choose otherwise (on 64-bit
// Windows the frame pointer may point into the middle of the frame).
#define RTL_CALLERFRAME() reinterpret_cast<uintptr_t>(__builtin_frame_address(1))
#define RTL_RETURNPOINT() __builtin_return_address(0)
#endif
// The place to name for an error raised by a call: the call itself.
#define RTL_CALLSITEHERE() processor::CALLSITE(RTL_RETURNPOINT())

}  // namespace

void HALT(uint8_t code) {
  EXITCODE = code;
  if (ERRORADDR != nullptr) REPORT();
  FLUSH(OUTPUT);
  FLUSH(ERROUTPUT);
  FLUSH(STDOUT);
  FLUSH(STDERR);
  if (EXITCODE == 0) RELEASESTANDARDOUTPUT();
  // A normal end that could not write out, or release, the rest of its
  // output is no success; nothing more can be written, so there is no
  // report.
  if (EXITCODE == 0 && INOUTRES != 0) EXITCODE = DISKWRITEERROR;
  platform::EXITPROCESS(EXITCODE);
}

void HANDLEERROR(uint16_t number, const void *address, uintptr_t frame) {
  ERRORCODE = number;
  ERRORADDR = address;
  ERRORBASE = frame;
  // An exit code of 0 would report the failure as success.
  const auto code = static_cast<uint8_t>(number);
  HALT(code != 0 ? code : UNKNOWNFAULT);
}

[[gnu::noinline]] void IOCHECKERROR(void *frame) {
  const uint16_t number = INOUTRES;
  INOUTRES = 0;
  HANDLEERROR(number, RTL_CALLSITEHERE(), reinterpret_cast<uintptr_t>(frame));
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wframe-address"  // see RTL_CALLERFRAME

[[gnu::noinline]] void(RUNERROR)(uint16_t number) {
  HANDLEERROR(number, RTL_CALLSITEHERE(), RTL_CALLERFRAME());
}

[[gnu::noinline]] void(RANGEERROR)() {
  HANDLEERROR(OUTOFRANGE, RTL_CALLSITEHERE(), RTL_CALLERFRAME());
}

void EXTENDEDFAULT(uint16_t number, const void *frame) {
  // The operation's frame record: the return point into its caller, and
  // the caller's frame. It lies just above this function's frame.
  platform::FRAME f{reinterpret_cast<uintptr_t>(frame)};
  const auto low = reinterpret_cast<uintptr_t>(RTL_HERE());
  if (!platform::STEPFRAME(f, low, STACKTOP != 0 ? STACKTOP : UINTPTR_MAX)) {
    f.RETURNPOINT = RTL_RETURNPOINT();
    f.CALLER = RTL_CALLERFRAME();
  }
  FAULT(number, processor::CALLSITE(f.RETURNPOINT), f.CALLER, 0);
}

#pragma GCC diagnostic pop

void FAULT(uint16_t number, const void *place, uintptr_t frame, uintptr_t stackpointer) {
  // A fault inside the error path itself: end with the first error's code.
  if (ERRORADDR != nullptr) platform::EXITPROCESS(EXITCODE);
  if (FAULTRESETSFPU(number)) RESETFPU();
  STACKLOW = stackpointer;
  HANDLEERROR(number, place, frame);
}
