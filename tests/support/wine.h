// The Windows build, run under wine by the tests that compare it with the
// Linux one.
#pragma once

#include <string>
#include <vector>

namespace testsupport {

// The Windows build's directory (GPA_WINDOWS_BIN_DIR), or empty when no
// Windows build is named: the tests of it are then skipped.
std::string WINDOWSBUILD();

// The command that runs the Windows executable exe, with the arguments
// that follow it: headless and quiet, in the Windows build's own prefix
// (GPA_WINEPREFIX names another). Sets wine's environment for the child.
std::vector<std::string> WINE(const std::string &exe);

// What a program under wine wrote to a terminal, without the codes with
// which wine's console hides and shows the cursor around each write.
std::string TERMINALTEXT(std::string out);

}  // namespace testsupport
