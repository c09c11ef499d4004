// Field reads: strings up to the line end, integer and real tokens, and
// the skip to the next line that ends every read-line statement.
#include <cstring>

#include "fieldio/detail/conversions/inttext.h"
#include "fieldio/detail/conversions/realtext.h"
#include "fieldio/detail/streams/streams.h"

namespace fieldio {

using streams::ACCESS;
using streams::ATCTRLZ;
using streams::CTRLZ;
using streams::STREAMALLOWS;
using streams::USEDUP;

namespace {

constexpr uint8_t CR = 13;
constexpr uint8_t LF = 10;

using TOKEN = SHORTSTRING<255>;

inline uint8_t CURRENT(const TEXT &T) { return static_cast<uint8_t>(T.BUFFER[T.BUFPOS]); }

// At end of data or at a 26: where every reader stops.
inline bool DATAENDED(const TEXT &T) { return USEDUP(T) || ATCTRLZ(T); }

inline bool BLANKCLASS(uint8_t c) { return c <= 32; }

// Reads go through the stream's own transfer, whatever feeds it.
inline void TRANSFER(TEXT &T) { T.TRANSFERFUNC(T); }

bool CHECKREAD(TEXT &T) {
  if (!STREAMALLOWS(T, ACCESS::READ)) return false;
  if (USEDUP(T)) TRANSFER(T);
  return true;
}

// Consumes one character, kept while the token is shorter than limit. The
// refill comes at once, so the caller can look at the next character.
bool NEXTCHAR(TEXT &T, TOKEN &token, uint8_t limit) {
  if (DATAENDED(T)) return false;
  if (token.LEN < limit) token.CH[token.LEN++] = T.BUFFER[T.BUFPOS];
  ++T.BUFPOS;
  if (USEDUP(T)) TRANSFER(T);
  return true;
}

// Skips blank-class characters, line ends included. False when the data
// had already ended; true otherwise, also when it ends among the blanks.
bool IGNORESPACES(TEXT &T) {
  if (DATAENDED(T)) return false;
  TOKEN scratch;
  scratch.LEN = 0;
  while (BLANKCLASS(CURRENT(T))) {
    NEXTCHAR(T, scratch, 0);
    if (DATAENDED(T)) return true;
  }
  return true;
}

// The run of non-blank characters at the position, at most 255 of them.
void READNUMERIC(TEXT &T, TOKEN &token) {
  token.LEN = 0;
  while (NEXTCHAR(T, token, 255)) {
    if (token.LEN == 255) break;
    if (USEDUP(T) || BLANKCLASS(CURRENT(T))) break;
  }
}

// The token of a number field: false when the check refuses the read or
// the blanks lead to where `fieldends` says the field is empty. The token
// stays empty when the data had ended before any blank.
inline bool NUMBERTOKEN(TEXT &T, TOKEN &token, bool (*fieldends)(const TEXT &)) {
  token.LEN = 0;
  if (!CHECKREAD(T)) return false;
  if (IGNORESPACES(T)) {
    if (fieldends(T)) return false;
    READNUMERIC(T, token);
  }
  return true;
}

// What the parser made of the token; a malformed one is INVALIDNUMBER,
// unless a failure met earlier (a read error) is there to be kept. The
// parser gives 0 for it.
template <typename VALUE>
inline VALUE FIELDVALUE(VALUE v, LONGINT pos) {
  if (pos != 0 && INOUTRES == 0) INOUTRES = INVALIDNUMBER;
  return v;
}

}  // namespace

void READSTRING(TEXT &T, char *dest, uint8_t &len, int capacity) {
  len = 0;
  if (!CHECKREAD(T)) return;
  int count = 0;
  for (;;) {
    // Also right after CHECKREAD's refill: the end-of-data key at a console
    // gives one empty read, and the line typed after it is the string. A
    // read that failed has ended the data.
    if (USEDUP(T)) {
      if (INOUTRES != 0) break;
      TRANSFER(T);
      if (USEDUP(T)) break;
    }
    const char *from = T.BUFFER + T.BUFPOS;
    uint32_t avail = T.BUFEND - T.BUFPOS;
    if (avail > static_cast<uint32_t>(capacity - count)) avail = capacity - count;
    uint32_t n = 0;
    while (n < avail) {
      const uint8_t c = static_cast<uint8_t>(from[n]);
      if (c == CR || c == LF || (CTRLZMARKSEOF && c == CTRLZ)) break;
      ++n;
    }
    std::memcpy(dest + count, from, n);
    T.BUFPOS += n;
    count += static_cast<int>(n);
    if (count == capacity || n < avail) break;
  }
  len = static_cast<uint8_t>(count);
}

void SKIPLINE(TEXT &T) {
  if (!CHECKREAD(T)) return;
  if (DATAENDED(T)) return;
  for (;;) {
    const uint8_t c = CURRENT(T);
    ++T.BUFPOS;
    if (c == LF) return;
    if (USEDUP(T)) {
      TRANSFER(T);
      if (USEDUP(T)) return;
    }
    if (ATCTRLZ(T)) return;
    if (c == CR) {
      if (CURRENT(T) == LF) ++T.BUFPOS;
      return;
    }
  }
}

LONGINT READINTEGER(TEXT &T) {
  TOKEN token;
  // The data ended, before the blanks or among them, or a 26: 0, no code.
  if (!NUMBERTOKEN(T, token, DATAENDED) || token.LEN == 0) return 0;
  LONGINT pos;
  const LONGINT v = conversions::PARSEINTEGER(token.CH, token.LEN, pos);
  return FIELDVALUE(v, pos);
}

EXTENDED READREAL(TEXT &T) {
  TOKEN token;
  // Only the data ending among the blanks is 0 with no code. A 26 after
  // them, or data ended before any, leaves the token empty, and the parser
  // rejects it.
  if (!NUMBERTOKEN(T, token, USEDUP)) return 0;
  LONGINT pos;
  const EXTENDED v = conversions::PARSEREAL(token.CH, token.LEN, pos);
  return FIELDVALUE(v, pos);
}

}  // namespace fieldio
