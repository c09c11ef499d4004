// Each field write in two parts, as stdio's putc: its common case inline
// here, which a program's statements inline, and the writer of rtl.h
// (writefields.cpp) out of line for the rest, which holds the rules for
// every state of the stream. The common case: no code pending, the stream
// open for writing, no padding, and room in the buffer.
#pragma once

#include <cstring>

#include "conversions/inttext.h"
#include "rtl.h"
#include "streams/buffer.h"

namespace fieldio::fields {

// May a field whose text has at least len characters, right-aligned in
// width, go straight into the buffer, where it takes at most room?
[[gnu::always_inline]] inline bool FASTWRITE(const TEXT &T, LONGINT width, size_t len,
                                             size_t room) {
  return INOUTRES == 0 && T.MODE == MODEOUTPUT && width <= static_cast<LONGINT>(len) &&
         streams::HASROOM(T, room);
}

// The text of a REAL field that the real writer made last, kept by the
// value's bits, the width and the decimals (writefields.cpp says why and
// when it is safe). Per thread, like the streams.
struct REALTEXT {
  uint64_t BITS;
  LONGINT WIDTH;
  LONGINT DECIMALS;
  uint8_t LEN;  // 0: empty slot (a REAL's text is never empty)
  char CH[23];  // as long as a scientific text; a longer text is not kept
};
// 1024 slots: a roster's GPAs have a few hundred distinct values.
constexpr int REALTEXTBITS = 10;
extern thread_local constinit REALTEXT REALCACHE[1 << REALTEXTBITS];

// 2^64 divided by the golden ratio: multiplying by it and keeping the top
// bits spreads values whose bits differ only a little (as GPAs do) over
// all the slots.
constexpr uint64_t GOLDENRATIO = 0x9E3779B97F4A7C15u;

[[gnu::always_inline]] inline REALTEXT &REALSLOT(uint64_t bits) {
  return REALCACHE[(bits * GOLDENRATIO) >> (64 - REALTEXTBITS)];
}

// A constant text: it ends at its first code 0, which the compiler finds
// in the literal, so n is a constant in the statement's code.
template <size_t N>
[[gnu::always_inline]] inline void TEXTFIELD(TEXT &T, const char (&s)[N]) {
  const void *zero = std::memchr(s, 0, N - 1);
  const size_t n =
      zero == nullptr ? N - 1 : static_cast<size_t>(static_cast<const char *>(zero) - s);
  if (FASTWRITE(T, 0, n, n)) [[likely]] {
    std::memcpy(T.BUFFER + T.BUFPOS, s, n);
    T.BUFPOS += static_cast<uint32_t>(n);
    return;
  }
  WRITETEXT(0, T, s, n);
}

template <int N>
[[gnu::always_inline]] inline void STRINGFIELD(TEXT &T, const SHORTSTRING<N> &s) {
  const uint8_t len = s.LEN;
  // A string is never longer than its capacity: the copy needs no more.
  if (len > N) __builtin_unreachable();
  if (FASTWRITE(T, 0, len, len)) [[likely]] {
    streams::COPYSHORT(T.BUFFER + T.BUFPOS, s.CH, len);
    T.BUFPOS += len;
    return;
  }
  WRITESTRING(0, T, s.CH, len);
}

[[gnu::always_inline]] inline void CHARFIELD(TEXT &T, char c) {
  if (FASTWRITE(T, 0, 1, 1)) [[likely]] {
    T.BUFFER[T.BUFPOS++] = c;
    return;
  }
  WRITECHAR(0, T, c);
}

// The text is made in place when the longest one would fit.
[[gnu::always_inline]] inline void INTEGERFIELD(TEXT &T, LONGINT v) {
  if (FASTWRITE(T, 0, 1, conversions::INTTEXTMAX)) [[likely]] {
    T.BUFPOS += conversions::INT_STR(v, T.BUFFER + T.BUFPOS);
    return;
  }
  WRITEINTEGER(0, T, v);
}

// A kept text, already padded to the width. The whole slot is copied, a
// few fixed moves, where the buffer has room for it (the bytes behind the
// text are overwritten later); near the buffer's end, the text alone.
[[gnu::always_inline]] inline void REALFIELD(TEXT &T, REAL v, LONGINT width, LONGINT decimals) {
  uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  const REALTEXT &c = REALSLOT(bits);
  const uint8_t len = c.LEN;
  if (c.BITS == bits && c.WIDTH == width && c.DECIMALS == decimals && len != 0 &&
      FASTWRITE(T, width, len, len)) [[likely]] {
    if (streams::HASROOM(T, sizeof c.CH)) [[likely]] {
      std::memcpy(T.BUFFER + T.BUFPOS, c.CH, sizeof c.CH);
    } else {
      // A kept text is never longer than its slot.
      if (len > sizeof c.CH) __builtin_unreachable();
      streams::COPYSHORT(T.BUFFER + T.BUFPOS, c.CH, len);
    }
    T.BUFPOS += len;
    return;
  }
  WRITEREAL(1, decimals, width, T, v);
}

// The line end, on a stream without a statement-end flush.
[[gnu::always_inline]] inline void LINEEND(TEXT &T) {
  if (FASTWRITE(T, 0, 2, 2) && T.FLUSHFUNC == nullptr) [[likely]] {
    std::memcpy(T.BUFFER + T.BUFPOS, T.LINEEND, 2);
    T.BUFPOS += 2;
    return;
  }
  ENDLINE(T);
}

}  // namespace fieldio::fields
