// The WebAssembly build (cmake/wasi.cmake), run under node by the tests
// that compare it with the Linux one.
#pragma once

#include <string>
#include <vector>

namespace testsupport {

// The WebAssembly build's directory (GPA_WASM_BIN_DIR), or empty when none
// is named: the tests of it are then skipped.
std::string WASMBUILD();

// How a module's file name ends: ".wasm"; or with GPA_WASM_ASYNCIFY=1, when
// the tests run the page's modules (those that binaryen's Asyncify made,
// web/CMakeLists.txt), ".async.wasm".
std::string WASMEXTENSION();

// The module of the program gpalist or gpasort in the WebAssembly build, or
// empty when none is named.
std::string WASMPROGRAM(const std::string &program);

// The command that runs the module at path under node, with the arguments
// that follow it (web/wasirun.js): in the current directory, with the
// standard handles given to it; a page's module with its standard input
// read as the page reads its console.
std::vector<std::string> WASMRUN(const std::string &module);

// What turns a report's addresses, code offsets in the module, into lines:
// llvm's addr2line, which reads the module's DWARF.
inline constexpr const char *WASMADDR2LINE = "llvm-addr2line";

}  // namespace testsupport
