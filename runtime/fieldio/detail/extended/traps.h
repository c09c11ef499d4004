// Where a trap that an EXTENDED operation finds itself goes: the type of
// the handler that CATCHTRAPS takes, the same for both backends.
#pragma once

#include <cstdint>

namespace fieldio::extended {

// Given the run-time error number and the frame of the operation that
// trapped, and does not return. Set at start-up (the error path's
// errors::FAULTATCALL) or by a test, so that the backend names nothing
// above it.
using TRAPHANDLER = void (*)(uint16_t number, uintptr_t frame);

}  // namespace fieldio::extended
