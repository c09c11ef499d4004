// What the integer and the real parser share: a cursor over the token and
// its start, blanks and tabs, then a sign.
#pragma once

#include "fieldio/rtl.h"

namespace fieldio::conversions {

// The text and the next character in it (0-based).
struct CURSOR {
  const char *S;
  uint32_t LEN;
  uint32_t I = 0;

  bool FOLLOWS(char c) const { return I < LEN && S[I] == c; }
  bool DIGITFOLLOWS() const { return I < LEN && S[I] >= '0' && S[I] <= '9'; }
  bool ENDED() const { return I >= LEN; }
  int TAKEDIGIT() { return S[I++] - '0'; }
  // The 1-based place at which the text stopped being acceptable.
  LONGINT POSITION() const { return static_cast<LONGINT>(I + 1); }
};

// An optional "+" or "-": whether it is minus. A number's sign, and its
// exponent's.
inline bool TAKEMINUS(CURSOR &c) {
  if (c.FOLLOWS('+')) {
    ++c.I;
  } else if (c.FOLLOWS('-')) {
    ++c.I;
    return true;
  }
  return false;
}

// Blanks and tabs, then the number's sign: whether it is minus.
inline bool TAKESIGN(CURSOR &c) {
  while (c.FOLLOWS(' ') || c.FOLLOWS('\t')) ++c.I;
  return TAKEMINUS(c);
}

}  // namespace fieldio::conversions
