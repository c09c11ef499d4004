// The command line. The programs take no arguments, but answer the two
// that every command answers.
#pragma once

#include "fieldio/detail/cplusplus.h"

namespace fieldio {

// With no argument: nothing. With --help alone: the usage text on OUTPUT,
// then exit 0; with --version alone: the version line, then exit 0; with
// anything else: one line on ERROUTPUT naming --help, then exit 2. The
// usage text is lines ended by '\n'; each is written with OUTPUT's own
// line end. The version line is the program's own, "NAME (PACKAGE)
// VERSION" by custom.
void COMMANDLINE(const char *name, const char *version, const char *usage);

}  // namespace fieldio
