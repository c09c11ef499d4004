// Field writes, right-aligned in a minimum width, and the two statement
// ends.
#include <cstring>

#include "numtext.h"
#include "realtext.h"
#include "streams.h"

namespace {

// May the field be written? Leaves the code when the stream cannot take it.
inline bool CHECKWRITE(TEXT &T) {
  if (INOUTRES != 0) return false;
  if (T.MODE == MODEOUTPUT) return true;
  INOUTRES = T.MODE == MODEINPUT ? 105 : 103;
  return false;
}

void PAD(TEXT &T, LONGINT width, size_t len) {
  static constexpr char BLANKS[64] = {
      ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
      ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
      ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
      ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
  if (width <= 0 || static_cast<size_t>(width) <= len) return;
  size_t n = static_cast<size_t>(width) - len;
  while (n > 0) {
    const size_t k = n < sizeof BLANKS ? n : sizeof BLANKS;
    PUTCHARS(T, BLANKS, k);
    n -= k;
  }
}

inline void PUTFIELD(LONGINT width, TEXT &T, const char *s, size_t len) {
  if (!CHECKWRITE(T)) return;
  PAD(T, width, len);
  PUTCHARS(T, s, len);
}

inline void RUNFLUSH(TEXT &T) {
  if (T.FLUSHFUNC != nullptr) T.FLUSHFUNC(T);
}

}  // namespace

void WRITETEXT(LONGINT width, TEXT &T, const char *text, size_t n) {
  // A constant text ends at its first code 0, if it has one.
  const void *zero = std::memchr(text, 0, n);
  if (zero != nullptr) n = static_cast<size_t>(static_cast<const char *>(zero) - text);
  PUTFIELD(width, T, text, n);
}

void WRITESTRING(LONGINT width, TEXT &T, const char *s, uint8_t len) {
  PUTFIELD(width, T, s, len);
}

void WRITECHAR(LONGINT width, TEXT &T, char c) {
  if (width <= 1 && INOUTRES == 0 && T.MODE == MODEOUTPUT && T.BUFPOS < TEXTBUFSIZE) [[likely]] {
    T.BUFFER[T.BUFPOS++] = c;
    return;
  }
  if (INOUTRES != 0) return;
  if (T.MODE != MODEOUTPUT) {
    // Only a closed stream is "not open" here; every other state, never
    // assigned included, counts as open for reading.
    INOUTRES = T.MODE == MODECLOSED ? 103 : 105;
    return;
  }
  PAD(T, width, 1);
  PUTCHARS(T, &c, 1);
}

void WRITEINTEGER(LONGINT width, TEXT &T, LONGINT v) {
  if (INOUTRES != 0) return;
  SHORTSTRING<255> s;
  INT_STR(v, s);
  PUTFIELD(width, T, s.CH, s.LEN);
}

void WRITEREAL(LONGINT kind, LONGINT decimals, LONGINT width, TEXT &T, REAL v) {
  // Only REAL (kind 1) is ever written.
  (void)kind;
  if (INOUTRES != 0) return;
  SHORTSTRING<255> s;
  STR_REAL(v, width, decimals, s);
  PUTFIELD(width, T, s.CH, s.LEN);
}

void ENDWRITE(TEXT &T) { RUNFLUSH(T); }

void ENDLINE(TEXT &T) {
  if (!CHECKWRITE(T)) return;
  PUTCHARS(T, T.LINEEND, 2);
  RUNFLUSH(T);
}
