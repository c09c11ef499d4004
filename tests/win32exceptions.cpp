// A Windows program built only for the tests: it raises one processor
// exception for real, catches it in a vectored handler, and prints the
// exception code that the system gave, in hexadecimal, and the run-time
// error number the runtime makes of it, "CODE RUNTIME".
//
//   access-violation | illegal-instruction | privileged-instruction |
//   integer-division-by-zero | integer-overflow | stack-overflow |
//   float-division-by-zero | float-overflow | float-underflow |
//   float-invalid | float-stack-check | float-denormal | float-inexact
#include <windows.h>

#include <cstdint>
#include <cstring>

#include "fieldio/detail/platform/win32codes.h"

using namespace fieldio;
using namespace fieldio::platform;

namespace {

// The line is made and written without the C library: after a stack
// overflow the handler runs on what is left of the stack, under wine a
// few kilobytes whatever the guarantee asked, too little for printf or
// for the process's orderly exit.
LONG WINAPI CAUGHT(EXCEPTION_POINTERS *e) {
  const DWORD code = e->ExceptionRecord->ExceptionCode;
  char line[32];
  char *at = line;
  for (int shift = 28; shift >= 0; shift -= 4) *at++ = "0123456789ABCDEF"[(code >> shift) & 0xF];
  *at++ = ' ';
  char digits[8];
  int n = 0;
  for (unsigned number = MAPWIN32EXCEPTION(code); n == 0 || number != 0; number /= 10)
    digits[n++] = static_cast<char>('0' + number % 10);
  while (n > 0) *at++ = digits[--n];
  *at++ = '\r';
  *at++ = '\n';
  DWORD written;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), line, static_cast<DWORD>(at - line), &written,
            nullptr);
  TerminateProcess(GetCurrentProcess(), 0);
  return EXCEPTION_CONTINUE_SEARCH;
}

int32_t DIVIDE(int32_t dividend, int32_t divisor) {
  int32_t quotient;
  __asm__ volatile("cltd\n\tidivl %2" : "=a"(quotient) : "a"(dividend), "r"(divisor) : "edx");
  return quotient;
}

volatile bool STOP = false;

// Each call keeps a page of its own, and the call cannot become a jump:
// its result is used after it.
int DESCEND(volatile char *above) {
  volatile char page[4096];
  page[0] = above[0];
  if (STOP) return 0;
  return DESCEND(page) + page[1];
}

// The x87 control word with only the exceptions in `unmasked` left to
// trap: invalid 0x01, denormal 0x02, zero divide 0x04, overflow 0x08,
// underflow 0x10, precision 0x20. The unit traps at its next waiting
// instruction, hence the fwait after each operation.
uint16_t CONTROL(uint16_t unmasked) { return static_cast<uint16_t>(0x037F & ~unmasked); }

const double ZERO = 0.0;
const double THREE = 3.0;
const int32_t FARUP = 20000;     // a power of two beyond the extended range
const int32_t FARDOWN = -20000;  // ...and below it
const uint64_t DENORMAL = 1;     // the bits of the smallest denormal double

}  // namespace

int main(int argc, char **argv) {
  if (argc != 2) return 2;
  const char *kind = argv[1];
  // Room for the handler after the stack has run out, as the runtime asks.
  ULONG reserve = 64 * 1024;
  SetThreadStackGuarantee(&reserve);
  AddVectoredExceptionHandler(1, CAUGHT);
  volatile int32_t zero = 0, minimum = INT32_MIN, minusone = -1;
  if (std::strcmp(kind, "access-violation") == 0) {
    volatile int *volatile nowhere = nullptr;
    *nowhere = 1;
  } else if (std::strcmp(kind, "illegal-instruction") == 0) {
    __asm__ volatile("ud2");
  } else if (std::strcmp(kind, "privileged-instruction") == 0) {
    __asm__ volatile("hlt");  // for the kernel only
  } else if (std::strcmp(kind, "integer-division-by-zero") == 0) {
    DIVIDE(1, zero);
  } else if (std::strcmp(kind, "integer-overflow") == 0) {
    DIVIDE(minimum, minusone);
  } else if (std::strcmp(kind, "stack-overflow") == 0) {
    volatile char top = 0;
    DESCEND(&top);
  } else if (std::strcmp(kind, "float-division-by-zero") == 0) {
    const uint16_t cw = CONTROL(0x04);
    __asm__ volatile("fninit\n\tfldcw %0\n\tfld1\n\tfdivl %1\n\tfwait"
                     :
                     : "m"(cw), "m"(ZERO)
                     : "st");
  } else if (std::strcmp(kind, "float-overflow") == 0) {
    const uint16_t cw = CONTROL(0x08);
    __asm__ volatile("fninit\n\tfldcw %0\n\tfildl %1\n\tfld1\n\tfscale\n\tfwait"
                     :
                     : "m"(cw), "m"(FARUP)
                     : "st", "st(1)");
  } else if (std::strcmp(kind, "float-underflow") == 0) {
    const uint16_t cw = CONTROL(0x10);
    __asm__ volatile("fninit\n\tfldcw %0\n\tfildl %1\n\tfld1\n\tfscale\n\tfwait"
                     :
                     : "m"(cw), "m"(FARDOWN)
                     : "st", "st(1)");
  } else if (std::strcmp(kind, "float-invalid") == 0) {
    const uint16_t cw = CONTROL(0x01);
    __asm__ volatile("fninit\n\tfldcw %0\n\tfld1\n\tfchs\n\tfsqrt\n\tfwait" : : "m"(cw) : "st");
  } else if (std::strcmp(kind, "float-stack-check") == 0) {
    // A copy of the top of a stack that is empty.
    const uint16_t cw = CONTROL(0x01);
    __asm__ volatile("fninit\n\tfldcw %0\n\tfld %%st(0)\n\tfwait" : : "m"(cw) : "st");
  } else if (std::strcmp(kind, "float-denormal") == 0) {
    const uint16_t cw = CONTROL(0x02);
    __asm__ volatile("fninit\n\tfldcw %0\n\tfldl %1\n\tfwait" : : "m"(cw), "m"(DENORMAL) : "st");
  } else if (std::strcmp(kind, "float-inexact") == 0) {
    const uint16_t cw = CONTROL(0x20);
    __asm__ volatile("fninit\n\tfldcw %0\n\tfld1\n\tfdivl %1\n\tfwait"
                     :
                     : "m"(cw), "m"(THREE)
                     : "st");
  } else {
    return 2;
  }
  return 3;  // nothing was raised
}
