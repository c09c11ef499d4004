// Field writes, right-aligned in a minimum width, and the two statement
// ends.
//
// Each writer starts with the common case (FASTWRITE) inline, so that it
// saves no registers and makes no call; everything else goes to an
// out-of-line path that holds the rules for every state of the stream.
#include <cstring>

#include "inttext.h"
#include "realtext.h"
#include "streams.h"
#include "writefast.h"

namespace {

// May the field be written? Leaves the code when the stream cannot take it.
inline bool CHECKWRITE(TEXT &T) {
  return STREAMALLOWS(T, ACCESS::WRITE);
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

// Any field in any state: the checks, the padding, then the characters.
[[gnu::noinline]] void PUTFIELD(LONGINT width, TEXT &T, const char *s, size_t len) {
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
  if (FASTWRITE(T, width, len, len)) [[likely]] {
    COPYSHORT(T.BUFFER + T.BUFPOS, s, len);
    T.BUFPOS += len;
    return;
  }
  PUTFIELD(width, T, s, len);
}

namespace {

[[gnu::noinline]] void WRITECHARSLOW(LONGINT width, TEXT &T, char c) {
  if (!STREAMALLOWS(T, ACCESS::WRITECHAR)) return;
  PAD(T, width, 1);
  PUTCHARS(T, &c, 1);
}

}  // namespace

void WRITECHAR(LONGINT width, TEXT &T, char c) {
  if (FASTWRITE(T, width, 1, 1)) [[likely]] {
    T.BUFFER[T.BUFPOS++] = c;
    return;
  }
  WRITECHARSLOW(width, T, c);
}

namespace {

[[gnu::noinline]] void WRITEINTEGERSLOW(LONGINT width, TEXT &T, LONGINT v) {
  if (INOUTRES != 0) return;
  char s[INTTEXTMAX];
  PUTFIELD(width, T, s, INT_STR(v, s));
}

}  // namespace

void WRITEINTEGER(LONGINT width, TEXT &T, LONGINT v) {
  // Every text has a character, so a width of 1 pads nothing; the text is
  // made in place when the longest one would fit.
  if (FASTWRITE(T, width, 1, INTTEXTMAX)) [[likely]] {
    T.BUFPOS += INT_STR(v, T.BUFFER + T.BUFPOS);
    return;
  }
  WRITEINTEGERSLOW(width, T, v);
}

namespace {

// The texts STR_REAL made last, kept by the value's bits, the width and
// the decimals. A listing writes the same few GPAs over and over (every
// record line of every listing), and a kept text costs a lookup and a
// copy where STR_REAL costs some 40 ns of EXTENDED arithmetic.
//
// It is safe because STR_REAL is a pure function of exactly what a slot
// keeps: the REAL's 64 bits (so +0 and -0, or two NaNs, are told apart),
// the width and the decimals; the real kind is always 1. The cache is
// per thread, like the streams, and a slot is overwritten whole.
struct REALTEXT {
  uint64_t BITS;
  LONGINT WIDTH;
  LONGINT DECIMALS;
  uint8_t LEN;  // 0: empty slot (STR_REAL never yields an empty text)
  char CH[23];  // as long as a scientific text; a longer text is not kept
};
// 1024 slots: a roster's GPAs have a few hundred distinct values.
constexpr int REALTEXTBITS = 10;
thread_local constinit REALTEXT REALCACHE[1 << REALTEXTBITS]{};

// 2^64 divided by the golden ratio: multiplying by it and keeping the top
// bits spreads values whose bits differ only a little (as GPAs do) over
// all the slots.
constexpr uint64_t GOLDENRATIO = 0x9E3779B97F4A7C15u;

inline REALTEXT &REALSLOT(uint64_t bits) {
  return REALCACHE[(bits * GOLDENRATIO) >> (64 - REALTEXTBITS)];
}

// A miss, or a field that does not go straight into the buffer: makes the
// text if needed and keeps it when it is short enough.
[[gnu::noinline]] void WRITEREALSLOW(LONGINT decimals, LONGINT width, TEXT &T, REAL v) {
  if (INOUTRES != 0) return;
  uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  REALTEXT &c = REALSLOT(bits);
  if (c.LEN != 0 && c.BITS == bits && c.WIDTH == width && c.DECIMALS == decimals) {
    PUTFIELD(width, T, c.CH, c.LEN);
    return;
  }
  SHORTSTRING<255> s;
  STR_REAL(v, width, decimals, s);
  if (s.LEN > sizeof c.CH) {
    PUTFIELD(width, T, s.CH, s.LEN);
    return;
  }
  c = REALTEXT{bits, width, decimals, s.LEN, {}};
  std::memcpy(c.CH, s.CH, s.LEN);
  PUTFIELD(width, T, c.CH, c.LEN);
}

}  // namespace

void WRITEREAL(LONGINT kind, LONGINT decimals, LONGINT width, TEXT &T, REAL v) {
  // Only REAL (kind 1) is ever written.
  (void)kind;
  uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  const REALTEXT &c = REALSLOT(bits);
  const uint8_t len = c.LEN;
  // A kept text is already padded to the width. The whole slot is copied,
  // a few fixed moves, where the buffer has room for it (the bytes behind
  // the text are overwritten later); near the buffer's end, the text alone.
  if (c.BITS == bits && c.WIDTH == width && c.DECIMALS == decimals && len != 0 &&
      FASTWRITE(T, width, len, len)) [[likely]] {
    if (TEXTBUFSIZE - T.BUFPOS >= sizeof c.CH) [[likely]]
      std::memcpy(T.BUFFER + T.BUFPOS, c.CH, sizeof c.CH);
    else
      COPYSHORT(T.BUFFER + T.BUFPOS, c.CH, len);
    T.BUFPOS += len;
    return;
  }
  WRITEREALSLOW(decimals, width, T, v);
}

void ENDWRITE(TEXT &T) { RUNFLUSH(T); }

void ENDLINE(TEXT &T) {
  if (FASTWRITE(T, 0, 2, 2)) [[likely]] {
    std::memcpy(T.BUFFER + T.BUFPOS, T.LINEEND, 2);
    T.BUFPOS += 2;
  } else {
    if (!CHECKWRITE(T)) return;
    PUTCHARS(T, T.LINEEND, 2);
  }
  RUNFLUSH(T);
}
