// Program start: the fault handler, the floating-point settings, the
// standard streams, then the program's main body, then the normal end.
#include "fieldio/detail/platform/platform.h"
#include "fieldio/detail/run/arguments.h"
#include "fieldio/detail/run/runerror.h"
#include "fieldio/detail/streams/streams.h"
#include "fieldio/rtl.h"

// The program's main body, which the program defines at global scope.
void MAINPROGRAM();

int main(int argc, char **argv) {
  using namespace fieldio;
  run::STACKTOP = RTL_HERE();
  run::ARGCOUNT = argc;
  run::ARGVALUES = argv;
  platform::INITPROCESS();
  platform::CATCHFAULTS(run::FAULT, run::STACKTOP);
  extended::CATCHTRAPS(errors::FAULTATCALL);
  extended::SETFPU();
  streams::SETUPSTANDARDSTREAMS();
  MAINPROGRAM();
  HALT(0);
}

namespace fieldio::run {

// What a program's link flags ask for (runtime/CMakeLists.txt), so that
// this object, and with it main, is in every program: a program with a
// main of its own then fails to link, two mains.
extern const bool STARTUP;
const bool STARTUP = true;

}  // namespace fieldio::run
