// What the runtime needs of the operating system. One file per system
// implements it; nothing else in the runtime talks to the system.
#pragma once

#include <cstddef>
#include <cstdint>

#include "fieldio/detail/processor/cpu.h"

namespace fieldio::platform {

constexpr intptr_t NOHANDLE = -1;

enum STANDARD { STANDARDINPUT = 0, STANDARDOUTPUT = 1, STANDARDERROR = 2 };

// First thing at program start: makes the standard handles safe to use
// even when the program was started without some of them. A read of a
// missing one then fails as on an invalid handle, a write fails,
// and no named file can be taken for it.
void INITPROCESS();

// The standard input, output or error handle; NOHANDLE for one that the
// program was started without and INITPROCESS could not fill, which a
// named file may then take the place of without being taken for it.
intptr_t STDHANDLE(STANDARD which);

// The directory separator that "/" in a file name is replaced by.
char DIRSEPARATOR();

// Opens a named file without sharing: for reading an existing file at its
// start, or for writing a file created or truncated to length 0. Returns 0
// with the handle in *h, or a run-time error number (FILENOTFOUND,
// PATHNOTFOUND, TOOMANYOPENFILES, ACCESSDENIED when refused or held by
// another opener, MEMORYEXHAUSTED when there is no memory left to keep
// track of one more handle, ...) with *h left at NOHANDLE. A refused open
// leaves no file that it created, also where it created one through a
// symbolic link whose target was missing.
//
// The same-file rule: a file, pipe, FIFO or socket that is the same object
// as a standard handle or as a handle this platform opened and has not
// closed, under whatever name (a link, /dev/stdin, /proc/self/fd/N), and a
// device that stores what is written (a disk, by whatever node), is
// refused with ACCESSDENIED; a terminal and a device that keeps nothing
// (/dev/null) may be shared. Nothing waits before the object is known: a
// look at it that fails refuses the open with that failure's number, and
// a rename at any moment cannot slip past the rule. A FIFO that is no
// other stream's is waited for as any program waits for one: for reading,
// until its writer writes or goes; for writing, until a reader opens it.
// Each platform file says how it holds the rule.
uint16_t OPENFILE(const char *name, bool forwriting, intptr_t *h);

// Reads up to n bytes, waiting for them if need be: the count delivered
// (0: end of data), or minus a run-time error number.
int32_t READFILE(intptr_t h, void *buf, uint32_t n);

// Writes n bytes in one call; false when it failed or fell short.
bool WRITEFILE(intptr_t h, const void *buf, uint32_t n);

// Releases a handle, which then no longer counts for the same-file rule;
// false when the system reports that releasing it failed, which on a
// network file system can mean that what was written is lost.
bool CLOSEFILE(intptr_t h);

bool ISCHARDEVICE(intptr_t h);

// Heap memory that is never given back; null when refused.
void *ALLOCATE(size_t n);

// Ends the process with the exit code as a C++ program's normal end does:
// the functions registered with atexit and the static objects' destructors
// run, and the C library's streams are written out.
[[noreturn]] void EXITPROCESS(uint8_t code);

// Ends the process with the exit code at once: nothing of the program runs
// any more, and what the C library still holds is dropped.
[[noreturn]] void EXITNOW(uint8_t code);

// Called on a processor fault, on the thread that faulted, with the
// run-time error number, the place to name, the frame of the faulting
// function and the stack pointer at the fault. It does not return.
using FAULTHANDLER = void (*)(uint16_t number, const void *place, uintptr_t frame,
                              uintptr_t stackpointer);
// Hands every processor fault to handler. stacktop is the top of the
// program's stack (see STACKTOP), below which a fault can be its overflow.
void CATCHFAULTS(FAULTHANDLER handler, uintptr_t stacktop);

// One frame of the backtrace: the frame, and what STEPFRAME reads of it.
// The walk starts at the frame pointer of the function that failed (or of
// the caller of the function that raised the error); after that a frame is
// what the step before gave as the caller's.
struct FRAME {
  uintptr_t FP;
  const void *RETURNPOINT = nullptr;  // into the caller
  uintptr_t CALLER = 0;               // the caller's frame
};
// Reads the return point and the caller of frame f.FP, which must lie in
// [low, top), the live part of the stack below the start-up's frame; false
// when it cannot.
bool STEPFRAME(FRAME &f, uintptr_t low, uintptr_t top);

// RTL_HERE(): the frame of the function that writes it, as STEPFRAME
// walks frames. An error raised by a call is given the frame of the
// function whose call the report names, and steps once from it to that
// call and the caller's frame. The frame pointer, which every function
// keeps; in WebAssembly, whose frames are not in the program's memory, the
// function's place on this platform's record of the engine's call stack,
// which HERE reads as it is asked.
#if RTL_CPU_WASM32
uintptr_t HERE();
#define RTL_HERE() ::fieldio::platform::HERE()
#else
#define RTL_HERE() reinterpret_cast<uintptr_t>(__builtin_frame_address(0))
#endif

// The executable's load address (on ELF the load bias): report addresses
// are offsets from it.
uintptr_t CODEBASE();

}  // namespace fieldio::platform
