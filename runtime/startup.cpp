// Program start: the fault handler, the x87 settings, the standard
// streams, then the program's main body, then the normal end.
#include "fpu.h"
#include "options.h"
#include "platform.h"
#include "rtl.h"
#include "runerror.h"
#include "streams.h"

int main(int argc, char **argv) {
  ARGCOUNT = argc;
  ARGVALUES = argv;
  platform::initprocess();
  platform::installfaulthandler(FAULT);
  SETFPU();
  // The backtrace reads no frame at or above this one, so the walk ends
  // with the main body's return into this function, on every ABI and
  // without a frame that the system's unwinder could not step over.
  STACKHIGH = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
  SETUPSTANDARDSTREAMS();
  MAINPROGRAM();
  HALT(0);
}
