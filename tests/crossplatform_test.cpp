// Runs the cross-platform end-to-end table against the Linux programs of
// this build; when GPA_WINDOWS_BIN_DIR names a Windows build, against its
// .exe files under wine; and when GPA_ARM64_BIN_DIR names a Linux build for
// 64-bit ARM, against its programs under qemu's user-mode emulator; and
// when GPA_WASM_BIN_DIR names a WebAssembly build, against its modules under
// node. A case's expectations are the same on every platform; only the
// addresses in a report may differ, each inside its own program.
#include "cases/crossplatform.h"

#include <gtest/gtest.h>

#include "runcase.h"

namespace {

using crossplatform::CASE;
using testsupport::CASENAME;
using testsupport::PLATFORM;
using testsupport::RUNCASE;

class Linux : public testing::TestWithParam<CASE> {};
class Wine : public testing::TestWithParam<CASE> {};
class Arm64 : public testing::TestWithParam<CASE> {};
class Wasm : public testing::TestWithParam<CASE> {};

TEST_P(Linux, Run) { RUNCASE(GetParam(), PLATFORM::NATIVE); }
TEST_P(Wine, Run) { RUNCASE(GetParam(), PLATFORM::WINE); }
TEST_P(Arm64, Run) { RUNCASE(GetParam(), PLATFORM::ARM64); }
TEST_P(Wasm, Run) { RUNCASE(GetParam(), PLATFORM::WASM); }

INSTANTIATE_TEST_SUITE_P(CrossPlatform, Linux, testing::ValuesIn(crossplatform::CASES), CASENAME);
INSTANTIATE_TEST_SUITE_P(CrossPlatform, Wine, testing::ValuesIn(crossplatform::CASES), CASENAME);
INSTANTIATE_TEST_SUITE_P(CrossPlatform, Arm64, testing::ValuesIn(crossplatform::CASES), CASENAME);
INSTANTIATE_TEST_SUITE_P(CrossPlatform, Wasm, testing::ValuesIn(crossplatform::CASES), CASENAME);

}  // namespace
