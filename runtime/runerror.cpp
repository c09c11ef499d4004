// The one way a program ends after a failure: record the error, write the
// report on STDOUT, flush the standard streams, exit with the code.
#include "runerror.h"

#include "fpu.h"
#include "numtext.h"
#include "platform.h"
#include "rtl.h"
#include "streams.h"

uint16_t ERRORCODE = 0;
void *ERRORADDR = nullptr;
void *ERRORBASE = nullptr;
uint8_t EXITCODE = 0;
uintptr_t STACKHIGH = 0;

namespace {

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
  auto v = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(address) - platform::codebase());
  char digits[8];
  for (int i = 7; i >= 0; --i, v >>= 4) digits[i] = "0123456789ABCDEF"[v & 15];
  REPORTTEXT(digits, 8);
}

void REPORTNUMBER(uint16_t v) {
  char digits[INTTEXTMAX];
  REPORTTEXT(digits, INT_STR(v, digits));
}

// A frame the walk may read: aligned and inside the live part of the
// stack. Anything else ends the walk instead of faulting.
bool READABLEFRAME(uintptr_t fp, uintptr_t low) {
  return fp % 8 == 0 && fp >= low && STACKHIGH != 0 && fp + 16 <= STACKHIGH;
}

void BACKTRACE(uintptr_t low) {
  const int limit =
      platform::ischardevice(STDOUT.HANDLE) ? MAX_FRAME_DUMP + 1 : 257;
  auto fp = reinterpret_cast<uintptr_t>(ERRORBASE);
  for (int lines = 0; READABLEFRAME(fp, low);) {
    void *const *frame = reinterpret_cast<void *const *>(fp);
    void *const ret = frame[1];
    if (ret == nullptr) return;
    REPORTTEXT("  $", 3);
    REPORTADDRESS(static_cast<const char *>(ret) - 1);  // the call, see CALLSITE
    REPORTLINEEND();
    const auto next = reinterpret_cast<uintptr_t>(frame[0]);
    if (next == 0 || ++lines >= limit || next <= fp) return;
    fp = next;
  }
}

void REPORT() {
  if (STDOUT.MODE != MODEOUTPUT) INOUTRES = 103;  // failed before set-up
  REPORTTEXT("Runtime error ", 14);
  REPORTNUMBER(ERRORCODE);
  REPORTTEXT(" at $", 5);
  REPORTADDRESS(ERRORADDR);
  REPORTLINEEND();
  REPORTTEXT("  $", 3);
  REPORTADDRESS(ERRORADDR);
  REPORTLINEEND();
  const uintptr_t low =
      STACKLOW != 0 ? STACKLOW : reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
  BACKTRACE(low);
  REPORTLINEEND();
}

}  // namespace

void HALT(uint8_t code) {
  EXITCODE = code;
  if (ERRORADDR != nullptr) REPORT();
  FLUSH(OUTPUT);
  FLUSH(ERROUTPUT);
  FLUSH(STDOUT);
  FLUSH(STDERR);
  // A normal end that could not write out the rest of its output is no
  // success; nothing more can be written, so there is no report.
  if (EXITCODE == 0 && INOUTRES != 0) EXITCODE = 101;
  platform::exitprocess(EXITCODE);
}

void HANDLEERROR(uint16_t number, void *address, void *frame) {
  ERRORCODE = number;
  ERRORADDR = address;
  ERRORBASE = frame;
  // An exit code of 0 would report the failure as success.
  const auto code = static_cast<uint8_t>(number);
  HALT(code != 0 ? code : 255);
}

// The report names a call by the last byte of its call instruction, one
// before the return point: that byte belongs to the calling line, while the
// return point may already belong to the next one.
#define CALLSITE() (static_cast<char *>(__builtin_return_address(0)) - 1)

[[gnu::noinline]] void IOCHECKERROR(void *frame) {
  const uint16_t number = INOUTRES;
  INOUTRES = 0;
  HANDLEERROR(number, CALLSITE(), frame);
}

[[gnu::noinline]] void RUNERROR(uint16_t number) {
  HANDLEERROR(number, CALLSITE(),
              *static_cast<void **>(__builtin_frame_address(0)));
}

[[gnu::noinline]] void RANGEERROR() {
  HANDLEERROR(201, CALLSITE(),
              *static_cast<void **>(__builtin_frame_address(0)));
}

void FAULT(uint16_t number, void *address, void *frame, void *stackpointer) {
  // A fault inside the error path itself: end with the first error's code.
  if (ERRORADDR != nullptr) platform::exitprocess(EXITCODE);
  if (number != 201 && number != 202 && number != 215 && number != 218) RESETFPU();
  // A call through a null pointer faults at address 0; the call's return
  // point, on top of the stack, is the place to name.
  if (address == nullptr && stackpointer != nullptr)
    address = *static_cast<char **>(stackpointer) - 1;
  STACKLOW = reinterpret_cast<uintptr_t>(stackpointer);
  HANDLEERROR(number, address, frame);
}
