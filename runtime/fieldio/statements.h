// The three statements of a program, each field followed by its check:
//   WRITE(T, fields...)    a write statement, ended by ENDWRITE
//   WRITELN(T, fields...)  a write-line statement, ended by ENDLINE
//   READLN(T, fields...)   a read-line statement, ended by SKIPLINE
// A write takes constant texts (string literals), SHORTSTRINGs, strings
// held elsewhere (std::string_view, std::string, C strings), chars,
// SMALLINTs and LONGINTs, each in its own width, and FIXED(v, width,
// decimals) for a REAL; a field of any other type does not compile, and the
// error names its type. A read takes a SHORTSTRING, a SMALLINT, a LONGINT
// or a REAL. Reading a number comes in three steps: the field's read and
// its check, then the range check of a SMALLINT (RANGEERROR) or the
// rounding to REAL (TOREAL), then the store.
//
// The statements are macros, and what may end the program is spelt out in
// them, so that each check, the range check and the rounding are the
// calling code's own, on the statement's line (checks.h).
#pragma once

#include <string_view>
#include <type_traits>

#include "fieldio/checks.h"
#include "fieldio/detail/fields/writefast.h"
#include "fieldio/rtl.h"

namespace fieldio {

struct FIXEDFIELD {
  REAL VALUE;
  LONGINT WIDTH;
  LONGINT DECIMALS;
};
// A REAL written with d decimals, right-aligned in w.
[[gnu::always_inline]] inline FIXEDFIELD FIXED(REAL v, LONGINT w, LONGINT d) { return {v, w, d}; }

namespace statement {

// Each field kind's write, by the field's type.
using fields::WRITING;
template <size_t N>
[[gnu::always_inline]] inline void PUT(WRITING &W, const char (&s)[N]) {
  fields::TEXTFIELD(W, s);
}
template <int N>
[[gnu::always_inline]] inline void PUT(WRITING &W, const SHORTSTRING<N> &s) {
  fields::STRINGFIELD(W, s);
}
[[gnu::always_inline]] inline void PUT(WRITING &W, char c) { fields::CHARFIELD(W, c); }
[[gnu::always_inline]] inline void PUT(WRITING &W, SMALLINT v) { fields::INTEGERFIELD(W, v); }
[[gnu::always_inline]] inline void PUT(WRITING &W, LONGINT v) { fields::INTEGERFIELD(W, v); }
[[gnu::always_inline]] inline void PUT(WRITING &W, const FIXEDFIELD &f) {
  fields::REALFIELD(W, f.VALUE, f.WIDTH, f.DECIMALS);
}
// Whether a field that no overload above takes can be written: a string
// held elsewhere can. The static_assert below names F through it.
template <class F>
constexpr bool WRITABLEFIELD = std::is_convertible_v<const F &, std::string_view>;
// A string held elsewhere: a std::string_view, a std::string, a C string
// (up to its code 0). Any other type is refused here, at the statement's
// line: a REAL among them, which is written only through FIXED, which says
// how, and every integer type but SMALLINT and LONGINT (char is a
// character).
template <class F>
[[gnu::always_inline]] inline void PUT(WRITING &W, const F &field) {
  if constexpr (WRITABLEFIELD<F>) {
    const std::string_view s = field;
    fields::CHARSFIELD(W, s.data(), s.size());
  } else {
    static_assert(WRITABLEFIELD<F>,
                  "WRITE and WRITELN take a string (a literal, a SHORTSTRING, a std::string_view "
                  "or std::string, a C string), a char, a SMALLINT, a LONGINT, or a REAL through "
                  "FIXED(value, width, decimals); the field's type is named beside this message");
  }
}

// A field's read; then `after` (the statement's own code) checks it and
// stores the value read. A string is read straight into its field.
struct NOVALUE {};
template <int N, class AFTER>
[[gnu::always_inline]] inline void GET(TEXT &T, SHORTSTRING<N> &s, AFTER after) {
  READSTRING(T, s);
  after(s, NOVALUE{});
}
template <class AFTER>
[[gnu::always_inline]] inline void GET(TEXT &T, SMALLINT &v, AFTER after) {
  after(v, READINTEGER(T));
}
template <class AFTER>
[[gnu::always_inline]] inline void GET(TEXT &T, LONGINT &v, AFTER after) {
  after(v, READINTEGER(T));
}
template <class AFTER>
[[gnu::always_inline]] inline void GET(TEXT &T, REAL &v, AFTER after) {
  after(v, READREAL(T));
}

template <class FIELD, class TYPE>
constexpr bool IS = std::is_same_v<std::remove_cvref_t<FIELD>, TYPE>;

}  // namespace statement

}  // namespace fieldio

// A statement: its stream as VIEW sees it (a write statement keeps the
// position in a WRITING), its fields, each followed by its check, then the
// statement's end (END) and the end's check.
#define RTL_STATEMENT(VIEW, T, FIELDOP, END, ...)            \
  do {                                                       \
    VIEW RTL_STREAM(T);                                      \
    RTL_EACH(FIELDOP, RTL_STREAM __VA_OPT__(, ) __VA_ARGS__) \
    END(RTL_STREAM);                                         \
    IOCHECK();                                               \
  } while (0)
#define WRITE(T, ...)                                                                         \
  RTL_STATEMENT(::fieldio::fields::WRITING, T, RTL_PUTFIELD, ::fieldio::fields::ENDWRITEFAST, \
                __VA_ARGS__)
#define WRITELN(T, ...)                                                                      \
  RTL_STATEMENT(::fieldio::fields::WRITING, T, RTL_PUTFIELD, ::fieldio::fields::ENDLINEFAST, \
                __VA_ARGS__)
#define READLN(T, ...) \
  RTL_STATEMENT(::fieldio::TEXT &, T, RTL_GETFIELD, ::fieldio::SKIPLINE, __VA_ARGS__)

#define RTL_PUTFIELD(T, FIELD)         \
  ::fieldio::statement::PUT(T, FIELD); \
  IOCHECK();
// The lambda is always inlined, so its code is the statement's: on the
// statement's line and in the caller's frame.
#define RTL_GETFIELD(T, FIELD)                                                       \
  ::fieldio::statement::GET(                                                         \
      T, FIELD, [](auto &RTL_FIELD, auto RTL_VALUE) __attribute__((always_inline)) { \
        IOCHECK();                                                                   \
        RTL_STORE(RTL_FIELD, RTL_VALUE)                                              \
      });
#define RTL_STORE(FIELD, VALUE)                                                         \
  if constexpr (::fieldio::statement::IS<decltype(FIELD), ::fieldio::SMALLINT>) {       \
    if (!::fieldio::FITS<::fieldio::SMALLINT>(VALUE)) RANGEERROR();                     \
    FIELD = static_cast<::fieldio::SMALLINT>(VALUE);                                    \
  } else if constexpr (::fieldio::statement::IS<decltype(FIELD), ::fieldio::LONGINT>) { \
    FIELD = VALUE;                                                                      \
  } else if constexpr (::fieldio::statement::IS<decltype(FIELD), ::fieldio::REAL>) {    \
    FIELD = TOREAL(VALUE);                                                              \
  }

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
