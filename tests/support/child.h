// Runs a program of this project in a child process, the way a user or a
// shell would: given standard input bytes, a working directory and limits,
// and gives back everything it wrote on its standard output.
#pragma once

#include <string>
#include <vector>

namespace testsupport {

enum class Stdout {
  pipe,         // captured through a pipe
  file,         // redirected to a regular file, read back afterwards
  pty,          // a pseudo-terminal, as on a console (stdin is the pty too)
  closed_pipe,  // a pipe whose reading end is already closed
  dev_full,     // /dev/full: every write fails
  closed,       // no standard output at all: descriptor 1 is closed
};

struct Options {
  std::string stdin_bytes;
  std::string cwd;           // empty: the test's own
  Stdout out = Stdout::pipe;
  long memory_limit = 0;     // RLIMIT_AS in bytes; 0: none
  double timeout_seconds = 60;
  // pty: line i of stdin_bytes is typed only once the terminal has shown
  // type_after[i] since the line before it was typed (empty or missing:
  // nothing awaited), and then, as always, once the program has gone quiet.
  std::vector<std::string> type_after = {};
  std::string stdin_file = {};      // standard input from this file instead of a pipe
  std::string stdout_file = {};     // Stdout::file: this file (kept) instead of a temporary
  bool stdin_closed = false;        // started without a standard input
  bool stderr_closed = false;       // started without a standard error
  bool stdin_nonblocking = false;   // O_NONBLOCK left set on the standard input
  double stdin_delay_seconds = 0;   // pipe: feed the standard input only after this
  long file_size_limit = 0;         // RLIMIT_FSIZE in bytes; 0: none
  std::vector<int> blocked_signals = {};  // left blocked across exec
  std::vector<std::string> env = {};      // NAME=VALUE added to the environment
};

struct Result {
  std::string out;       // standard output bytes (pty: as the terminal got them)
  std::string err;       // standard error bytes
  int exit_code = -1;    // -1 when ended by a signal
  int signal = 0;        // the signal that ended it, or 0
  bool timed_out = false;
};

Result run(const std::vector<std::string> &argv, const Options &options = {});

// A fresh empty directory under TMPDIR (or /tmp).
std::string make_temp_dir();
std::string read_file(const std::string &path);
void write_file(const std::string &path, const std::string &bytes);
bool file_exists(const std::string &path);

}  // namespace testsupport
