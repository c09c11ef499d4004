#include "wasm.h"

#include <cstdlib>

namespace testsupport {

std::string WASMBUILD() {
  const char *bin = std::getenv("GPA_WASM_BIN_DIR");
  return bin != nullptr ? bin : "";
}

std::vector<std::string> WASMRUN(const std::string &module) {
  return {"node", WASIRUN_PATH, module};
}

}  // namespace testsupport
