// WebAssembly (wasm32) as the error path sees it. Its code is not in the
// program's memory and its call stack is the engine's: there are no frame
// records and no return addresses that the program could read. The platform
// (fieldio/detail/platform/wasi.cpp) has the host read the engine's stack
// instead, whose frames each name the byte offset in the module of the call
// they are making, or for the innermost frame of a trap, of the instruction
// that trapped; a report names those offsets in the module's code section,
// which llvm-symbolizer resolves through the module's DWARF.
//
// Which faults the machine raises (traps; the host turns them into the
// platform's fault call): an integer division by zero, and one whose
// quotient does not fit (the minimum divided by -1); a load or store beyond
// the end of linear memory, which is also where the shadow stack ends up
// when it runs out below its bottom; an indirect call of a null or
// mismatched function; unreachable; and the engine's own call stack
// running out. Address 0 is memory like any other, so a load or store
// through a null pointer would not trap: the build checks each one and
// traps with unreachable (cmake/wasi.cmake).
#pragma once

namespace fieldio::processor {

// Whether an integer division can trap (see above).
constexpr bool DIVISIONTRAPS = true;

// The engine names a caller's frame by its call instruction itself, so
// there is no return point to step back from.
inline const void *CALLSITE(const void *call) { return call; }

}  // namespace fieldio::processor
