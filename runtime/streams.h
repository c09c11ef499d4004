// Stream internals shared by the field operations and the error path.
#pragma once

#include <cstring>

#include "rtl.h"

// Reading stream: one platform read of up to 256 bytes into the buffer.
void REFILL(TEXT &T);
// Writing stream: appends n characters, writing out each full buffer
// when more characters follow. Inline for the common field that fits.
void PUTCHARSOVER(TEXT &T, const char *chars, size_t n);
inline void PUTCHARS(TEXT &T, const char *chars, size_t n) {
  if (n > TEXTBUFSIZE - T.BUFPOS) [[unlikely]] {
    PUTCHARSOVER(T, chars, n);
    return;
  }
  char *to = T.BUFFER + T.BUFPOS;
  T.BUFPOS += static_cast<uint32_t>(n);
  std::memcpy(to, chars, n);
}
// Writing stream: writes what the buffer holds in one platform call.
void WRITEOUT(TEXT &T);

// Binds the five standard streams to the standard handles, then clears
// INOUTRES. Run once, before the program's first statement.
void SETUPSTANDARDSTREAMS();

// At end of data: the reader's position is on the end mark after REFILL.
inline bool ATENDOFDATA(const TEXT &T) { return T.BUFPOS >= T.BUFEND; }
