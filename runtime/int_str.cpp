// LONGINT to decimal text.
#include "numtext.h"

void INT_STR(LONGINT v, SHORTSTRING<255> &s) {
  // The magnitude is unsigned so that the most negative value has one too.
  uint32_t u = static_cast<uint32_t>(v);
  if (v < 0) u = 0u - u;
  // Count the digits, then write them from the last one back.
  int n = v < 0 ? 2 : 1;
  for (uint64_t p = 10; u >= p; p *= 10) ++n;
  s.LEN = static_cast<uint8_t>(n);
  if (v < 0) s.CH[0] = '-';
  do {
    s.CH[--n] = static_cast<char>('0' + u % 10);
    u /= 10;
  } while (u != 0);
}
