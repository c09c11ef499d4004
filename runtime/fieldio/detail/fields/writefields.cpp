// Field writes, right-aligned in a minimum width, and the two statement
// ends: each writer takes a field in any state of the stream. A program's
// statements write the common case inline (writefast.h) and call these
// for the rest, with what the common case found.
#include <cstring>

#include "fieldio/detail/conversions/inttext.h"
#include "fieldio/detail/conversions/realtext.h"
#include "fieldio/detail/fields/writefast.h"
#include "fieldio/detail/streams/streams.h"

namespace fieldio {

using streams::ACCESS;
using streams::PUTCHARS;
using streams::STREAMALLOWS;

namespace {

// May the field be written? Leaves the code when the stream cannot take it.
inline bool CHECKWRITE(TEXT &T) { return STREAMALLOWS(T, ACCESS::WRITE); }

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

inline void RUNFLUSH(TEXT &T) {
  if (T.FLUSHFUNC != nullptr) T.FLUSHFUNC(T);
}

}  // namespace

namespace fields {

// Any field in any state: the checks, the padding, then the characters.
[[gnu::noinline]] void WRITEFIELD(LONGINT width, TEXT &T, const char *s, size_t len) {
  if (!CHECKWRITE(T)) return;
  PAD(T, width, len);
  PUTCHARS(T, s, len);
}

// The texts STR_REAL made last, kept by the value's bits, the width and
// the decimals. A listing writes the same few GPAs over and over (every
// record line of every listing), and a kept text costs a lookup and a
// copy where STR_REAL costs some 40 ns of EXTENDED arithmetic.
//
// It is safe because STR_REAL is a pure function of exactly what a slot
// keeps: the REAL's 64 bits (so +0 and -0, or two NaNs, are told apart),
// the width and the decimals; the real kind is always 1. A slot is
// overwritten whole.
thread_local constinit REALTEXT REALCACHE[1 << REALTEXTBITS]{};

// A kept text, or a miss: makes the text, and keeps it in the slot when
// it is short enough.
void WRITEREALFIELD(LONGINT width, LONGINT decimals, TEXT &T, REAL v, REALTEXT &c) {
  const uint64_t bits = conversions::REALBITS(v);
  if (KEPTTEXT(c, bits, width, decimals)) {
    WRITEFIELD(width, T, c.CH, c.LEN);
    return;
  }
  if (INOUTRES != 0) return;
  SHORTSTRING<255> s;
  conversions::STR_REAL(v, width, decimals, s);
  if (s.LEN > sizeof c.CH) {
    WRITEFIELD(width, T, s.CH, s.LEN);
    return;
  }
  c = REALTEXT{bits, width, decimals, s.LEN, {}};
  std::memcpy(c.CH, s.CH, s.LEN);
  WRITEFIELD(width, T, c.CH, c.LEN);
}

}  // namespace fields

using fields::WRITEFIELD;

void WRITETEXT(LONGINT width, TEXT &T, const char *text, size_t n) {
  WRITEFIELD(width, T, text, rtl::TEXTLENGTH(text, n));
}

void WRITESTRING(LONGINT width, TEXT &T, const char *s, uint8_t len) {
  WRITEFIELD(width, T, s, len);
}

void WRITECHAR(LONGINT width, TEXT &T, char c) {
  if (!STREAMALLOWS(T, ACCESS::WRITECHAR)) return;
  PAD(T, width, 1);
  PUTCHARS(T, &c, 1);
}

void WRITEINTEGER(LONGINT width, TEXT &T, LONGINT v) {
  if (INOUTRES != 0) return;
  char s[conversions::INTTEXTMAX];
  WRITEFIELD(width, T, s, conversions::INT_STR(v, s));
}

void WRITEREAL(LONGINT kind, LONGINT decimals, LONGINT width, TEXT &T, REAL v) {
  // Only REAL (kind 1) is ever written.
  (void)kind;
  if (INOUTRES != 0) return;
  fields::WRITEREALFIELD(width, decimals, T, v, fields::REALSLOT(conversions::REALBITS(v)));
}

void ENDWRITE(TEXT &T) { RUNFLUSH(T); }

void ENDLINE(TEXT &T) {
  if (!CHECKWRITE(T)) return;
  PUTCHARS(T, T.LINEEND, 2);
  RUNFLUSH(T);
}

}  // namespace fieldio
