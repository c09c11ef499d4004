// The x87 unit's settings for the whole program.
#pragma once

// Extended precision, round to nearest; invalid operation, division by
// zero and overflow trap, underflow, denormals and inexact results do not.
constexpr unsigned short FPUCONTROL = 0x1332;

// Loads the control word, leaving any other state as it is.
void SETFPU();
// Clears every pending exception and the register stack, then SETFPU.
void RESETFPU();
