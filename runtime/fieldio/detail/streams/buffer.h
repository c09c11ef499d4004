// A stream buffer's room and the copies into it: the stores that the
// writers' common cases (fieldio/detail/fields/writefast.h) and PUTCHARS
// make, and which mode lets them write.
#pragma once

#include <cstring>

#include "fieldio/rtl.h"

namespace fieldio::streams {

// Whether a stream in mode may be written; MODEERROR (streams.h) gives the
// code of every other mode.
constexpr bool WRITABLE(uint32_t mode) { return mode == MODEOUTPUT; }

// Whether n more characters fit in the buffer.
[[gnu::always_inline]] inline bool HASROOM(const TEXT &T, size_t n) {
  return n <= TEXTBUFSIZE - T.BUFPOS;
}

// Copies n characters, K <= n <= 2K, as two moves of K that may overlap.
template <size_t K>
[[gnu::always_inline]] inline void COPYPAIR(char *to, const char *from, size_t n) {
  char head[K], tail[K];
  std::memcpy(head, from, K);
  std::memcpy(tail, from + n - K, K);
  std::memcpy(to, head, K);
  std::memcpy(to + n - K, tail, K);
}
// Field texts are a few characters long: fixed-size moves copy them with
// no library call and no string instruction.
[[gnu::always_inline]] inline void COPYSHORT(char *to, const char *from, size_t n) {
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

}  // namespace fieldio::streams
