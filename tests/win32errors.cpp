// A Windows program built only for the tests: it makes one system call fail
// for real, in the current directory, and prints the Windows error number
// that the system gave and the run-time error number the runtime makes of
// it, "WIN32 RUNTIME". The calls that the platform layer makes go through
// it; for the rest the system is called here and its number mapped as the
// platform layer maps it.
//
//   missing-file | missing-directory | directory-as-file | held-file |
//   closed-handle | existing-directory | directory-not-empty |
//   write-to-reading-handle
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fieldio/detail/platform/platform.h"
#include "fieldio/detail/platform/win32codes.h"

using namespace fieldio;
using namespace fieldio::platform;

namespace {

int PRINT(DWORD error, int runtime) {
  std::printf("%lu %d\n", static_cast<unsigned long>(error), runtime);
  return 0;
}

// An open by the platform layer that must fail.
int REFUSEDOPEN(const char *name, bool forwriting) {
  intptr_t h = platform::NOHANDLE;
  const uint16_t number = platform::OPENFILE(name, forwriting, &h);
  return PRINT(GetLastError(), number);
}

// A direct call that must fail, mapped as the platform layer maps.
int REFUSED(BOOL ok) {
  if (ok) return 3;
  const DWORD error = GetLastError();
  return PRINT(error, MAPWIN32ERROR(error));
}

intptr_t OPENED(const char *name, bool forwriting) {
  intptr_t h = platform::NOHANDLE;
  if (platform::OPENFILE(name, forwriting, &h) != 0) std::exit(3);
  return h;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 2) return 2;
  const char *kind = argv[1];
  if (std::strcmp(kind, "missing-file") == 0) return REFUSEDOPEN("missing.txt", false);
  if (std::strcmp(kind, "missing-directory") == 0) return REFUSEDOPEN("nodir\\in.txt", false);
  if (std::strcmp(kind, "directory-as-file") == 0) {
    if (!CreateDirectoryA("dir", nullptr)) return 3;
    return REFUSEDOPEN("dir", false);
  }
  if (std::strcmp(kind, "held-file") == 0) {
    OPENED("held.txt", true);
    return REFUSEDOPEN("held.txt", false);
  }
  if (std::strcmp(kind, "closed-handle") == 0) {
    const intptr_t h = OPENED("closed.txt", true);
    if (!platform::CLOSEFILE(h)) return 3;
    char c;
    const int32_t got = platform::READFILE(h, &c, 1);
    return PRINT(GetLastError(), -got);
  }
  if (std::strcmp(kind, "existing-directory") == 0) {
    if (!CreateDirectoryA("dir", nullptr)) return 3;
    return REFUSED(CreateDirectoryA("dir", nullptr));
  }
  if (std::strcmp(kind, "directory-not-empty") == 0) {
    if (!CreateDirectoryA("dir", nullptr)) return 3;
    platform::CLOSEFILE(OPENED("dir\\in.txt", true));
    return REFUSED(RemoveDirectoryA("dir"));
  }
  if (std::strcmp(kind, "write-to-reading-handle") == 0) {
    platform::CLOSEFILE(OPENED("in.txt", true));
    const intptr_t h = OPENED("in.txt", false);
    if (platform::WRITEFILE(h, "x", 1)) return 3;
    const DWORD error = GetLastError();
    return PRINT(error, MAPWIN32ERROR(error));
  }
  return 2;
}
