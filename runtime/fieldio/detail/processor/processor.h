// What the error path must know of the processor: how frames are laid out,
// how a return point leads back to its call, which registers of a stopped
// thread hold its place, stack and frame. One file per processor.
#pragma once

#include "fieldio/detail/processor/cpu.h"

#if RTL_CPU_X86_64
#include "fieldio/detail/processor/x86_64.h"
#elif RTL_CPU_AARCH64
#include "fieldio/detail/processor/aarch64.h"
#elif RTL_CPU_WASM32
#include "fieldio/detail/processor/wasm32.h"
#endif
