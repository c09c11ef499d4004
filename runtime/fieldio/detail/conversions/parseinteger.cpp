// Integer tokens to LONGINT: INITVAL (blanks and sign, the base, the
// leading zeros), then the digits.
#include "fieldio/detail/conversions/inttext.h"
#include "fieldio/detail/conversions/numbercursor.h"

namespace fieldio::conversions {

namespace {

// A base prefix: "$", "x", "X" or "0x" for 16, "%" for 2, "&" for 8; with
// none the base is 10.
uint32_t TAKEBASE(CURSOR &c) {
  if (c.ENDED()) return 10;
  switch (c.S[c.I]) {
    case '$':
    case 'x':
    case 'X':
      ++c.I;
      return 16;
    case '%':
      ++c.I;
      return 2;
    case '&':
      ++c.I;
      return 8;
    case '0':
      if (c.I + 1 < c.LEN && (c.S[c.I + 1] == 'x' || c.S[c.I + 1] == 'X')) {
        c.I += 2;
        return 16;
      }
      return 10;
    default:
      return 10;
  }
}

// The zeros before the first other digit; a final "0" stays as the digit.
void SKIPLEADINGZEROS(CURSOR &c) {
  while (c.I + 1 < c.LEN && c.S[c.I] == '0') ++c.I;
}

// What comes before the digits.
struct START {
  bool NEGATIVE;
  uint32_t BASE;
};
START INITVAL(CURSOR &c) {
  const bool negative = TAKESIGN(c);
  const uint32_t base = TAKEBASE(c);
  SKIPLEADINGZEROS(c);
  return {negative, base};
}

uint32_t DIGITVALUE(uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return 99;
}

}  // namespace

LONGINT PARSEINTEGER(const char *s, uint8_t len, LONGINT &pos) {
  CURSOR c{s, len};
  const auto [negative, base] = INITVAL(c);
  if (c.ENDED()) {
    pos = c.POSITION();
    return 0;
  }
  // The sign is applied after the digits, so a negative decimal may reach
  // one further; the other bases cover the whole 32 bits.
  const uint64_t limit = base != 10 ? 4294967295u : negative ? 2147483648u : 2147483647u;
  uint64_t acc = 0;
  for (; !c.ENDED(); ++c.I) {
    const uint8_t ch = static_cast<uint8_t>(c.S[c.I]);
    if (ch == 0) break;
    const uint32_t d = DIGITVALUE(ch);
    if (d >= base || acc * base + d > limit) {
      pos = c.POSITION();
      return 0;
    }
    acc = acc * base + d;
  }
  pos = 0;
  uint32_t u = static_cast<uint32_t>(acc);
  if (negative) u = 0u - u;
  return static_cast<LONGINT>(u);
}

}  // namespace fieldio::conversions
