// Win32 error numbers and exception codes as run-time error numbers. Plain
// arithmetic on the numbers, so that the tables can be checked anywhere.
#pragma once

#include <cstdint>

#include "fieldio/detail/errors/errors.h"

namespace fieldio::platform {

// The run-time error number for a Win32 error number (GetLastError).
constexpr uint16_t MAPWIN32ERROR(uint32_t error) {
  switch (error) {
    case 32:   // sharing violation
    case 145:  // directory not empty
    case 183:  // file already exists
      return ACCESSDENIED;
  }
  // Write-protected medium (19) to general failure (31).
  if (error >= 19 && error <= 31) return static_cast<uint16_t>(WRITEPROTECTED + (error - 19));
  const auto code = static_cast<uint16_t>(error);
  // A failure must not read as success when only high bits are set.
  return code != 0 ? code : 0xFFFF;
}

// The run-time error number for a Win32 exception code.
constexpr uint16_t MAPWIN32EXCEPTION(uint32_t code) {
  switch (code) {
    case 0xC0000005:  // access violation
    case 0xC000001D:  // illegal instruction
      return ACCESSVIOLATION;
    case 0xC000008C:  // array bounds exceeded
      return OUTOFRANGE;
    case 0xC000008D:  // denormal operand
    case 0xC0000093:  // underflow
      return FLOATUNDERFLOW;
    case 0xC000008E:  // floating-point division by zero
    case 0xC0000094:  // integer division by zero
      return DIVISIONBYZERO;
    case 0xC000008F:  // inexact result
    case 0xC0000090:  // invalid operation
    case 0xC0000092:  // floating-point stack check
      return INVALIDOPERATION;
    case 0xC0000091:  // floating-point overflow
      return FLOATOVERFLOW;
    case 0xC0000095:  // integer overflow
      return INTEGEROVERFLOW;
    case 0xC0000096:  // privileged instruction
      return PRIVILEGEDINSTRUCTION;
    case 0xC00000FD:  // stack overflow
      return STACKOVERFLOW;
    case 0xC000013A:  // control-C exit
      return CONTROLCEXIT;
  }
  return (code & 0xC0000000) == 0xC0000000 ? CONTROLCEXIT : UNKNOWNFAULT;
}

}  // namespace fieldio::platform
