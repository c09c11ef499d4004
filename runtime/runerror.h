// The shared error path and the state it leaves for the report.
#pragma once

#include <cstdint>

extern uint16_t ERRORCODE;
extern void *ERRORADDR;
extern void *ERRORBASE;
extern uint8_t EXITCODE;

constexpr int MAX_FRAME_DUMP = 8;

// Bounds of the stack that the backtrace may read: the start-up records
// the top (an address in main's own frame, above every frame of the
// program); the bottom is the stack pointer of the failure.
extern uintptr_t STACKHIGH;

// Records the error and ends the program with its report.
[[noreturn]] void HANDLEERROR(uint16_t number, void *address, void *frame);

// The processor fault handler given to the platform.
void FAULT(uint16_t number, void *address, void *frame, void *stackpointer);
