// The command line: --help, --version, and a refusal of anything else
// before the dialogue starts, so that a file name given as an argument is
// not silently ignored while the program waits for an answer.
#include "fieldio/options.h"

#include <cstring>

#include "fieldio/checks.h"
#include "fieldio/detail/run/arguments.h"
#include "fieldio/rtl.h"

namespace fieldio {

namespace run {

int ARGCOUNT = 0;
char **ARGVALUES = nullptr;

}  // namespace run

using run::ARGCOUNT;
using run::ARGVALUES;

namespace {

bool ISOPTION(const char *arg) {
  return std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "--version") == 0;
}

void SAY(TEXT &T, const char *text, size_t n) { WRITETEXT(0, T, text, n); }
void SAY(TEXT &T, const char *text) { SAY(T, text, std::strlen(text)); }

}  // namespace

void COMMANDLINE(const char *name, const char *version, const char *usage) {
  if (ARGCOUNT <= 1) return;
  if (ARGCOUNT == 2 && std::strcmp(ARGVALUES[1], "--help") == 0) {
    for (const char *line = usage; *line != 0;) {
      const char *end = std::strchr(line, '\n');
      const size_t n = end != nullptr ? static_cast<size_t>(end - line) : std::strlen(line);
      SAY(OUTPUT, line, n);
      IOCHECK();
      ENDLINE(OUTPUT);
      IOCHECK();
      line += end != nullptr ? n + 1 : n;
    }
  } else if (ARGCOUNT == 2 && std::strcmp(ARGVALUES[1], "--version") == 0) {
    SAY(OUTPUT, version);
    IOCHECK();
    ENDLINE(OUTPUT);
    IOCHECK();
  } else {
    // Name the first argument that cannot stand: after --help or
    // --version, the one that follows it.
    const char *wrong = ISOPTION(ARGVALUES[1]) ? ARGVALUES[2] : ARGVALUES[1];
    // A usage error stays one even when the standard error cannot take
    // the line, so nothing here is checked: the exit code tells.
    SAY(ERROUTPUT, name);
    SAY(ERROUTPUT, ": unexpected argument '");
    SAY(ERROUTPUT, wrong);
    SAY(ERROUTPUT, "'; try '");
    SAY(ERROUTPUT, name);
    SAY(ERROUTPUT, " --help'");
    ENDLINE(ERROUTPUT);
    HALT(run::USAGEEXIT);
  }
  // A text that did not arrive whole is no success.
  FLUSH(OUTPUT);
  IOCHECK();
  HALT(0);
}

}  // namespace fieldio
