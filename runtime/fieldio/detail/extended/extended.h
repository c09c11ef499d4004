// The real types: REAL, the 8-byte double in which the programs keep a
// value, and EXTENDED, the 80-bit format in which fields are read and
// converted. EXTENDED's arithmetic comes from a backend; every backend
// offers the same names. In namespace fieldio, with the type:
//   EXTENDED                 the type; its + - * / and comparisons round
//                            to nearest at 64 bits
//   FROMBITS(se, m)          constexpr: the value of sign and exponent se,
//                            significand m
//   INT, FRAC, TRUNC         the exact truncations toward zero
//   DECIMALSTEP(r, digit)    r * 10 + digit, the two operations in turn:
//                            how a number's digits build its value
//   RTL_ROUNDTOREAL(x)       x rounded to REAL; beyond REAL's range the
//                            overflow fault. Programs write TOREAL(x)
//                            (checks.h), which names their line
// In fieldio::extended, the runtime's inside:
//   AWAITFAULT(x)            a fault pending from making x is raised now
//   CATCHTRAPS(handler)      the error path for a trap that an operation
//                            finds itself, set at program start (the
//                            handler's type, TRAPHANDLER: traps.h)
//   SETFPU, RESETFPU         the arithmetic's settings at program start,
//                            and again after a fault
//   MASKTRAPS, CLEARFLAGS, RAISEDFLAGS, TRAPINVALID, TRAPZERODIVIDE,
//   TRAPOVERFLOW             for checks that run the conversions inside
//                            their own process: exceptions as flags
// The x87 unit's where the processor has one; the software type, with the
// same results bit for bit, elsewhere and in a build configured with
// -DGPA_SOFT_EXTENDED=ON (which defines RTL_SOFT_EXTENDED).
#pragma once

#include "fieldio/detail/errors/errors.h"
#include "fieldio/detail/processor/cpu.h"

namespace fieldio {

using REAL = double;

}  // namespace fieldio

#if RTL_HAS_X87 && !defined(RTL_SOFT_EXTENDED)
#include "fieldio/detail/extended/x87.h"
#else
#include "fieldio/detail/extended/soft.h"
#endif

namespace fieldio::extended {

// Whether a fault resets the arithmetic (RESETFPU) before the error path
// reports it: every fault but these four, which the runtime raises itself
// or the processor's integer side raises, and which leave the arithmetic
// as the program had it.
constexpr bool FAULTRESETSFPU(uint16_t number) {
  return number != OUTOFRANGE && number != STACKOVERFLOW && number != INTEGEROVERFLOW &&
         number != PRIVILEGEDINSTRUCTION;
}

}  // namespace fieldio::extended
