// The command line as the start-up keeps it for COMMANDLINE, and the exit
// code of a refused argument.
#pragma once

namespace fieldio::run {

// main's arguments.
extern int ARGCOUNT;
extern char **ARGVALUES;

constexpr int USAGEEXIT = 2;

}  // namespace fieldio::run
