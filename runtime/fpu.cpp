// x87 control, and the one rounding to REAL that must trap where it happens.
#include "fpu.h"

#include "rtl.h"

void SETFPU() {
  const unsigned short cw = FPUCONTROL;
  asm volatile("fldcw %0" : : "m"(cw));
}

void RESETFPU() {
  asm volatile("fninit");
  SETFPU();
}

REAL TOREAL(EXTENDED x) {
  REAL r;
  // A pending x87 exception is delivered only at the next waiting
  // instruction; the fwait makes an overflow fault here, not later.
  asm volatile("fstpl %0\n\tfwait" : "=m"(r) : "t"(x) : "st");
  return r;
}
