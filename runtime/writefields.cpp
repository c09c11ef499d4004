// Field writes, right-aligned in a minimum width, and the two statement
// ends.
//
// Each writer starts with the common case inline: no code pending, the
// stream open for writing, no padding and room in the buffer. Everything
// else goes to an out-of-line path, so that the common case saves no
// registers and makes no call.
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

// The field of len characters can go straight into the buffer.
inline bool FITS(LONGINT width, const TEXT &T, size_t len) {
  return INOUTRES == 0 && T.MODE == MODEOUTPUT && width <= static_cast<LONGINT>(len) &&
         len <= TEXTBUFSIZE - T.BUFPOS;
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
  if (FITS(width, T, len)) [[likely]] {
    COPYSHORT(T.BUFFER + T.BUFPOS, s, len);
    T.BUFPOS += len;
    return;
  }
  PUTFIELD(width, T, s, len);
}

namespace {

[[gnu::noinline]] void WRITECHARSLOW(LONGINT width, TEXT &T, char c) {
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

}  // namespace

void WRITECHAR(LONGINT width, TEXT &T, char c) {
  if (FITS(width, T, 1)) [[likely]] {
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
  if (INOUTRES == 0 && T.MODE == MODEOUTPUT && width <= 1 &&
      TEXTBUFSIZE - T.BUFPOS >= INTTEXTMAX) [[likely]] {
    T.BUFPOS += INT_STR(v, T.BUFFER + T.BUFPOS);
    return;
  }
  WRITEINTEGERSLOW(width, T, v);
}

namespace {

// The last texts of STR_REAL, which is a pure function of its arguments:
// a listing writes the same few values over and over. Direct-mapped on the
// value's bits; only short texts are kept.
struct REALTEXT {
  uint64_t BITS;
  LONGINT WIDTH;
  LONGINT DECIMALS;
  uint8_t LEN;  // 0: empty slot (STR_REAL never yields an empty text)
  char CH[23];
};
constexpr int REALTEXTBITS = 10;
thread_local constinit REALTEXT REALCACHE[1 << REALTEXTBITS]{};

inline REALTEXT &REALSLOT(uint64_t bits) {
  return REALCACHE[(bits * 0x9E3779B97F4A7C15u) >> (64 - REALTEXTBITS)];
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
  // a few fixed moves; the bytes behind the text are overwritten later.
  if (c.BITS == bits && c.WIDTH == width && c.DECIMALS == decimals && len != 0 &&
      INOUTRES == 0 && T.MODE == MODEOUTPUT && width <= len &&
      TEXTBUFSIZE - T.BUFPOS >= sizeof c.CH) [[likely]] {
    std::memcpy(T.BUFFER + T.BUFPOS, c.CH, sizeof c.CH);
    T.BUFPOS += len;
    return;
  }
  WRITEREALSLOW(decimals, width, T, v);
}

void ENDWRITE(TEXT &T) { RUNFLUSH(T); }

void ENDLINE(TEXT &T) {
  if (FITS(0, T, 2)) [[likely]] {
    std::memcpy(T.BUFFER + T.BUFPOS, T.LINEEND, 2);
    T.BUFPOS += 2;
  } else {
    if (!CHECKWRITE(T)) return;
    PUTCHARS(T, T.LINEEND, 2);
  }
  RUNFLUSH(T);
}
