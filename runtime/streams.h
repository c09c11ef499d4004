// Stream internals shared by the field operations and the error path.
#pragma once

#include <cstring>

#include "rtl.h"

// Reading stream: one platform read of up to 256 bytes into the buffer.
void REFILL(TEXT &T);

// Copies n characters, K <= n <= 2K, as two moves of K that may overlap.
template <size_t K>
inline void COPYPAIR(char *to, const char *from, size_t n) {
  char head[K], tail[K];
  std::memcpy(head, from, K);
  std::memcpy(tail, from + n - K, K);
  std::memcpy(to, head, K);
  std::memcpy(to + n - K, tail, K);
}
// Field texts are a few characters long: fixed-size moves copy them with
// no library call and no string instruction.
inline void COPYSHORT(char *to, const char *from, size_t n) {
  if (n > 32) {
    std::memcpy(to, from, n);
  } else if (n >= 16) {
    COPYPAIR<16>(to, from, n);
  } else if (n >= 8) {
    COPYPAIR<8>(to, from, n);
  } else if (n >= 4) {
    COPYPAIR<4>(to, from, n);
  } else {
    for (size_t i = 0; i < n; ++i) to[i] = from[i];
  }
}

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
  COPYSHORT(to, chars, n);
}
// Writing stream: writes what the buffer holds in one platform call.
void WRITEOUT(TEXT &T);

// Binds the five standard streams to the standard handles, then clears
// INOUTRES. Run once, before the program's first statement.
void SETUPSTANDARDSTREAMS();

// At end of data: the reader's position is on the end mark after REFILL.
inline bool ATENDOFDATA(const TEXT &T) { return T.BUFPOS >= T.BUFEND; }
