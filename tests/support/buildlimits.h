// What a build of the tests cannot check, each limit once with its reason.
// A test that a limit rules out begins with GPA_SKIPWHEN(LIMIT): where the
// limit holds it is skipped with the reason shown, everywhere else it runs.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>

namespace testsupport {

// Built with the sanitizers (-DGPA_SANITIZE=ON): the compiler says so. The
// macro is for code that only such a build can compile.
#if defined(__SANITIZE_ADDRESS__)
#define GPA_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define GPA_SANITIZED 1
#endif
#endif
#ifndef GPA_SANITIZED
#define GPA_SANITIZED 0
#endif
inline constexpr bool SANITIZED = GPA_SANITIZED;

// The tests run under an emulator: the tests' CMake hands every test of a
// cross build the emulator's command (GPA_EMULATOR), and an empty one to
// every other.
inline bool EMULATED() {
  const char *e = std::getenv("GPA_EMULATOR");
  return e != nullptr && *e != '\0';
}

struct BUILDLIMIT {
  bool HOLDS;
  const char *WHY;
};

// A fault on purpose: under the sanitizers their own handlers take the
// signal, and the report is theirs.
inline BUILDLIMIT SANITIZERFAULTS() {
  return {SANITIZED, "faults on purpose; under the sanitizers the fault is theirs"};
}

// The plain build's address space or code addresses: the sanitizers'
// shadow memory and instrumented code change both.
inline BUILDLIMIT SANITIZERADDRESSES() {
  return {SANITIZED, "needs the plain build's address space and code addresses"};
}

// A backtrace through the runtime's own calls has a line for each call
// that the compiler left a call: gcc's count, and the sanitized clang
// build keeps one more.
inline BUILDLIMIT SANITIZERFRAMES() {
  return {SANITIZED, "counts the runtime's own frames as gcc leaves them; clang keeps one more"};
}

// A memory limit set just above the program's address space: under the
// emulator the space is the emulator's own, which grows by its own rules
// (translated code, its heap) as the program runs.
inline BUILDLIMIT EMULATORSPACE() {
  return {EMULATED(), "the address space measured is the emulator's, which grows by its own rules"};
}

// A limit of 3 open files: the emulator, and the sanitizers' run-time
// library, need descriptors of their own before the program starts (the
// sanitizers' loops for ever looking for one above 2).
inline BUILDLIMIT STARTUPDESCRIPTORS() {
  return {EMULATED() || SANITIZED,
          "the emulator or the sanitizers' run-time library needs descriptors of its own at start"};
}

// qemu does not carry a blocked signal mask across exec into the program
// it starts, so the test would pass without testing the unblocking.
inline BUILDLIMIT EMULATORSIGNALMASK() {
  return {EMULATED(), "the emulator does not carry a blocked signal mask into the program"};
}

// What a platform cannot be asked to do, for the cases it skips.

// A WebAssembly module has the standard handles that its host gives it:
// node's own, and node opens /dev/null for one that it was started
// without before any script of the runner runs, which can then not tell
// it from a /dev/null that the parent gave.
inline constexpr const char *WASIHANDLES =
    "node opens /dev/null for a standard handle it was started without, before the runner can "
    "see that it was missing";

// WASI has no file locks: no call that the shim's flock stands for.
inline constexpr const char *WASINOLOCKS = "WASI has no file locks, so no call for flock";

// A WebAssembly module reaches only the directory it runs in: WASI follows
// no link out of it, such as one to /dev/full.
inline constexpr const char *WASIDIRECTORY =
    "a WASI host follows no link out of the directory it gives the module (to /dev/full)";

}  // namespace testsupport

#define GPA_SKIPWHEN(LIMIT)                                      \
  do {                                                           \
    const testsupport::BUILDLIMIT limit_ = testsupport::LIMIT(); \
    if (limit_.HOLDS) GTEST_SKIP() << limit_.WHY;                \
  } while (0)
