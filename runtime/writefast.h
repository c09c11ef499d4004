// The common case of a field write, written once for every writer and for
// the statements that inline it: no code pending, the stream open for
// writing, no padding, and room in the buffer. Any other case goes to the
// writer itself, which holds the rules for every state of the stream.
#pragma once

#include "rtl.h"

// May a field whose text has at least len characters, right-aligned in
// width, go straight into the buffer, where it takes at most room?
[[gnu::always_inline]] inline bool FASTWRITE(const TEXT &T, LONGINT width, size_t len,
                                             size_t room) {
  return INOUTRES == 0 && T.MODE == MODEOUTPUT && width <= static_cast<LONGINT>(len) &&
         room <= TEXTBUFSIZE - T.BUFPOS;
}
