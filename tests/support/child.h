// Runs a program of this project in a child process, the way a user or a
// shell would: given standard input bytes, a working directory and limits,
// and gives back everything it wrote on its standard output.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace testsupport {

// Where the child's standard output goes.
enum class OUTTO {
  PIPE,        // captured through a pipe
  DISKFILE,    // redirected to a regular file, read back afterwards
  PTY,         // a pseudo-terminal, as on a console (stdin is the pty too)
  CLOSEDPIPE,  // a pipe whose reading end is already closed
  DEVFULL,     // /dev/full: every write fails
  CLOSED,      // no standard output at all: descriptor 1 is closed
  GIVEN,       // OUTFD, a descriptor of the test's: a terminal, a socket, a FIFO
};

struct OPTIONS {
  std::string STDIN = {};
  std::string CWD = {};  // empty: the test's own
  OUTTO OUT = OUTTO::PIPE;
  long MEMORYLIMIT = 0;  // RLIMIT_AS in bytes; 0: none
  double TIMEOUT = 60;   // seconds
  // PTY: line i of STDIN is typed only once the terminal has shown
  // TYPEAFTER[i] since the line before it was typed (empty or missing:
  // nothing awaited), and then, as always, once the program has gone quiet.
  std::vector<std::string> TYPEAFTER = {};
  std::string STDINFILE = {};            // standard input from this file instead of a pipe
  std::string OUTFILE = {};              // DISKFILE: this file (kept) instead of a temporary
  bool STDINCLOSED = false;              // started without a standard input
  bool STDERRCLOSED = false;             // started without a standard error
  bool NONBLOCKING = false;              // O_NONBLOCK left set on the standard input
  double STDINDELAY = 0;                 // seconds before STDIN is fed through its pipe
  bool OUTNONBLOCKING = false;           // O_NONBLOCK left set on the standard output
  double OUTDELAY = 0;                   // seconds before the output's pipe is first read
  long FILESIZELIMIT = 0;                // RLIMIT_FSIZE in bytes; 0: none
  long OPENFILESLIMIT = 0;               // RLIMIT_NOFILE; 0: none
  std::vector<int> BLOCKEDSIGNALS = {};  // left blocked across exec
  std::vector<std::string> ENV = {};     // NAME=VALUE added to the environment
  // Descriptors of the test's as the standard input (instead of STDIN's
  // pipe) and, with GIVEN, the standard output; -1: none. RUN closes them
  // once the child has them, so that the child holds the only copies: the
  // test keeps the other ends.
  int STDINFD = -1;
  int OUTFD = -1;
  // Called with the child's process id once it has started, while RUN
  // reads its output: a test that acts on the running program (sends it
  // a signal) starts its helper here.
  std::function<void(pid_t)> STARTED = {};
};

struct RESULT {
  std::string OUT;    // standard output bytes (PTY: as the terminal got them)
  std::string ERR;    // standard error bytes
  int EXITCODE = -1;  // -1 when ended by a signal
  int SIGNAL = 0;     // the signal that ended it, or 0
  bool TIMEDOUT = false;
};

// The child leaves no core file: how it ended is in its status.
RESULT RUN(const std::vector<std::string> &argv, const OPTIONS &options = {});

// The words that start the program at path. Where the tests themselves run
// under an emulator (GPA_EMULATOR names its command, as ctest's cross-build
// set-up gives it), the system cannot start a program built for this
// processor, so such a program is started through the emulator; anything
// else (a shell, a tool of the host) as it is. RUN starts every program
// so, and a shell command that starts one needs these words too.
std::vector<std::string> STARTWORDS(const std::string &path);

// A fresh empty directory under TMPDIR (or /tmp).
std::string TEMPDIR();
std::string READFILE(const std::string &path);
void WRITEFILE(const std::string &path, const std::string &bytes);
bool EXISTS(const std::string &path);

}  // namespace testsupport
