// Starts a program as a Windows parent does, with standard handles that it
// opened itself, and exits with the program's exit code:
//   stdhandles IN OUT COMMAND
//   IN   "-": this process's standard input; "none": no standard input at
//        all; otherwise a file, opened for reading and shared
//   OUT  "-": this process's standard output; otherwise a file, created for
//        writing and shared
// Wine makes the standard handles of a program it starts from the Linux
// descriptors, not as Windows opens files; this parent gives the cases
// that depend on how a standard handle was opened the Windows kind.
#include <stdio.h>
#include <string.h>
#include <windows.h>

int main(int argc, char **argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: stdhandles IN OUT COMMAND\n");
    return 120;
  }
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, NULL, TRUE};
  const DWORD shared = FILE_SHARE_READ | FILE_SHARE_WRITE;
  STARTUPINFOA si;
  ZeroMemory(&si, sizeof si);
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  if (strcmp(argv[1], "-") == 0) si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  else if (strcmp(argv[1], "none") == 0) si.hStdInput = NULL;
  else
    si.hStdInput = CreateFileA(argv[1], GENERIC_READ, shared, &inherit, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, NULL);
  if (strcmp(argv[2], "-") == 0) si.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  else
    si.hStdOutput = CreateFileA(argv[2], GENERIC_WRITE, shared, &inherit, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, NULL);
  si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  if (si.hStdInput == INVALID_HANDLE_VALUE || si.hStdOutput == INVALID_HANDLE_VALUE) {
    fprintf(stderr, "stdhandles: cannot open a standard handle (%lu)\n", GetLastError());
    return 120;
  }
  PROCESS_INFORMATION pi;
  if (!CreateProcessA(NULL, argv[3], NULL, NULL, TRUE, 0, NULL, NULL, &si, &pi)) {
    fprintf(stderr, "stdhandles: cannot start %s (%lu)\n", argv[3], GetLastError());
    return 120;
  }
  WaitForSingleObject(pi.hProcess, INFINITE);
  DWORD code = 120;
  GetExitCodeProcess(pi.hProcess, &code);
  return (int)code;
}
