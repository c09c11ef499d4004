// Program start: the fault handler, the floating-point settings, the
// standard streams, then the program's main body, then the normal end.
#include "options.h"
#include "platform/platform.h"
#include "rtl.h"
#include "run/runerror.h"
#include "streams/streams.h"

int main(int argc, char **argv) {
  STACKTOP = reinterpret_cast<uintptr_t>(RTL_HERE());
  ARGCOUNT = argc;
  ARGVALUES = argv;
  platform::INITPROCESS();
  platform::CATCHFAULTS(FAULT, STACKTOP);
  CATCHTRAPS(EXTENDEDFAULT);
  SETFPU();
  SETUPSTANDARDSTREAMS();
  MAINPROGRAM();
  HALT(0);
}
