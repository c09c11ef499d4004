// What the error path must know of the processor: how frames are laid out,
// how a return point leads back to its call, which registers of a stopped
// thread hold its place, stack and frame. One file per processor.
#pragma once

#include "processor/cpu.h"

#if RTL_CPU_X86_64
#include "processor/x86_64.h"
#elif RTL_CPU_AARCH64
#include "processor/aarch64.h"
#elif RTL_CPU_WASM32
#include "processor/wasm32.h"
#endif
