// What the runtime needs of the operating system. One file per system
// implements it; nothing else in the runtime talks to the system.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

constexpr intptr_t NOHANDLE = -1;

enum STDKIND { STDIN_KIND = 0, STDOUT_KIND = 1, STDERR_KIND = 2 };

// First thing at program start: makes the standard handles safe to use
// even when the program was started without some of them. A read of a
// missing one then fails as on an invalid handle (6), a write fails (101),
// and no named file can be taken for it.
void initprocess();

// The standard input, output or error handle.
intptr_t stdhandle(STDKIND which);

// The directory separator that "/" in a file name is replaced by.
char dirseparator();

// Opens a named file without sharing: for reading an existing file at its
// start, or for writing a file created or truncated to length 0. Returns 0
// with the handle in *h, or a run-time error number (2 missing file,
// 3 missing directory, 4 too many open files, 5 refused or held by
// another opener, ...) with *h left at NOHANDLE.
uint16_t openfile(const char *name, bool forwriting, intptr_t *h);

// Reads up to n bytes, waiting for them if need be: the count delivered
// (0: end of data), or minus a run-time error number.
int32_t readfile(intptr_t h, void *buf, uint32_t n);

// Writes n bytes in one call; false when it failed or fell short.
bool writefile(intptr_t h, const void *buf, uint32_t n);

// Releases a handle; false when the system reports that releasing it
// failed, which on a network file system can mean that what was written
// is lost.
bool closefile(intptr_t h);

bool ischardevice(intptr_t h);

// Heap memory that is never given back; null when refused.
void *allocate(size_t n);

[[noreturn]] void exitprocess(uint8_t code);

// Called on a processor fault, on the thread that faulted, with the
// run-time error number, the faulting instruction, the frame of the
// faulting function and the stack pointer at the fault. It does not return.
using FAULTHANDLER = void (*)(uint16_t number, void *address, void *frame,
                              void *stackpointer);
void installfaulthandler(FAULTHANDLER handler);

// The executable's load address (on ELF the load bias): report addresses
// are offsets from it.
uintptr_t codebase();

}  // namespace platform
