// The WebAssembly build (cmake/wasi.cmake), run under node by the tests
// that compare it with the Linux one.
#pragma once

#include <string>
#include <vector>

namespace testsupport {

// The WebAssembly build's directory (GPA_WASM_BIN_DIR), or empty when none
// is named: the tests of it are then skipped.
std::string WASMBUILD();

// The command that runs the module at path under node, with the arguments
// that follow it (web/wasirun.mjs): in the current directory, with the
// standard handles given to it.
std::vector<std::string> WASMRUN(const std::string &module);

// What turns a report's addresses, code offsets in the module, into lines:
// llvm's addr2line, which reads the module's DWARF.
inline constexpr const char *WASMADDR2LINE = "llvm-addr2line";

}  // namespace testsupport
