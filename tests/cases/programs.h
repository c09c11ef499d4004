// The two programs, for the tests that run each of them the same way: by
// the path the build gives (GPALIST_PATH, GPASORT_PATH), by name, and on
// its worked example.
#pragma once

#include <string>

#include "gpalist.h"
#include "gpasort.h"

enum PROGRAMID { LIST, SORT };

inline const char *PATHOF(PROGRAMID p) { return p == LIST ? GPALIST_PATH : GPASORT_PATH; }
inline const char *NAMEOF(PROGRAMID p) { return p == LIST ? "gpalist" : "gpasort"; }

inline const std::string &INPUTOF(PROGRAMID p) {
  return p == LIST ? gpalist::WORKEDINPUT : gpasort::WORKEDINPUT;
}
