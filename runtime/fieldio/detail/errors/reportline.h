// How a report names the line of the statement that failed, and the
// entries by which the layers below the error path reach it.
//
// The first two addresses of a report are the return point of the call
// that ended the program (a check's error entry, the range check,
// RUNERROR, the rounding to REAL in software) or the instruction that
// faulted (the rounding on the x87 unit); the backtrace goes on from the
// caller's frame. addr2line turns them into lines, and they are the
// statement's lines only if:
//   - the call is a real call: a call that a function makes last may be
//     compiled as a jump (a sibling call), which leaves no return point in
//     the caller and drops the caller's frame from the walk;
//   - its code is the calling code's own, written in a macro: an inline
//     function's instructions carry the lines of its own body;
//   - no two calls on different lines are merged into one, as compilers do
//     with code that looks alike (cross-jumping, tail merging, sinking of
//     common code), giving the one left either line, or line 0.
// RTL_ONLINE() right after the call (or the faulting instruction) holds all
// three, in every build type and with both compilers: an asm statement that
// the compiler must keep in place, so the call is never the last thing
// before a return, and that carries its line's number as an operand, so
// the code of two lines never looks alike. A compiler that knew the callee
// never returns would drop the mark as unreachable: so the error entries
// are declared here without [[noreturn]], the mark tells the compiler what
// follows cannot be reached, and nothing else (no build flag, no attribute
// at a call) is needed.
#pragma once

#include <cstdint>

#define RTL_ONLINE() __asm__ volatile("" : : "i"(__LINE__))

// CALL, a void call of an entry that does not come back, on this line.
// Its mark is an instruction: a call that ended a function would return
// past the function's end, where the unwind tables of 64-bit Windows find
// no function, and the backtrace would go astray.
#define RTL_ENDSHERE(CALL)                     \
  __extension__({                              \
    CALL;                                      \
    __asm__ volatile("nop" : : "i"(__LINE__)); \
    __builtin_unreachable();                   \
  })

// The value of CALL, a call whose report (if it ends the program) names
// this line.
#define RTL_ATLINE(CALL)            \
  __extension__({                   \
    auto RTL_VALUE_ATLINE = (CALL); \
    RTL_ONLINE();                   \
    RTL_VALUE_ATLINE;               \
  })

// The error path's entries, declared here for the layers that raise errors
// and defined by the error path itself (fieldio/detail/run/runerror.cpp),
// which fills this interface from above: so no layer names one above it.
namespace fieldio::errors {

// The error entries; each reports at the return point of its call, in the
// caller's frame. Declared without [[noreturn]], see above; each is called
// through RTL_ENDSHERE, by the checks (checks.h) or the allocator.
[[gnu::cold]] void IOCHECKENTRY();
[[gnu::cold]] void RANGEERRORENTRY();
[[gnu::cold]] void RUNERRORENTRY(uint16_t number);

// A fault that a check of the runtime's own finds, where no processor
// raises one: a trap of the software EXTENDED arithmetic (given to the
// backend with CATCHTRAPS), or WebAssembly's null pointer. frame is the
// frame of the function whose call the report names, as RTL_HERE() gives
// it there; the walk goes on from that function's caller.
[[noreturn]] void FAULTATCALL(uint16_t number, uintptr_t frame);

}  // namespace fieldio::errors
