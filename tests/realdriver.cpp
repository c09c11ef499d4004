// Test program: reads one number token from standard input, converts it as
// a program does when it stores a GPA, and prints the REAL's bits in hex.
// Overflow on the way must end it with run-time error 205 instead.
#include <unistd.h>

#include <cstring>

#include "fieldio/checks.h"
#include "fieldio/detail/conversions/realtext.h"

using namespace fieldio;
using namespace fieldio::conversions;

void MAINPROGRAM() {
  char token[255];
  size_t len = 0;
  for (ssize_t got; len < sizeof token && (got = read(0, token + len, sizeof token - len)) > 0;)
    len += static_cast<size_t>(got);

  LONGINT pos = 0;
  const EXTENDED x = PARSEREAL(token, static_cast<uint8_t>(len), pos);
  const REAL v = TOREAL(x);

  uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  char out[32];
  size_t n = 0;
  if (pos != 0) {
    std::memcpy(out, "pos ", 4);
    n = 4;
    out[n++] = static_cast<char>('0' + pos / 100 % 10);
    out[n++] = static_cast<char>('0' + pos / 10 % 10);
    out[n++] = static_cast<char>('0' + pos % 10);
    out[n++] = ' ';
  }
  for (int shift = 60; shift >= 0; shift -= 4) out[n++] = "0123456789abcdef"[(bits >> shift) & 15];
  if (write(1, out, n) != static_cast<ssize_t>(n)) HALT(1);
}
