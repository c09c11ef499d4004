// The run-time error numbers: what INOUTRES holds after a failed stream
// operation, and what a program ends with after a failure. Each number is
// named here once; the platform files map their system's errors onto these.
#pragma once

#include <cstdint>

namespace fieldio {

// A platform's refusal of an open or a read.
constexpr uint16_t FILENOTFOUND = 2;  // no such file or device
constexpr uint16_t PATHNOTFOUND = 3;  // a directory on the way is missing
constexpr uint16_t TOOMANYOPENFILES = 4;
constexpr uint16_t ACCESSDENIED = 5;  // refused, or held by another opener
constexpr uint16_t INVALIDHANDLE = 6;
// A name that names no file on any system: a code 0 in it. The number is
// the one Windows gives a name it cannot take.
constexpr uint16_t INVALIDNAME = 123;
// Device errors, a range: a system error without a name here keeps its own
// number.
constexpr uint16_t WRITEPROTECTED = 150;  // the first device error
constexpr uint16_t GENERALFAILURE = 162;  // the last device error

// A stream operation in the wrong state of the stream, or a failed write.
constexpr uint16_t DISKWRITEERROR = 101;  // a write failed or fell short
constexpr uint16_t FILENOTASSIGNED = 102;
constexpr uint16_t FILENOTOPEN = 103;
constexpr uint16_t NOTOPENFORINPUT = 104;   // open for writing
constexpr uint16_t NOTOPENFOROUTPUT = 105;  // open for reading
constexpr uint16_t INVALIDNUMBER = 106;     // a malformed number field

// Raised by the program or the processor.
constexpr uint16_t DIVISIONBYZERO = 200;  // integer or floating-point
constexpr uint16_t OUTOFRANGE = 201;      // RANGEERROR, or an array bounds fault
constexpr uint16_t STACKOVERFLOW = 202;
constexpr uint16_t MEMORYEXHAUSTED = 203;
constexpr uint16_t FLOATOVERFLOW = 205;
constexpr uint16_t FLOATUNDERFLOW = 206;    // or a denormal operand
constexpr uint16_t INVALIDOPERATION = 207;  // also inexact result, stack fault
constexpr uint16_t INTEGEROVERFLOW = 215;
constexpr uint16_t ACCESSVIOLATION = 216;  // or an illegal instruction
constexpr uint16_t CONTROLCEXIT = 217;     // or any other fault of error severity
constexpr uint16_t PRIVILEGEDINSTRUCTION = 218;
constexpr uint16_t UNKNOWNFAULT = 255;

}  // namespace fieldio
