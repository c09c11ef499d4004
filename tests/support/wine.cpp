/*
 * Builds wine's command from environment variables and strips cursor codes from terminal text.
 */
#include "wine.h"

#include <cstdlib>

namespace testsupport {
namespace {

// A variable set to nothing counts as unset.
std::string ENV(const char *name, const std::string &otherwise = "") {
  const char *v = std::getenv(name);
  return v != nullptr && *v != 0 ? v : otherwise;
}

}  // namespace

std::string WINDOWSBUILD() { return ENV("GPA_WINDOWS_BIN_DIR"); }

std::vector<std::string> WINE(const std::string &exe) {
  // These change the test process itself, replacing values already set.
  setenv("WINEPREFIX", ENV("GPA_WINEPREFIX", WINDOWSBUILD() + "/wineprefix").c_str(), 1);
  setenv("WINEDEBUG", "-all", 1);
  setenv("WINEDLLOVERRIDES", "winemenubuilder.exe,mscoree,mshtml=d", 1);
  return {ENV("GPA_WINE", "/usr/lib/wine/wine64"), exe};
}

std::string TERMINALTEXT(std::string out) {
  // Each search restarts at the beginning, so a code joined up by an erase goes too.
  for (const std::string code : {"\x1b[?25l", "\x1b[?25h"})
    for (size_t at; (at = out.find(code)) != std::string::npos;) out.erase(at, code.size());
  return out;
}

}  // namespace testsupport
