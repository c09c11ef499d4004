// Addition, subtraction, multiplication, division and comparison of 80-bit
// extended values in software, each as the x87 does it under 64-bit
// precision and rounding to nearest with the exceptions masked: the same
// result bits and the same status flags.
//
// The order of the x87's checks shows in the flags: a NaN operand decides
// alone (no DE beside it); then an invalid pairing of zeros and infinities;
// then, in a division, a zero divisor (ZE, and no DE even for a denormal
// dividend); only then does a denormal operand raise DE.
#pragma once

#include <cstdint>
#include <type_traits>

#include "fieldio/detail/extended/soft_format.h"
#include "fieldio/detail/processor/cpu.h"

namespace fieldio::softext {

// (hi:lo) / d with hi < d and the top bit of d set; the remainder to r.
constexpr uint64_t DIVIDEWORDS(uint64_t hi, uint64_t lo, uint64_t d, uint64_t &r) {
#if RTL_HAS_WIDEDIVIDE && !defined(RTL_EXTENDED_PORTABLE)
  if (!std::is_constant_evaluated()) return processor::WIDEDIVIDE(hi, lo, d, r);
#endif
  // Two steps of schoolbook division in 32-bit digits; each estimate from
  // the divisor's top digit is at most two too large.
  constexpr uint64_t B = uint64_t{1} << 32;
  const uint64_t d1 = d >> 32, d0 = d & (B - 1);
  const uint64_t l1 = lo >> 32, l0 = lo & (B - 1);

  uint64_t q1 = hi / d1, rhat = hi - q1 * d1;
  while (q1 >= B || q1 * d0 > (rhat << 32 | l1)) {
    --q1;
    rhat += d1;
    if (rhat >= B) break;
  }
  const uint64_t mid = (hi << 32 | l1) - q1 * d;

  uint64_t q0 = mid / d1;
  rhat = mid - q0 * d1;
  while (q0 >= B || q0 * d0 > (rhat << 32 | l0)) {
    --q0;
    rhat += d1;
    if (rhat >= B) break;
  }
  r = (mid << 32 | l0) - q0 * d;
  return q1 << 32 | q0;
}

// |x| + |y| or |x| - |y| for |x| >= |y|, both nonzero and as UNPACKED
// (exponents may lie below 1), with the sign neg.
constexpr RESULT ADDMAGNITUDES(bool neg, UNPACKED x, UNPACKED y, bool subtract, uint16_t flags) {
  // y in units of x's last place: whole units in hi, the fraction in lo,
  // whatever falls below lo's last bit kept as one sticky bit there.
  const int32_t d = x.EXP - y.EXP;
  uint64_t hi = 0, lo = 1;
  if (d < 64) {
    hi = y.SIG >> d;
    lo = y.SIG << (63 - d) << 1;
  } else if (d < 128) {
    lo = y.SIG >> (d - 64) | static_cast<uint64_t>((y.SIG << 1 << (127 - d)) != 0);
  }
  int32_t e = x.EXP;
  uint64_t sig;
  if (!subtract) {
    sig = x.SIG + hi;
    if (sig < x.SIG) {  // carried out of the top: one place to the right
      lo = lo >> 1 | (lo & 1) | sig << 63;
      sig = sig >> 1 | TOP;
      ++e;
    }
  } else {
    sig = x.SIG - hi - (lo != 0);
    lo = 0 - lo;
    if (sig < TOP) {  // cancellation; with more than one bit only when exact
      if (sig == 0) {
        if (lo == 0) return {{0, 0}, flags};  // x - x is +0 when rounding to nearest
        sig = lo;
        lo = 0;
        e -= 64;
      }
      const int z = std::countl_zero(sig);
      if (z != 0) {
        sig = sig << z | lo >> (64 - z);
        lo <<= z;
        e -= z;
      }
    }
  }
  return ROUND(neg, e, sig, lo, flags);
}

// What is not two normal numbers: NaNs, infinities, zeros, denormals.
[[gnu::noinline]] constexpr RESULT ADDSPECIAL(BITS a, BITS b) {
  if (ISNAN(a) || ISNAN(b)) return PROPAGATE(a, b);
  if (ISINFINITE(a) && ISINFINITE(b) && SIGN(a) != SIGN(b)) return {INDEFINITE, IE};
  const uint16_t flags = ISDENORMAL(a) || ISDENORMAL(b) ? DE : 0;
  if (ISINFINITE(a)) return {a, flags};
  if (ISINFINITE(b)) return {b, flags};
  if (ISZERO(a) && ISZERO(b)) return {{0, SIGNBIT(SIGN(a) && SIGN(b))}, flags};
  if (ISZERO(a)) return {b, flags};
  if (ISZERO(b)) return {a, flags};
  UNPACKED x = UNPACK(a), y = UNPACK(b);
  bool neg = SIGN(a);
  if (x.EXP < y.EXP || (x.EXP == y.EXP && x.SIG < y.SIG)) {
    const UNPACKED t = x;
    x = y;
    y = t;
    neg = SIGN(b);
  }
  return ADDMAGNITUDES(neg, x, y, SIGN(a) != SIGN(b), flags);
}

// a + b, b's sign flipped first when flip is set (but not a NaN's).
constexpr RESULT ADDSIGNED(BITS a, BITS b, bool flip) {
  if (ISSPECIAL(a) || ISSPECIAL(b)) [[unlikely]] {
    if (!ISNAN(a) && !ISNAN(b)) b.SE ^= SIGNBIT(flip);
    return ADDSPECIAL(a, b);
  }
  const bool na = SIGN(a), nb = SIGN(b) != flip;
  const bool swap =
      (a.SE & MAXEXP) < (b.SE & MAXEXP) || ((a.SE & MAXEXP) == (b.SE & MAXEXP) && a.SIG < b.SIG);
  const BITS x = swap ? b : a, y = swap ? a : b;
  return ADDMAGNITUDES(swap ? nb : na, {EXPONENT(x), x.SIG}, {EXPONENT(y), y.SIG}, na != nb, 0);
}

constexpr RESULT ADD(BITS a, BITS b) { return ADDSIGNED(a, b, false); }
constexpr RESULT SUB(BITS a, BITS b) { return ADDSIGNED(a, b, true); }

constexpr RESULT PRODUCT(bool neg, UNPACKED x, UNPACKED y, uint16_t flags) {
  const U128 p = static_cast<U128>(x.SIG) * y.SIG;
  uint64_t hi = static_cast<uint64_t>(p >> 64), lo = static_cast<uint64_t>(p);
  // The product of two significands in [2^63, 2^64) has its top bit at
  // 127 or 126; either is as likely, so no branch.
  const uint64_t low = 1 - (hi >> 63);
  hi = hi << low | (lo >> 63 & low);
  lo <<= low;
  return ROUND(neg, x.EXP + y.EXP - BIAS + 1 - static_cast<int32_t>(low), hi, lo, flags);
}

[[gnu::noinline]] constexpr RESULT MULSPECIAL(BITS a, BITS b) {
  const bool neg = SIGN(a) != SIGN(b);
  if (ISNAN(a) || ISNAN(b)) return PROPAGATE(a, b);
  if ((ISINFINITE(a) && ISZERO(b)) || (ISZERO(a) && ISINFINITE(b))) return {INDEFINITE, IE};
  const uint16_t flags = ISDENORMAL(a) || ISDENORMAL(b) ? DE : 0;
  if (ISINFINITE(a) || ISINFINITE(b))
    return {{TOP, static_cast<uint16_t>(SIGNBIT(neg) | MAXEXP)}, flags};
  if (ISZERO(a) || ISZERO(b)) return {{0, SIGNBIT(neg)}, flags};
  return PRODUCT(neg, UNPACK(a), UNPACK(b), flags);
}

constexpr RESULT MUL(BITS a, BITS b) {
  if (ISSPECIAL(a) || ISSPECIAL(b)) [[unlikely]]
    return MULSPECIAL(a, b);
  return PRODUCT(SIGN(a) != SIGN(b), {EXPONENT(a), a.SIG}, {EXPONENT(b), b.SIG}, 0);
}

constexpr RESULT QUOTIENT(bool neg, UNPACKED x, UNPACKED y, uint16_t flags) {
  // The dividend placed so that the quotient has exactly 64 bits; the
  // remainder against half the divisor decides the rounding. It is never
  // exactly half: 2A * 2^k = (2q + 1) B has no solution with q of 64 bits.
  int32_t e = x.EXP - y.EXP + BIAS;
  uint64_t hi = x.SIG, lo = 0;
  if (x.SIG >= y.SIG) {
    hi = x.SIG >> 1;
    lo = x.SIG << 63;
  } else {
    --e;
  }
  uint64_t r = 0;
  const uint64_t q = DIVIDEWORDS(hi, lo, y.SIG, r);
  const uint64_t rest = r == 0 ? 0 : r > y.SIG - r ? TOP | 1 : 1;
  return ROUND(neg, e, q, rest, flags);
}

[[gnu::noinline]] constexpr RESULT DIVSPECIAL(BITS a, BITS b) {
  const bool neg = SIGN(a) != SIGN(b);
  if (ISNAN(a) || ISNAN(b)) return PROPAGATE(a, b);
  if ((ISZERO(a) && ISZERO(b)) || (ISINFINITE(a) && ISINFINITE(b))) return {INDEFINITE, IE};
  const uint16_t inf = SIGNBIT(neg) | MAXEXP;
  if (ISZERO(b) && !ISINFINITE(a)) return {{TOP, inf}, ZE};
  const uint16_t flags = ISDENORMAL(a) || ISDENORMAL(b) ? DE : 0;
  if (ISINFINITE(a)) return {{TOP, inf}, flags};
  if (ISINFINITE(b) || ISZERO(a)) return {{0, SIGNBIT(neg)}, flags};
  return QUOTIENT(neg, UNPACK(a), UNPACK(b), flags);
}

constexpr RESULT DIV(BITS a, BITS b) {
  if (ISSPECIAL(a) || ISSPECIAL(b)) [[unlikely]]
    return DIVSPECIAL(a, b);
  return QUOTIENT(SIGN(a) != SIGN(b), {EXPONENT(a), a.SIG}, {EXPONENT(b), b.SIG}, 0);
}

constexpr BITS NEG(BITS a) { return {a.SIG, static_cast<uint16_t>(a.SE ^ MINUS)}; }
constexpr BITS ABS(BITS a) { return {a.SIG, static_cast<uint16_t>(a.SE & MAXEXP)}; }

enum class ORDER : uint8_t { LESS, EQUAL, GREATER, UNORDERED };

struct COMPARISON {
  ORDER RELATION;
  uint16_t FLAGS;
};

// Any value but a NaN as a signed integer in the same order: canonical
// encodings order by (exponent, significand), and both zeros map to 0.
constexpr I128 ORDERKEY(BITS a) {
  const auto magnitude = static_cast<I128>(static_cast<U128>(EXPONENT(a)) << 64 | a.SIG);
  return SIGN(a) ? -magnitude : magnitude;
}

// As fucomi: unordered when either is a NaN, IE only for a signalling one;
// DE for a denormal operand otherwise; the zeros are equal.
constexpr COMPARISON COMPARE(BITS a, BITS b) {
  if (ISNAN(a) || ISNAN(b)) [[unlikely]]
    return {ORDER::UNORDERED, ISSIGNALLING(a) || ISSIGNALLING(b) ? IE : uint16_t{0}};
  const uint16_t flags = ISDENORMAL(a) || ISDENORMAL(b) ? DE : 0;
  const I128 ka = ORDERKEY(a), kb = ORDERKEY(b);
  return {ka < kb ? ORDER::LESS : ka > kb ? ORDER::GREATER : ORDER::EQUAL, flags};
}

}  // namespace fieldio::softext
