// The one runner of the end-to-end cases (cases/case.h): it makes the
// run's directory, starts the program on the platform named, and checks
// everything the case says the run leaves.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "cases/case.h"

namespace testsupport {

// Skips the test when the platform's build is not named, or when this
// build cannot check the case.
void RUNCASE(const cases::CASE &c, PLATFORM platform = PLATFORM::NATIVE);

// A parameterised test of cases is named by each case's NAME.
std::string CASENAME(const testing::TestParamInfo<cases::CASE> &info);

}  // namespace testsupport

// The table of cases CASES as the test TEST of the suite SUITE, on Linux
// (named PREFIX/SUITE.TEST/<case>), and of the suite WasmSUITE against the
// WebAssembly build under node (named Wasm/WasmSUITE.TEST/<case>, skipped
// when GPA_WASM_BIN_DIR names none).
#define GPA_CASETABLE(PREFIX, SUITE, TEST, CASES)                                              \
  class SUITE : public testing::TestWithParam<cases::CASE> {};                                 \
  TEST_P(SUITE, TEST) { testsupport::RUNCASE(GetParam()); }                                    \
  INSTANTIATE_TEST_SUITE_P(PREFIX, SUITE, testing::ValuesIn(CASES), testsupport::CASENAME);    \
  class Wasm##SUITE : public testing::TestWithParam<cases::CASE> {};                           \
  TEST_P(Wasm##SUITE, TEST) { testsupport::RUNCASE(GetParam(), testsupport::PLATFORM::WASM); } \
  INSTANTIATE_TEST_SUITE_P(Wasm, Wasm##SUITE, testing::ValuesIn(CASES), testsupport::CASENAME)

namespace cases {
// Failures name the case, not its bytes.
void PrintTo(const CASE &c, std::ostream *os);
}  // namespace cases
