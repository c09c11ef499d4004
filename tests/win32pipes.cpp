// A Windows program built only for the tests: the same-file rule at named
// pipes, through the platform layer. It makes a pipe of two instances, puts
// a client of it where the kind says, opens the pipe by a name and prints
// the run-time number of each open (0: opened).
//
//   standard-input | standard-output | question-prefix | held | unheld |
//   many
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "fieldio/detail/platform/platform.h"

using namespace fieldio;

namespace {

// A pipe of this run, with two instances waiting for clients: an open that
// the rule lets through connects rather than finding the pipe busy.
std::string SERVED(const char *suffix) {
  const std::string name =
      "\\\\.\\pipe\\gpa-" + std::to_string(GetCurrentProcessId()) + "-" + suffix;
  for (int i = 0; i < 2; ++i)
    if (CreateNamedPipeA(name.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE | PIPE_WAIT,
                         PIPE_UNLIMITED_INSTANCES, 4096, 4096, 0, nullptr) == INVALID_HANDLE_VALUE)
      std::exit(3);
  return name;
}

// A client of the pipe, made the standard handle which.
void STANDARD(DWORD which, const std::string &name, DWORD access) {
  const HANDLE client =
      CreateFileA(name.c_str(), access, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (client == INVALID_HANDLE_VALUE || !SetStdHandle(which, client)) std::exit(3);
}

intptr_t LAST = platform::NOHANDLE;
bool PRINTED = false;

void OPEN(const std::string &name, bool forwriting) {
  const unsigned number = platform::OPENFILE(name.c_str(), forwriting, &LAST);
  std::printf(PRINTED ? " %u" : "%u", number);
  PRINTED = true;
}

std::string UPPER(std::string s) {
  for (char &c : s) c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  return s;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 2) return 2;
  const std::string kind = argv[1];
  const std::string pipe = SERVED("a");
  if (kind == "standard-input") {
    STANDARD(STD_INPUT_HANDLE, pipe, GENERIC_READ);
    OPEN(pipe, false);
  } else if (kind == "standard-output") {
    // Named in capitals: a pipe's name is compared as the system compares.
    STANDARD(STD_OUTPUT_HANDLE, pipe, GENERIC_WRITE);
    OPEN(UPPER(pipe), true);
  } else if (kind == "question-prefix") {
    STANDARD(STD_INPUT_HANDLE, pipe, GENERIC_READ);
    OPEN("\\\\?\\" + pipe.substr(4), false);
  } else if (kind == "held") {
    OPEN(pipe, false);
    const intptr_t first = LAST;
    OPEN(pipe, true);
    platform::CLOSEFILE(first);
    OPEN(pipe, true);
  } else if (kind == "unheld") {
    OPEN(pipe, false);
  } else if (kind == "many") {
    // More pipes than the platform keeps without the heap.
    for (const char *other : {"b", "c", "d", "e", "f"}) OPEN(SERVED(other), false);
    OPEN(pipe, false);
    OPEN(pipe, true);
  } else {
    return 2;
  }
  std::printf("\n");
  return 0;
}
