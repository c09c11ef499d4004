// Integer tokens to LONGINT.
#include "inttext.h"

namespace {

struct START {
  int I;  // 0-based index of the first digit
  bool NEGATIVE;
  uint32_t BASE;
};

// Blanks, sign, base prefix and leading zeros; a lone final "0" stays as
// the digit.
START INITVAL(const char *s, int len) {
  START st{0, false, 10};
  int &i = st.I;
  while (i < len && (s[i] == ' ' || s[i] == '\t')) ++i;
  if (i < len && (s[i] == '+' || s[i] == '-')) {
    st.NEGATIVE = s[i] == '-';
    ++i;
  }
  if (i < len) {
    switch (s[i]) {
      case '$':
      case 'x':
      case 'X':
        st.BASE = 16;
        ++i;
        break;
      case '%':
        st.BASE = 2;
        ++i;
        break;
      case '&':
        st.BASE = 8;
        ++i;
        break;
      case '0':
        if (i + 1 < len && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
          st.BASE = 16;
          i += 2;
        }
        break;
    }
  }
  while (i + 1 < len && s[i] == '0') ++i;
  return st;
}

uint32_t DIGITVALUE(uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return 99;
}

}  // namespace

LONGINT PARSEINTEGER(const char *s, uint8_t len, LONGINT &pos) {
  const START st = INITVAL(s, len);
  int i = st.I;
  if (i >= len) {
    pos = i + 1;
    return 0;
  }
  // The sign is applied after the digits, so a negative decimal may reach
  // one further; the other bases cover the whole 32 bits.
  uint64_t limit = st.BASE != 10 ? 4294967295u : st.NEGATIVE ? 2147483648u : 2147483647u;
  uint64_t acc = 0;
  for (; i < len; ++i) {
    const uint8_t c = static_cast<uint8_t>(s[i]);
    if (c == 0) break;
    const uint32_t d = DIGITVALUE(c);
    if (d >= st.BASE || acc * st.BASE + d > limit) {
      pos = i + 1;
      return 0;
    }
    acc = acc * st.BASE + d;
  }
  pos = 0;
  uint32_t u = static_cast<uint32_t>(acc);
  if (st.NEGATIVE) u = 0u - u;
  return static_cast<LONGINT>(u);
}
