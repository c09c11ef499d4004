// Each field write in two parts, as stdio's putc: its common case inline
// here, which a program's write statements inline, and a writer out of
// line (writefields.cpp) for the rest, which holds the rules for every
// state of the stream. The common case: the stream open for writing, no
// padding, and room in the buffer.
//
// A write statement keeps its stream's position, and the limit it must
// stay below, in a WRITING of its own for the whole statement: each field's
// common case is then one comparison and a copy, and no character stored
// makes the compiler read the stream again. The limit folds in the
// stream's mode: a stream that cannot be written has none, so every field
// goes to its writer, which leaves the code. No field's common case looks
// at INOUTRES: the check after each field does, and a code left before
// the statement ends the program at the first field's check, before the
// statement's position, and so any character stored, counts.
#pragma once

#include <cstring>

#include "fieldio/detail/conversions/inttext.h"
#include "fieldio/detail/conversions/realtext.h"
#include "fieldio/detail/streams/buffer.h"
#include "fieldio/rtl.h"

namespace fieldio::fields {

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

// The slot of a REAL's bits.
[[gnu::always_inline]] inline REALTEXT &REALSLOT(uint64_t bits) {
  return REALCACHE[(bits * GOLDENRATIO) >> (64 - REALTEXTBITS)];
}

// Whether the slot c keeps the text of the bits with this width and
// decimals.
[[gnu::always_inline]] inline bool KEPTTEXT(const REALTEXT &c, uint64_t bits, LONGINT width,
                                            LONGINT decimals) {
  return c.BITS == bits && c.WIDTH == width && c.DECIMALS == decimals && c.LEN != 0;
}

// The writers behind the common cases, given what the common case found.
// Any field's characters, right-aligned in width, in any state.
void WRITEFIELD(LONGINT width, TEXT &T, const char *s, size_t len);
// A REAL field, given the slot of its bits, which the common case found.
void WRITEREALFIELD(LONGINT width, LONGINT decimals, TEXT &T, REAL v, REALTEXT &slot);

// A write statement's stream, its position and its limit. A stream that
// the statement found unwritable keeps its own position: each field goes
// to its writer, which takes the stream as the field's value left it (a
// field's own function may have opened it, by REWRITE), and the
// statement's copy, taken before, is never handed back.
struct WRITING {
  TEXT &T;
  uint32_t POS;
  uint32_t LIMIT;  // one past the last position a field may end at; 0: none

  [[gnu::always_inline]] explicit WRITING(TEXT &t)
      : T(t), POS(t.BUFPOS), LIMIT(streams::WRITABLE(t.MODE) ? TEXTBUFSIZE + 1 : 0) {}
  // Whether n more characters go straight into the buffer.
  [[gnu::always_inline]] bool ROOMFOR(size_t n) const { return POS + n < LIMIT; }
  [[gnu::always_inline]] char *AT() const { return T.BUFFER + POS; }
  // The stream's own position, before its writer or the statement's end
  // looks at it (where the statement holds it); and again after a writer
  // moved it.
  [[gnu::always_inline]] void SYNC() const {
    if (LIMIT != 0) T.BUFPOS = POS;
  }
  [[gnu::always_inline]] void RESUME() { POS = T.BUFPOS; }
};

// A field's n characters at s, as they are: straight into the buffer when
// they fit, moved by COPY, else to the writer.
template <void (*COPY)(char *, const char *, size_t) = streams::COPYSHORT>
[[gnu::always_inline]] inline void CHARSFIELD(WRITING &W, const char *s, size_t n) {
  if (W.ROOMFOR(n)) [[likely]] {
    COPY(W.AT(), s, n);
    W.POS += static_cast<uint32_t>(n);
    return;
  }
  W.SYNC();
  WRITEFIELD(0, W.T, s, n);
  W.RESUME();
}

// A move of a length the compiler knows, which it makes a few stores.
// COPYSHORT's branches for longer texts, on a literal shorter than they
// read, make g++ warn where it does not fold the length (unoptimised).
[[gnu::always_inline]] inline void COPYKNOWN(char *to, const char *from, size_t n) {
  std::memcpy(to, from, n);
}

// A constant text: the compiler finds its length (TEXTLENGTH) in the
// literal, so n is a constant in the statement's code, and so is the copy.
template <size_t N>
[[gnu::always_inline]] inline void TEXTFIELD(WRITING &W, const char (&s)[N]) {
  CHARSFIELD<COPYKNOWN>(W, s, rtl::TEXTLENGTH(s, N));
}

template <int N>
[[gnu::always_inline]] inline void STRINGFIELD(WRITING &W, const SHORTSTRING<N> &s) {
  const uint8_t len = s.LEN;
  // A string is never longer than its capacity: the copy needs no more.
  if (len > N) __builtin_unreachable();
  CHARSFIELD(W, s.CH, len);
}

[[gnu::always_inline]] inline void CHARFIELD(WRITING &W, char c) {
  if (W.ROOMFOR(1)) [[likely]] {
    *W.AT() = c;
    ++W.POS;
    return;
  }
  W.SYNC();
  WRITECHAR(0, W.T, c);
  W.RESUME();
}

// The text is made in place when the longest one would fit.
[[gnu::always_inline]] inline void INTEGERFIELD(WRITING &W, LONGINT v) {
  if (W.ROOMFOR(conversions::INTTEXTMAX)) [[likely]] {
    W.POS += conversions::INT_STR(v, W.AT());
    return;
  }
  W.SYNC();
  WRITEINTEGER(0, W.T, v);
  W.RESUME();
}

// A kept text, already padded to the width. The whole slot is copied, a
// few fixed moves, where the buffer has room for it (the bytes behind the
// text are overwritten later); near the buffer's end, the text alone.
[[gnu::always_inline]] inline void REALFIELD(WRITING &W, REAL v, LONGINT width, LONGINT decimals) {
  const uint64_t bits = conversions::REALBITS(v);
  REALTEXT &c = REALSLOT(bits);
  if (KEPTTEXT(c, bits, width, decimals) && W.ROOMFOR(c.LEN)) [[likely]] {
    const uint8_t len = c.LEN;
    if (W.ROOMFOR(sizeof c.CH)) [[likely]] {
      std::memcpy(W.AT(), c.CH, sizeof c.CH);
    } else {
      // A kept text is never longer than its slot.
      if (len > sizeof c.CH) __builtin_unreachable();
      streams::COPYSHORT(W.AT(), c.CH, len);
    }
    W.POS += len;
    return;
  }
  W.SYNC();
  WRITEREALFIELD(width, decimals, W.T, v, c);
  W.RESUME();
}

// The statement's ends: ENDWRITE's, and ENDLINE's, whose common case is the
// line end on a stream without a statement-end flush.
[[gnu::always_inline]] inline void ENDWRITEFAST(WRITING &W) {
  W.SYNC();
  ENDWRITE(W.T);
}

[[gnu::always_inline]] inline void ENDLINEFAST(WRITING &W) {
  if (W.ROOMFOR(2)) [[likely]] {
    // A stream with room is writable: the statement holds its position.
    if (W.T.FLUSHFUNC == nullptr) [[likely]] {
      std::memcpy(W.AT(), W.T.LINEEND, 2);
      W.T.BUFPOS = W.POS + 2;
      return;
    }
    W.T.BUFPOS = W.POS;
  } else {
    W.SYNC();
  }
  ENDLINE(W.T);
}

}  // namespace fieldio::fields
