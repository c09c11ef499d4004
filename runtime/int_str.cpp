// LONGINT to decimal text.
#include <cstring>

#include "numtext.h"

void INT_STR(LONGINT v, SHORTSTRING<255> &s) {
  // Digits from the right end of a scratch area, then one copy; the
  // magnitude is unsigned so that the most negative value has one too.
  char digits[11];
  char *p = digits + sizeof digits;
  uint32_t u = static_cast<uint32_t>(v);
  if (v < 0) u = 0u - u;
  do {
    *--p = static_cast<char>('0' + u % 10);
    u /= 10;
  } while (u != 0);
  if (v < 0) *--p = '-';
  const size_t n = static_cast<size_t>(digits + sizeof digits - p);
  std::memcpy(s.CH, p, n);
  s.LEN = static_cast<uint8_t>(n);
}
