// The text I/O runtime as the programs see it: streams, field reads and
// writes, the check after each of them, and the ways a program ends.
#pragma once

// <cstdio> defines EOF as a macro. Take it in once here and drop the macro,
// so that the end-of-data test below keeps its name wherever this header is.
#include <cstdio>
#undef EOF

#include <cstddef>
#include <cstdint>
#include <limits>

using SMALLINT = int16_t;
using LONGINT = int32_t;
using REAL = double;
using EXTENDED = long double;

static_assert(std::numeric_limits<EXTENDED>::digits == 64 &&
                  std::numeric_limits<EXTENDED>::max_exponent == 16384,
              "real-number text needs the 80-bit extended format");

// A string of at most N single-byte characters, its length beside them.
template <int N>
struct SHORTSTRING {
  static_assert(N >= 1 && N <= 255);
  uint8_t LEN;
  char CH[N];
};

constexpr uint32_t MODECLOSED = 0xD7B0;
constexpr uint32_t MODEINPUT = 0xD7B1;
constexpr uint32_t MODEOUTPUT = 0xD7B2;

constexpr uint32_t TEXTBUFSIZE = 256;

struct TEXT;
using TEXTFUNC = void (*)(TEXT &);

// A zero-filled TEXT is a stream that was never assigned.
struct TEXT {
  intptr_t HANDLE;     // -1: none
  uint32_t MODE;
  uint32_t BUFPOS;     // reading: next character; writing: characters waiting
  uint32_t BUFEND;     // reading: valid characters
  TEXTFUNC OPENFUNC;
  TEXTFUNC INOUTFUNC;  // REFILL or WRITEOUT
  TEXTFUNC FLUSHFUNC;  // statement-end flush; null unless writing to a device
  TEXTFUNC CLOSEFUNC;
  char LINEEND[2];
  char NAME[256];
  char BUFFER[TEXTBUFSIZE];
};

// Result of the first failed stream operation since the last IOCHECK.
extern thread_local constinit uint16_t INOUTRES;

extern thread_local constinit TEXT INPUT;
extern thread_local constinit TEXT OUTPUT;
extern thread_local constinit TEXT ERROUTPUT;
extern thread_local constinit TEXT STDOUT;
extern thread_local constinit TEXT STDERR;

constexpr bool CTRLZMARKSEOF = true;
constexpr uint8_t FILEMODE = 2;  // no sharing

// Streams.
void ASSIGN(TEXT &T, const char *name, size_t len);
template <int N>
inline void ASSIGN(TEXT &T, const SHORTSTRING<N> &name) {
  ASSIGN(T, name.CH, name.LEN);
}
void RESET(TEXT &T);
void REWRITE(TEXT &T);
void CLOSE(TEXT &T);
void FLUSH(TEXT &T);
bool EOF(TEXT &T);

// Field reads.
void READSTRING(TEXT &T, char *dest, uint8_t &len, int capacity);
template <int N>
inline void READSTRING(TEXT &T, SHORTSTRING<N> &dest) {
  READSTRING(T, dest.CH, dest.LEN, N);
}
LONGINT READINTEGER(TEXT &T);
EXTENDED READREAL(TEXT &T);
void SKIPLINE(TEXT &T);

// Field writes: width first, as everywhere in this runtime.
void WRITETEXT(LONGINT width, TEXT &T, const char *text, size_t n);
void WRITESTRING(LONGINT width, TEXT &T, const char *s, uint8_t len);
template <int N>
inline void WRITESTRING(LONGINT width, TEXT &T, const SHORTSTRING<N> &s) {
  WRITESTRING(width, T, s.CH, s.LEN);
}
void WRITECHAR(LONGINT width, TEXT &T, char c);
void WRITEINTEGER(LONGINT width, TEXT &T, LONGINT v);
void WRITEREAL(LONGINT kind, LONGINT decimals, LONGINT width, TEXT &T, REAL v);
void ENDWRITE(TEXT &T);
void ENDLINE(TEXT &T);

// An EXTENDED rounded to REAL; a value beyond REAL's range is the
// floating-point overflow fault (run-time error 205) right here.
REAL TOREAL(EXTENDED x);

// Ending the program.
[[noreturn]] void HALT(uint8_t code);
[[noreturn]] void RUNERROR(uint16_t number);
[[noreturn]] void RANGEERROR();
// Reached only from IOCHECK below; reports at the check site.
[[gnu::cold]] void IOCHECKERROR(void *frame);

// Ends the program with the pending code, if there is one. A macro, not an
// inline function, so that the call carries the line of the check in the
// calling code and addr2line names that line for the report's address.
#define IOCHECK() \
  (__builtin_expect(INOUTRES != 0, 0) ? IOCHECKERROR(__builtin_frame_address(0)) : (void)0)

// Heap memory for the records; never null: a refusal is run-time error 203.
void *GETMEM(size_t size);
template <class R>
[[gnu::always_inline]] inline void NEW(R *&p) {
  p = static_cast<R *>(GETMEM(sizeof(R)));
}

// The program's main body, called by the runtime's start-up.
void MAINPROGRAM();

// ---------------------------------------------------------------------
// Statements: the field operations of one statement, each followed by its
// check, then the statement's end and its check.
//   WRITE(T, fields...)    a write statement, ended by ENDWRITE
//   WRITELN(T, fields...)  a write-line statement, ended by ENDLINE
//   READLN(T, fields...)   a read-line statement, ended by SKIPLINE
// A string literal is a constant text, a char a character, an integer an
// integer; WIDTH(x, w) gives a field a minimum width and FIXED(v, w, d)
// writes a REAL with d decimals. READLN reads into a SHORTSTRING, a
// LONGINT, a range-checked SMALLINT, an EXTENDED or a REAL.

template <class V>
struct WIDTHFIELD {
  const V &VALUE;
  LONGINT WIDTH;
};
template <class V>
[[gnu::always_inline]] inline WIDTHFIELD<V> WIDTH(const V &v, LONGINT w) {
  return {v, w};
}
struct FIXEDFIELD {
  REAL VALUE;
  LONGINT WIDTH;
  LONGINT DECIMALS;
};
[[gnu::always_inline]] inline FIXEDFIELD FIXED(REAL v, LONGINT w, LONGINT d) {
  return {v, w, d};
}

namespace rtl_statement {
template <size_t N>
[[gnu::always_inline]] inline void PUT(TEXT &T, const char (&s)[N], LONGINT w = 0) {
  WRITETEXT(w, T, s, N - 1);
}
template <int N>
[[gnu::always_inline]] inline void PUT(TEXT &T, const SHORTSTRING<N> &s, LONGINT w = 0) {
  WRITESTRING(w, T, s);
}
// A character goes into the buffer here when nothing else is to be done,
// as stdio's putc does it; WRITECHAR does the rest.
[[gnu::always_inline]] inline void PUT(TEXT &T, char c, LONGINT w = 0) {
  if (w <= 1 && INOUTRES == 0 && T.MODE == MODEOUTPUT && T.BUFPOS < TEXTBUFSIZE)
    T.BUFFER[T.BUFPOS++] = c;
  else
    WRITECHAR(w, T, c);
}
[[gnu::always_inline]] inline void PUT(TEXT &T, SMALLINT v, LONGINT w = 0) {
  WRITEINTEGER(w, T, v);
}
[[gnu::always_inline]] inline void PUT(TEXT &T, LONGINT v, LONGINT w = 0) {
  WRITEINTEGER(w, T, v);
}
[[gnu::always_inline]] inline void PUT(TEXT &T, const FIXEDFIELD &f) {
  WRITEREAL(1, f.DECIMALS, f.WIDTH, T, f.VALUE);
}
template <class V>
[[gnu::always_inline]] inline void PUT(TEXT &T, const WIDTHFIELD<V> &f) {
  PUT(T, f.VALUE, f.WIDTH);
}
// The line end likewise, on a stream without a statement-end flush.
[[gnu::always_inline]] inline void ENDLN(TEXT &T) {
  if (INOUTRES == 0 && T.MODE == MODEOUTPUT && T.BUFPOS <= TEXTBUFSIZE - 2 &&
      T.FLUSHFUNC == nullptr) {
    T.BUFFER[T.BUFPOS] = T.LINEEND[0];
    T.BUFFER[T.BUFPOS + 1] = T.LINEEND[1];
    T.BUFPOS += 2;
  } else {
    ENDLINE(T);
  }
}
// A REAL is written only through FIXED, which says how.
void PUT(TEXT &T, REAL v) = delete;

template <int N>
[[gnu::always_inline]] inline void GET(TEXT &T, SHORTSTRING<N> &s) {
  READSTRING(T, s);
}
[[gnu::always_inline]] inline void GET(TEXT &T, LONGINT &v) { v = READINTEGER(T); }
[[gnu::always_inline]] inline void GET(TEXT &T, EXTENDED &v) { v = READREAL(T); }
// A REAL takes the value read, rounded.
[[gnu::always_inline]] inline void GET(TEXT &T, REAL &v) { v = TOREAL(READREAL(T)); }
// A SMALLINT takes an integer field that must fit it; the range check
// comes before the rest of the line is skipped.
[[gnu::always_inline]] inline void GET(TEXT &T, SMALLINT &v) {
  const LONGINT x = READINTEGER(T);
  if (x < -32768 || x > 32767) RANGEERROR();
  v = static_cast<SMALLINT>(x);
}
}  // namespace rtl_statement

// The statements are macros, not functions: each check then sits in the
// calling code on the statement's own line, which is the line that
// addr2line names for a report's address.
#define WRITE(T, ...)                                            \
  do {                                                           \
    TEXT &RTL_STREAM = (T);                                      \
    RTL_EACH(RTL_PUTFIELD, RTL_STREAM __VA_OPT__(, ) __VA_ARGS__) \
    ENDWRITE(RTL_STREAM);                                        \
    IOCHECK();                                                   \
  } while (0)
#define WRITELN(T, ...)                                          \
  do {                                                           \
    TEXT &RTL_STREAM = (T);                                      \
    RTL_EACH(RTL_PUTFIELD, RTL_STREAM __VA_OPT__(, ) __VA_ARGS__) \
    rtl_statement::ENDLN(RTL_STREAM);                            \
    IOCHECK();                                                   \
  } while (0)
#define READLN(T, ...)                                           \
  do {                                                           \
    TEXT &RTL_STREAM = (T);                                      \
    RTL_EACH(RTL_GETFIELD, RTL_STREAM __VA_OPT__(, ) __VA_ARGS__) \
    SKIPLINE(RTL_STREAM);                                        \
    IOCHECK();                                                   \
  } while (0)

#define RTL_PUTFIELD(T, FIELD) \
  rtl_statement::PUT(T, FIELD); \
  IOCHECK();
#define RTL_GETFIELD(T, FIELD) \
  rtl_statement::GET(T, FIELD); \
  IOCHECK();

// RTL_EACH(OP, T, a, b, ...) is OP(T, a) OP(T, b) ...: up to 64 fields.
#define RTL_EACH(OP, T, ...) __VA_OPT__(RTL_EXPAND(RTL_EACHSTEP(OP, T, __VA_ARGS__)))
#define RTL_EACHSTEP(OP, T, FIELD, ...) \
  OP(T, FIELD) __VA_OPT__(RTL_EACHAGAIN RTL_PARENS(OP, T, __VA_ARGS__))
#define RTL_EACHAGAIN() RTL_EACHSTEP
#define RTL_PARENS ()
#define RTL_EXPAND(...) RTL_EXPAND3(RTL_EXPAND3(RTL_EXPAND3(RTL_EXPAND3(__VA_ARGS__))))
#define RTL_EXPAND3(...) RTL_EXPAND2(RTL_EXPAND2(RTL_EXPAND2(RTL_EXPAND2(__VA_ARGS__))))
#define RTL_EXPAND2(...) RTL_EXPAND1(RTL_EXPAND1(RTL_EXPAND1(RTL_EXPAND1(__VA_ARGS__))))
#define RTL_EXPAND1(...) __VA_ARGS__
