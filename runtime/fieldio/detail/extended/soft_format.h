// The 80-bit extended format in software: its bits, the x87 status flags,
// the choice among NaN operands, and the one rounding that every
// operation ends with (to nearest, ties to even, at 64 bits, with the x87's
// masked responses to overflow and underflow).
//
// Operands must be canonical: an exponent of 1 to 32766 has its integer bit
// set, an exponent of 0 has it clear, and infinities and NaNs have it set.
// Unnormals, pseudo-denormals, pseudo-infinities and pseudo-NaNs are never
// made by these operations and are not handled.
#pragma once

#include <bit>
#include <cstdint>

namespace fieldio::softext {

__extension__ typedef unsigned __int128 U128;
__extension__ typedef __int128 I128;

// Status word bits, as the x87 sets them with the exceptions masked.
inline constexpr uint16_t IE = 0x01;  // invalid operation
inline constexpr uint16_t DE = 0x02;  // denormal operand
inline constexpr uint16_t ZE = 0x04;  // division by zero
inline constexpr uint16_t OE = 0x08;  // overflow
inline constexpr uint16_t UE = 0x10;  // underflow
inline constexpr uint16_t PE = 0x20;  // inexact result

// The register image: the significand with its explicit integer bit, then
// the sign and the exponent biased by 16383.
struct BITS {
  uint64_t SIG;
  uint16_t SE;
  constexpr bool operator==(const BITS &) const = default;
};

struct RESULT {
  BITS VALUE;
  uint16_t FLAGS;
};

inline constexpr int32_t BIAS = 16383;
inline constexpr int32_t MAXEXP = 0x7FFF;
inline constexpr uint64_t TOP = uint64_t{1} << 63;    // the integer bit
inline constexpr uint64_t QUIET = uint64_t{1} << 62;  // NaNs: quiet when set
inline constexpr uint16_t MINUS = 0x8000;

// What a masked invalid operation delivers.
inline constexpr BITS INDEFINITE{TOP | QUIET, MINUS | MAXEXP};

constexpr bool SIGN(BITS a) { return (a.SE & MINUS) != 0; }
constexpr int32_t EXPONENT(BITS a) { return a.SE & MAXEXP; }
constexpr bool ISNAN(BITS a) { return EXPONENT(a) == MAXEXP && a.SIG != TOP; }
constexpr bool ISSIGNALLING(BITS a) { return ISNAN(a) && (a.SIG & QUIET) == 0; }
constexpr bool ISINFINITE(BITS a) { return EXPONENT(a) == MAXEXP && a.SIG == TOP; }
constexpr bool ISZERO(BITS a) { return EXPONENT(a) == 0 && a.SIG == 0; }
constexpr bool ISDENORMAL(BITS a) { return EXPONENT(a) == 0 && a.SIG != 0; }

// Anything but a normal number: zero, denormal, infinity or NaN.
constexpr bool ISSPECIAL(BITS a) {
  return static_cast<uint32_t>(EXPONENT(a) - 1) >= static_cast<uint32_t>(MAXEXP - 1);
}

constexpr uint16_t SIGNBIT(bool neg) { return neg ? MINUS : 0; }

// A finite nonzero value as SIG * 2^(EXP - BIAS - 63) with the integer bit
// of SIG set; a denormal's exponent goes below 1 to get there.
struct UNPACKED {
  int32_t EXP;
  uint64_t SIG;
};

constexpr UNPACKED UNPACK(BITS a) {
  const int32_t e = EXPONENT(a);
  if (e != 0) [[likely]]
    return {e, a.SIG};
  const int z = std::countl_zero(a.SIG);
  return {1 - z, a.SIG << z};
}

// One NaN operand or two. A signalling NaN raises IE and is delivered
// quiet. Of two, a quiet one wins over a signalling one; otherwise the
// larger significand, and of equal ones the positive.
constexpr RESULT PROPAGATE(BITS a, BITS b) {
  const uint16_t flags = ISSIGNALLING(a) || ISSIGNALLING(b) ? IE : 0;
  BITS r;
  if (!ISNAN(b)) {
    r = a;
  } else if (!ISNAN(a)) {
    r = b;
  } else if (ISSIGNALLING(a) != ISSIGNALLING(b)) {
    r = ISSIGNALLING(a) ? b : a;
  } else if (a.SIG != b.SIG) {
    r = a.SIG > b.SIG ? a : b;
  } else {
    r = SIGN(a) ? b : a;
  }
  r.SIG |= QUIET;
  return {r, flags};
}

// The value SIG + REST / 2^64, SIG not 0, shifted right by drop >= 1 bits
// and rounded to nearest, ties to even. inexact tells whether anything was
// dropped.
constexpr uint64_t SHIFTROUND(uint64_t sig, uint64_t rest, int32_t drop, bool &inexact) {
  if (drop > 64) {  // less than half of the last place kept
    inexact = true;
    return 0;
  }
  const uint64_t kept = drop == 64 ? 0 : sig >> drop;
  const uint64_t fraction = drop == 64 ? sig : sig << (64 - drop);
  inexact = fraction != 0 || rest != 0;
  if (fraction > TOP || (fraction == TOP && (rest != 0 || (kept & 1) != 0))) return kept + 1;
  return kept;
}

// ROUND below the normal range, e < 1: the result is made denormal with
// one rounding. It is tiny, and so raises UE when inexact, unless rounding
// it to 64 bits with an unbounded exponent would have reached the smallest
// normal (tininess after rounding).
[[gnu::noinline]] constexpr RESULT ROUNDTINY(uint16_t sign, int32_t e, uint64_t sig, uint64_t rest,
                                             uint16_t flags) {
  const bool tiny = !(e == 0 && sig == ~uint64_t{0} && rest >= TOP);
  bool inexact = false;
  const uint64_t kept = SHIFTROUND(sig, rest, 1 - e, inexact);
  if (inexact) flags |= tiny ? UE | PE : PE;
  // A carry into the integer bit makes the smallest normal, exponent 1.
  return {{kept, static_cast<uint16_t>(sign | (kept >> 63))}, flags};
}

// The result SIG * 2^(e - BIAS - 63) + REST * 2^(e - BIAS - 127), its
// integer bit set, e unbounded, rounded and packed. Overflow gives the
// infinity with OE and PE; below the normal range, see ROUNDTINY.
constexpr RESULT ROUND(bool neg, int32_t e, uint64_t sig, uint64_t rest, uint16_t flags) {
  const uint16_t sign = SIGNBIT(neg);
  if (e >= 1) [[likely]] {
    // Written to compile without branches: which way a result rounds is
    // as good as random.
    const uint64_t up =
        static_cast<uint64_t>(rest > TOP) | (static_cast<uint64_t>(rest == TOP) & sig);
    flags |= rest != 0 ? PE : 0;
    sig += up;
    if (sig == 0) [[unlikely]] {  // carried out of the top: the next power of two
      sig = TOP;
      ++e;
    }
    if (e >= MAXEXP) [[unlikely]]
      return {{TOP, static_cast<uint16_t>(sign | MAXEXP)}, static_cast<uint16_t>(flags | OE | PE)};
    return {{sig, static_cast<uint16_t>(sign | e)}, flags};
  }
  return ROUNDTINY(sign, e, sig, rest, flags);
}

}  // namespace fieldio::softext
