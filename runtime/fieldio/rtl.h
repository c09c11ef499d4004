// The text I/O runtime as a program sees it: the types, the streams and
// their operations, the check after each of them, and the ways a program
// ends. The statements that programs write are in statements.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string_view>

#include "fieldio/detail/cplusplus.h"
#include "fieldio/detail/extended/extended.h"
#include "fieldio/detail/memory/memory.h"

// Everything the runtime defines is in this namespace: a program brings in
// what this header and statements.h, checks.h and options.h declare at its
// level (using namespace fieldio;), which is the library's face; the nested
// namespaces are its inside.
namespace fieldio {

using SMALLINT = int16_t;
using LONGINT = int32_t;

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
// The longest name a stream can be bound to.
constexpr size_t NAMEMAX = 255;

struct TEXT;
using TEXTFUNC = void (*)(TEXT &);

// A zero-filled TEXT is a stream that was never assigned. A program
// declares its streams and hands them to the operations; the fields are
// the runtime's inside, which a program neither reads nor writes.
struct TEXT {
  intptr_t HANDLE;  // -1: none
  uint32_t MODE;
  uint32_t BUFPOS;  // reading: next character; writing: characters waiting
  uint32_t BUFEND;  // reading: valid characters
  TEXTFUNC OPENFUNC;
  TEXTFUNC TRANSFERFUNC;  // REFILL or WRITEOUT
  TEXTFUNC FLUSHFUNC;     // statement-end flush; null unless writing to a device
  TEXTFUNC CLOSEFUNC;
  char LINEEND[2];
  char NAME[NAMEMAX + 1];  // ends at a code 0
  char BUFFER[TEXTBUFSIZE];
};

// Result of the first failed stream operation since the last IOCHECK.
extern thread_local constinit uint16_t INOUTRES;

// The standard streams. A program talks to the console through INPUT and
// OUTPUT, and may write ERROUTPUT for its own messages. STDOUT and STDERR
// are the same two handles with buffers of their own, which only the
// runtime writes: the run-time error report goes through STDOUT, apart
// from what a program left in OUTPUT's buffer.
extern thread_local constinit TEXT INPUT;
extern thread_local constinit TEXT OUTPUT;
extern thread_local constinit TEXT ERROUTPUT;
extern thread_local constinit TEXT STDOUT;
extern thread_local constinit TEXT STDERR;

constexpr bool CTRLZMARKSEOF = true;

// What rtl.h's own code needs and a program does not: its inside.
namespace rtl {

// A fixed text, a string literal or a character array, ends at its first
// code 0 if it has one: its length among its n characters. In a literal
// the compiler finds the 0, and the length is a constant.
[[gnu::always_inline]] inline size_t TEXTLENGTH(const char *s, size_t n) {
  const void *zero = std::memchr(s, 0, n);
  return zero == nullptr ? n : static_cast<size_t>(static_cast<const char *>(zero) - s);
}

}  // namespace rtl

// Streams.
// Binds T to the len characters at name; an empty name is the console. A
// name that no file can have, one with a code 0 in it or one longer than
// NAMEMAX characters, is refused by the open, with INVALIDNAME: cut, it
// would name another file.
void ASSIGN(TEXT &T, const char *name, size_t len);
template <int N>
inline void ASSIGN(TEXT &T, const SHORTSTRING<N> &name) {
  ASSIGN(T, name.CH, name.LEN);
}
// A fixed name: a string literal, or a character array up to its first
// code 0.
template <size_t N>
inline void ASSIGN(TEXT &T, const char (&name)[N]) {
  ASSIGN(T, name, rtl::TEXTLENGTH(name, N));
}
// A name held elsewhere: a std::string_view, a std::string, a C string.
inline void ASSIGN(TEXT &T, std::string_view name) { ASSIGN(T, name.data(), name.size()); }
void RESET(TEXT &T);
void REWRITE(TEXT &T);
void CLOSE(TEXT &T);
void FLUSH(TEXT &T);
// The end-of-data test. <cstdio>'s EOF is a macro, which any standard
// header may bring in, and names that begin with E and a capital are
// <cerrno>'s: a name outside both can meet neither.
bool ATEOF(TEXT &T);

// Field reads.
void READSTRING(TEXT &T, char *dest, uint8_t &len, int capacity);
template <int N>
inline void READSTRING(TEXT &T, SHORTSTRING<N> &dest) {
  READSTRING(T, dest.CH, dest.LEN, N);
}
LONGINT READINTEGER(TEXT &T);
EXTENDED READREAL(TEXT &T);  // the caller rounds it to REAL (TOREAL)
void SKIPLINE(TEXT &T);

// Field writes, right-aligned in a minimum width; the real writer takes
// the real kind and the decimals before it. Each takes a field in any
// state of the stream; a statement writes the common case inline first
// (writefast.h). The text of WRITETEXT is a fixed one, of at most n
// characters: it ends at its first code 0.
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

// Ending the program. IOCHECK, RANGEERROR and RUNERROR, which report at
// the line that calls them, are in checks.h.
// HALT ends it normally: the exit code is the code's low 8 bits, except
// that a code that is 0 modulo 256 but not 0 exits 255, so that no
// failure ends as a success.
[[noreturn]] void HALT(int64_t code);

// Whether v fits the integer type I; a value that does not is RANGEERROR.
template <class I>
constexpr bool FITS(LONGINT v) {
  return v >= std::numeric_limits<I>::min() && v <= std::numeric_limits<I>::max();
}

// Heap memory for a record (memory.h).
template <class R>
[[gnu::always_inline]] inline void NEW(R *&p) {
  p = static_cast<R *>(memory::GETMEM(sizeof(R)));
}

}  // namespace fieldio

// A program defines its main body, void MAINPROGRAM(), at global scope,
// and the start-up calls it; no header declares it, so a program's own
// name is never taken.
