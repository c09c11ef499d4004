// One end-to-end run of a program: what its directory holds before, what
// it is given, and everything it must leave: exit code, console, standard
// error and files. Every table of such runs builds these, and one runner
// (runcase.h) carries them out.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "child.h"

namespace testsupport {

enum class PLATFORM {
  NATIVE,  // the Linux build itself
  WINE,    // the Windows build that GPA_WINDOWS_BIN_DIR names, under wine
  ARM64,   // the aarch64 build that GPA_ARM64_BIN_DIR names, under qemu
  WASM,    // the WebAssembly build that GPA_WASM_BIN_DIR names, under node
};

}  // namespace testsupport

namespace cases {

enum class FILEKIND {
  TEXT,        // a regular file; BYTES none: it must not exist
  DIRECTORY,   // a directory where a file is expected
  FULLDEVICE,  // a link to /dev/full: every write fails
  LINK,        // a symbolic link whose text is BYTES
};

// A file in the run's directory: its bytes, or none when it must not exist.
struct FILESTATE {
  std::string NAME;
  std::optional<std::string> BYTES = std::nullopt;
  FILEKIND KIND = FILEKIND::TEXT;
};

struct CASE {
  std::string NAME;
  std::string PROGRAM;                 // gpalist or gpasort
  std::vector<std::string> ARGS = {};  // its command-line arguments
  std::vector<FILESTATE> BEFORE = {};  // made before the run
  std::string TYPED = {};              // the answers on the standard input
  std::string CONSOLE = {};            // standard output, up to a report if any
  int ERROR = 0;                       // run-time error that ends the run; 0: none
  int EXIT = 0;                        // the exit code when ERROR is 0
  std::string ERRORTEXT = {};          // the standard error
  std::vector<FILESTATE> AFTER = {};   // checked after the run
  // The standard input: "" the answers TYPED, through a pipe; "none" no
  // standard input at all; otherwise this file of the run's directory.
  std::string STDIN = {};
  // The standard output: "" as OUT says; otherwise this file of the run's
  // directory, which then holds the CONSOLE.
  std::string STDOUT = {};
  // A pipe; a terminal (PTY), which is the standard input too and echoes
  // what is typed; or a standard output that fails every write (a closed
  // pipe, /dev/full), whose CONSOLE is then never seen.
  testsupport::OUTTO OUT = testsupport::OUTTO::PIPE;
  // On a terminal: what it must show before each line of TYPED is typed.
  std::vector<std::string> TYPEAFTER = {};
  // The report's backtrace lines: a failure in the main body has one, its
  // return into the start-up code, and each procedure of the program that
  // the failure is in one more. Every address of the report must lie
  // inside the program's image.
  size_t TRACE = 1;
  // The backtrace lines before those, of the runtime's own calls.
  size_t RUNTIMECALLS = 0;
  // The platforms the case is run on; empty: every one. A case that one
  // system's own rules decide (how a name resolves, where a link may
  // lead) names the platforms that follow them.
  std::vector<testsupport::PLATFORM> ONLYON = {};
};

// The cases that builder makes of the rows of a table.
template <class ROWS, class BUILDER>
std::vector<CASE> BUILT(const ROWS &rows, BUILDER builder) {
  std::vector<CASE> built;
  for (const auto &row : rows) built.push_back(builder(row));
  return built;
}

}  // namespace cases
