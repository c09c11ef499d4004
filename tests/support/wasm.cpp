/*
 * Turns environment variables into the module paths and node commands of the WebAssembly tests;
 * ASYNCIFIED decides both the file's suffix and the runner's flag, so the two agree.
 */
#include "wasm.h"

#include <cstdlib>

namespace testsupport {

namespace {

// Only the exact value 1 counts, read afresh at each call.
bool ASYNCIFIED() {
  const char *a = std::getenv("GPA_WASM_ASYNCIFY");
  return a != nullptr && std::string(a) == "1";
}

}  // namespace

std::string WASMBUILD() {
  const char *bin = std::getenv("GPA_WASM_BIN_DIR");
  return bin != nullptr ? bin : "";
}

std::string WASMEXTENSION() { return ASYNCIFIED() ? ".async.wasm" : ".wasm"; }

std::string WASMPROGRAM(const std::string &program) {
  const std::string bin = WASMBUILD();
  return bin.empty() ? "" : bin + "/" + program + "/" + program + WASMEXTENSION();
}

std::vector<std::string> WASMRUN(const std::string &module) {
  if (ASYNCIFIED()) return {"node", WASIRUN_PATH, "--asyncify", module};
  return {"node", WASIRUN_PATH, module};
}

}  // namespace testsupport
