// Stream internals shared by the field operations and the error path;
// no program sees them.
#pragma once

#include "rtl.h"
#include "writefast.h"

// Reading stream: one platform read of up to 256 bytes into the buffer.
void REFILL(TEXT &T);

// Writing stream: appends n characters, writing out each full buffer
// when more characters follow. Inline for the common field that fits;
// SPILL takes the characters that run over the end of the buffer.
void SPILL(TEXT &T, const char *chars, size_t n);
inline void PUTCHARS(TEXT &T, const char *chars, size_t n) {
  if (!HASROOM(T, n)) [[unlikely]] {
    SPILL(T, chars, n);
    return;
  }
  char *to = T.BUFFER + T.BUFPOS;
  T.BUFPOS += static_cast<uint32_t>(n);
  COPYSHORT(to, chars, n);
}
// Writing stream: writes what the buffer holds in one platform call.
void WRITEOUT(TEXT &T);

// At a normal end, after the last flushes: releases the standard output,
// and the standard error when anything was written there, and leaves 101
// when a release fails, as CLOSE does for a named file: on a network file
// system the console's last bytes may be lost then. Nothing is written
// after it.
void RELEASESTANDARDOUTPUT();

// Binds the five standard streams to the standard handles, then clears
// INOUTRES. Run once, before the program's first statement.
void SETUPSTANDARDSTREAMS();

constexpr uint8_t CTRLZ = 26;

// At a 26, which ends the data for EOF and every reader and is never
// consumed.
inline bool ATCTRLZ(const TEXT &T) {
  return CTRLZMARKSEOF && static_cast<uint8_t>(T.BUFFER[T.BUFPOS]) == CTRLZ;
}

// The reader's position has reached the end mark: the buffer is used up,
// and after REFILL it means the end of the data.
inline bool USEDUP(const TEXT &T) { return T.BUFPOS >= T.BUFEND; }
