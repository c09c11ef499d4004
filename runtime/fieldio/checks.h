// The checks a program writes, each a macro so that the report names the
// line that wrote it (fieldio/detail/errors/reportline.h says how):
//   IOCHECK()         after every stream operation but ASSIGN: ends the
//                     program with the code a failed operation left
//   RANGEERROR()      a value that does not fit its type: 201
//   RUNERROR(NUMBER)  ends the program with that run-time error
//   TOREAL(X)         an EXTENDED rounded to REAL; beyond REAL's range 205
#pragma once

#include "fieldio/detail/cplusplus.h"
#include "fieldio/detail/errors/reportline.h"
#include "fieldio/detail/extended/extended.h"
#include "fieldio/rtl.h"

#define IOCHECK()                                                                                  \
  (__builtin_expect(::fieldio::INOUTRES != 0, 0) ? RTL_ENDSHERE(::fieldio::errors::IOCHECKENTRY()) \
                                                 : (void)0)
#define RANGEERROR() RTL_ENDSHERE(::fieldio::errors::RANGEERRORENTRY())
#define RUNERROR(NUMBER) RTL_ENDSHERE(::fieldio::errors::RUNERRORENTRY(NUMBER))

// Each EXTENDED backend gives RTL_ROUNDTOREAL: a call in software, the x87
// unit's store written out, whose fault is on this line as well.
#define TOREAL(X) RTL_ATLINE(RTL_ROUNDTOREAL(X))
