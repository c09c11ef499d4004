// Conversions of 80-bit extended values in software, each as its x87
// instruction does it with the exceptions masked: from integers (fild),
// from and to double (fld m64, fstp m64), to a 64-bit integer by truncation
// (fisttp), and the integer part toward zero (frndint under truncation)
// and the fraction part left beside it.
#pragma once

#include <bit>
#include <cstdint>

#include "fieldio/detail/extended/soft_arith.h"
#include "fieldio/detail/extended/soft_format.h"

namespace fieldio::softext {

// Exact: every 64-bit integer fits the significand.
constexpr BITS FROMINT64(int64_t i) {
  if (i == 0) return {0, 0};
  const uint64_t m = i < 0 ? 0 - static_cast<uint64_t>(i) : static_cast<uint64_t>(i);
  const int z = std::countl_zero(m);
  return {m << z, static_cast<uint16_t>(SIGNBIT(i < 0) | (BIAS + 63 - z))};
}

// Double's exponent bias against ours.
inline constexpr int32_t DOUBLESHIFT = BIAS - 1023;

// Exact. A subnormal double raises DE; a signalling NaN raises IE and is
// made quiet, its payload kept in the top bits.
constexpr RESULT FROMDOUBLE(double v) {
  const auto d = std::bit_cast<uint64_t>(v);
  const uint16_t sign = SIGNBIT((d >> 63) != 0);
  const auto e = static_cast<int32_t>(d >> 52 & 0x7FF);
  const uint64_t frac = d & ((uint64_t{1} << 52) - 1);
  if (e == 0x7FF) {
    if (frac == 0) return {{TOP, static_cast<uint16_t>(sign | MAXEXP)}, 0};
    const uint16_t flags = (frac >> 51) == 0 ? IE : 0;
    return {{TOP | QUIET | frac << 11, static_cast<uint16_t>(sign | MAXEXP)}, flags};
  }
  if (e == 0) {
    if (frac == 0) return {{0, sign}, 0};
    const int z = std::countl_zero(frac);
    return {{frac << z, static_cast<uint16_t>(sign | (DOUBLESHIFT + 12 - z))}, DE};
  }
  return {{TOP | frac << 11, static_cast<uint16_t>(sign | (e + DOUBLESHIFT))}, 0};
}

// A value stored to memory in another format, and the flags of the store.
template <typename T>
struct STORED {
  T VALUE;
  uint16_t FLAGS;
};

// One rounding to nearest, ties to even, straight to the double, also
// where that is subnormal (tininess after rounding, as in ROUND). No DE,
// not even for a denormal. Overflow gives the infinity with OE and PE. A
// NaN keeps the top 51 bits of its payload and is made quiet, a
// signalling one raising IE.
constexpr STORED<double> TODOUBLE(BITS a) {
  const uint64_t sign = static_cast<uint64_t>(SIGN(a)) << 63;
  constexpr uint64_t INF = uint64_t{0x7FF} << 52;
  constexpr uint64_t FRACTION = (uint64_t{1} << 52) - 1;
  auto stored = [sign](uint64_t bits, uint16_t flags) {
    return STORED<double>{std::bit_cast<double>(sign | bits), flags};
  };
  if (ISSPECIAL(a)) [[unlikely]] {
    if (ISNAN(a))
      return stored(INF | uint64_t{1} << 51 | (a.SIG >> 11 & FRACTION), ISSIGNALLING(a) ? IE : 0);
    if (ISINFINITE(a)) return stored(INF, 0);
    if (ISZERO(a)) return stored(0, 0);
  }
  const UNPACKED x = UNPACK(a);
  const int32_t e = x.EXP - DOUBLESHIFT;  // double's biased exponent
  bool inexact = false;
  if (e >= 1) [[likely]] {
    uint64_t m = SHIFTROUND(x.SIG, 0, 11, inexact);
    int32_t ex = e;
    if (m >> 53 != 0) {  // rounded up to the next power of two
      m >>= 1;
      ++ex;
    }
    if (ex >= 0x7FF) return stored(INF, OE | PE);
    return stored(static_cast<uint64_t>(ex) << 52 | (m & FRACTION), inexact ? PE : 0);
  }
  // Subnormal or zero; a carry out of the top fraction bit makes the
  // smallest normal, exponent field 1, as the bits fall.
  const bool tiny = !(e == 0 && x.SIG >> 11 == (uint64_t{1} << 53) - 1 && (x.SIG & 0x400) != 0);
  const uint64_t m = SHIFTROUND(x.SIG, 0, 12 - e, inexact);
  return stored(m, inexact ? (tiny ? UE | PE : PE) : 0);
}

// The integer indefinite: what an out-of-range conversion stores.
inline constexpr int64_t INTEGERINDEFINITE = INT64_MIN;

// Truncation toward zero to a 64-bit integer. NaNs, infinities and values
// outside the range give the integer indefinite and IE (and nothing
// else); a dropped fraction raises PE. No DE.
constexpr STORED<int64_t> TOINT64(BITS a) {
  if (ISNAN(a) || ISINFINITE(a)) return {INTEGERINDEFINITE, IE};
  if (ISZERO(a)) return {0, 0};
  const int32_t e = EXPONENT(a) - BIAS;  // a denormal lands below -1
  if (e < 0) return {0, PE};
  if (e >= 63) {
    if (e == 63 && a.SIG == TOP && SIGN(a)) return {INTEGERINDEFINITE, 0};  // -2^63 itself
    return {INTEGERINDEFINITE, IE};
  }
  const uint64_t m = a.SIG >> (63 - e);
  const uint16_t flags = a.SIG << 1 << e != 0 ? PE : 0;
  return {SIGN(a) ? static_cast<int64_t>(0 - m) : static_cast<int64_t>(m), flags};
}

// The integer part toward zero, as an extended value: zero keeps the sign
// of its operand. A signalling NaN raises IE, a denormal DE, a dropped
// fraction PE.
constexpr RESULT INT(BITS a) {
  if (ISSPECIAL(a)) [[unlikely]] {
    if (ISNAN(a)) return PROPAGATE(a, a);
    if (ISDENORMAL(a)) return {{0, static_cast<uint16_t>(a.SE & MINUS)}, DE | PE};
    return {a, 0};  // zero or infinity
  }
  const int32_t e = EXPONENT(a) - BIAS;
  if (e >= 63) return {a, 0};
  if (e < 0) return {{0, static_cast<uint16_t>(a.SE & MINUS)}, PE};
  const uint64_t kept = a.SIG >> (63 - e) << (63 - e);
  return {{kept, a.SE}, kept != a.SIG ? PE : uint16_t{0}};
}

// a - int(a), as the two instructions give it: the subtraction is exact,
// and so a whole number gives +0 and an infinity the indefinite.
constexpr RESULT FRAC(BITS a) {
  if (ISSPECIAL(a)) [[unlikely]] {
    const RESULT i = INT(a);
    const RESULT f = SUB(a, i.VALUE);
    return {f.VALUE, static_cast<uint16_t>(i.FLAGS | f.FLAGS)};
  }
  // A normal number: the bits below the units, renormalised.
  const int32_t e = EXPONENT(a) - BIAS;
  if (e < 0) return {a, PE};
  if (e >= 63) return {{0, 0}, 0};
  const uint64_t f = a.SIG & ((uint64_t{1} << (63 - e)) - 1);
  if (f == 0) return {{0, 0}, 0};
  const int z = std::countl_zero(f);
  return {{f << z, static_cast<uint16_t>(a.SE - z)}, PE};
}

}  // namespace fieldio::softext
