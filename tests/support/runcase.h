// The one runner of the end-to-end cases (cases/case.h): it makes the
// run's directory, starts the program on the platform named, and checks
// everything the case says the run leaves.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "cases/case.h"

namespace testsupport {

enum class PLATFORM {
  NATIVE,  // the Linux build itself
  WINE,    // the Windows build that GPA_WINDOWS_BIN_DIR names, under wine
  ARM64,   // the aarch64 build that GPA_ARM64_BIN_DIR names, under qemu
  WASM,    // the WebAssembly build that GPA_WASM_BIN_DIR names, under node
};

// Skips the test when the platform's build is not named, or when this
// build cannot check the case.
void RUNCASE(const cases::CASE &c, PLATFORM platform = PLATFORM::NATIVE);

// A parameterised test of cases is named by each case's NAME.
std::string CASENAME(const testing::TestParamInfo<cases::CASE> &info);

}  // namespace testsupport

namespace cases {
// Failures name the case, not its bytes.
void PrintTo(const CASE &c, std::ostream *os);
}  // namespace cases
