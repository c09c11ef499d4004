// EXTENDED in software: the 80-bit extended format with the x87's results
// bit for bit, under the programs' settings (64-bit precision, rounding to
// nearest; invalid operation, division by zero and overflow unmasked).
// Where the x87 would fault, EXTENDEDFAULT is called with the run-time
// error number; underflow and inexact results just give their results.
// Everything is constexpr, so tables of constants are computed by the
// compiler with the same rounding; there, a fault is a compile error.
#pragma once

#include <compare>
#include <concepts>
#include <cstdint>
#include <type_traits>

#include "extended_soft_arith.h"
#include "extended_soft_convert.h"
#include "extended_soft_format.h"

// Ends the program with run-time error 207 (invalid operation), 200
// (division by zero) or 205 (overflow). The runtime defines it.
[[noreturn]] void EXTENDEDFAULT(uint16_t number);

class EXTENDED {
 public:
  constexpr EXTENDED() = default;  // +0
  template <std::integral T>
    requires(std::is_signed_v<T> || sizeof(T) < sizeof(int64_t))
  constexpr EXTENDED(T i) : V(softext::FROMINT64(static_cast<int64_t>(i))) {}
  constexpr EXTENDED(double d) : V(CHECK(softext::FROMDOUBLE(d))) {}
  // A long double literal would pass through double, or be some other
  // format altogether: constants come from their bits (FROMBITS).
  EXTENDED(long double) = delete;

  // The register image: sign and biased exponent, significand with its
  // integer bit. The encoding must be canonical (see the format header).
  static constexpr EXTENDED FROMBITS(uint16_t signexp, uint64_t significand) {
    return EXTENDED(softext::BITS{significand, signexp});
  }
  constexpr uint16_t SIGNEXP() const { return V.SE; }
  constexpr uint64_t SIGNIFICAND() const { return V.SIG; }
  constexpr softext::BITS RAW() const { return V; }

  friend constexpr EXTENDED operator+(EXTENDED a, EXTENDED b) { return EXTENDED(CHECK(softext::ADD(a.V, b.V))); }
  friend constexpr EXTENDED operator-(EXTENDED a, EXTENDED b) { return EXTENDED(CHECK(softext::SUB(a.V, b.V))); }
  friend constexpr EXTENDED operator*(EXTENDED a, EXTENDED b) { return EXTENDED(CHECK(softext::MUL(a.V, b.V))); }
  friend constexpr EXTENDED operator/(EXTENDED a, EXTENDED b) { return EXTENDED(CHECK(softext::DIV(a.V, b.V))); }
  friend constexpr EXTENDED operator-(EXTENDED a) { return EXTENDED(softext::NEG(a.V)); }

  // Unordered only against a NaN; a signalling NaN is an invalid operation.
  // The flags matter only then (DE is masked), so the rest is one compare.
  friend constexpr std::partial_ordering operator<=>(EXTENDED a, EXTENDED b) {
    if (softext::ISNAN(a.V) || softext::ISNAN(b.V)) [[unlikely]] {
      FAULTON(softext::COMPARE(a.V, b.V).FLAGS);
      return std::partial_ordering::unordered;
    }
    const softext::I128 ka = softext::ORDERKEY(a.V), kb = softext::ORDERKEY(b.V);
    return ka < kb ? std::partial_ordering::less
                   : ka > kb ? std::partial_ordering::greater : std::partial_ordering::equivalent;
  }
  friend constexpr bool operator==(EXTENDED a, EXTENDED b) { return (a <=> b) == 0; }

  friend constexpr EXTENDED ABS(EXTENDED a) { return EXTENDED(softext::ABS(a.V)); }
  // The integer part toward zero, and what is left beside it.
  friend constexpr EXTENDED INT(EXTENDED a) { return EXTENDED(CHECK(softext::INT(a.V))); }
  friend constexpr EXTENDED FRAC(EXTENDED a) { return EXTENDED(CHECK(softext::FRAC(a.V))); }
  // The integer part as a 64-bit integer; out of range is an invalid operation.
  friend constexpr int64_t TRUNC(EXTENDED a) {
    const softext::STORED<int64_t> s = softext::TOINT64(a.V);
    FAULTON(s.FLAGS);
    return s.VALUE;
  }
  // The one rounding to double; beyond its range is an overflow.
  friend constexpr double TOREAL(EXTENDED a) {
    const softext::STORED<double> s = softext::TODOUBLE(a.V);
    FAULTON(s.FLAGS);
    return s.VALUE;
  }

 private:
  constexpr explicit EXTENDED(softext::BITS v) : V(v) {}

  static constexpr void FAULTON(uint16_t flags) {
    if (flags & (softext::IE | softext::ZE | softext::OE)) [[unlikely]]
      EXTENDEDFAULT(flags & softext::IE ? 207 : flags & softext::ZE ? 200 : 205);
  }
  static constexpr softext::BITS CHECK(softext::RESULT r) {
    FAULTON(r.FLAGS);
    return r.VALUE;
  }

  softext::BITS V{0, 0};
};
