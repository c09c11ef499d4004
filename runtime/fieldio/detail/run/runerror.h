// The shared error path, and what the start-up gives it.
#pragma once

#include <cstdint>

#include "fieldio/detail/errors/reportline.h"

namespace fieldio::run {

// The most backtrace lines a report writes: on a console a screen's worth,
// in a file or a pipe enough for any stack a program's calls make.
constexpr int DEVICEBACKTRACE = 9;
constexpr int FILEBACKTRACE = 257;

// The top of the program's stack: the frame of the start-up code, which
// calls the main body. The backtrace reads no frame at or above it, so a
// complete walk ends with the main body's return into the start-up code,
// on every system and without a frame that the walk could not step over;
// and a fault below it, near the stack pointer, is the stack running out.
// Set once, before anything can fail.
extern uintptr_t STACKTOP;

// Records the error and ends the program with its report.
[[noreturn]] void HANDLEERROR(uint16_t number, const void *address, uintptr_t frame);

// The processor fault handler given to the platform. The error entries
// and FAULTATCALL, which the layers below call, are declared in
// fieldio/detail/errors/reportline.h and defined beside these.
[[noreturn]] void FAULT(uint16_t number, const void *place, uintptr_t frame,
                        uintptr_t stackpointer);

}  // namespace fieldio::run
