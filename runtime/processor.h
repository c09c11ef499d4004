// What the error path must know of the processor: how frames are laid out,
// how a return point leads back to its call, which registers of a stopped
// thread hold its place, stack and frame. One file per processor.
#pragma once

#if defined(__x86_64__)
#include "processor_x86_64.h"
#elif defined(__aarch64__)
#include "processor_aarch64.h"
#else
#error "no frame layout for this processor"
#endif
