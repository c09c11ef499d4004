// A number token to EXTENDED: digits accumulated, one division for the
// fraction, then a power of ten built by repeated multiplication.
#include <limits>

#include "realtext.h"
#include "realtrunc.h"

namespace {

constexpr int32_t SCALESTEP = 4930;

inline bool ISDIGIT(char c) { return c >= '0' && c <= '9'; }

// 10^n, as 1 multiplied by 10 n times. Under the program's settings the
// multiplication that leaves the range traps; where overflow is masked the
// power stays infinite, so the rest of the loop can be skipped.
EXTENDED POWER(int32_t n) {
  const int32_t exact = n < realtrunc::EXACTPOWERS ? n : realtrunc::EXACTPOWERS;
  EXTENDED h = realtrunc::POWER10(exact);
  for (int32_t i = exact; i < n; ++i) {
    h = h * 10;
    if (h > std::numeric_limits<EXTENDED>::max()) break;
  }
  return h;
}

}  // namespace

EXTENDED PARSEREAL(const char *s, uint8_t len, LONGINT &pos) {
  uint32_t i = 0;  // the next character, 0-based
  auto follows = [&](char c) { return i < len && s[i] == c; };
  auto digitfollows = [&] { return i < len && ISDIGIT(s[i]); };

  EXTENDED r = 0;
  EXTENDED sign = 1;
  bool seen = false;

  while (follows(' ') || follows('\t')) ++i;
  if (follows('+')) {
    ++i;
  } else if (follows('-')) {
    sign = -1;
    ++i;
  }
  while (digitfollows()) {
    r = r * 10;
    r = r + (s[i++] - '0');
    seen = true;
  }
  if (follows('.')) {
    ++i;
    if (digitfollows()) {
      EXTENDED h = 1;
      while (digitfollows()) {
        r = r * 10;
        r = r + (s[i++] - '0');
        h = h * 10;
      }
      r = r / h;
      seen = true;
    }
    // With no digit after the point, h is 1 and r / h is r.
  }
  if (!seen) {
    pos = static_cast<LONGINT>(i + 1);
    return 0;
  }

  int32_t n = 0;
  bool down = false;
  if (follows('E') || follows('e')) {
    ++i;
    if (follows('+')) {
      ++i;
    } else if (follows('-')) {
      down = true;
      ++i;
    }
    if (!digitfollows()) {
      pos = static_cast<LONGINT>(i + 1);
      return 0;
    }
    // An exponent too long for its counter stays at the largest count,
    // which overflows the scaling as any exponent above 9862 does.
    constexpr int32_t MAXEXP = std::numeric_limits<int32_t>::max();
    while (digitfollows()) {
      const int32_t g = s[i++] - '0';
      n = n > (MAXEXP - g) / 10 ? MAXEXP : n * 10 + g;
    }
  }

  r = r * sign;

  if (n > SCALESTEP) {
    const EXTENDED h = POWER(SCALESTEP);
    r = down ? r / h : r * h;
    n -= SCALESTEP;
  }
  // 10^0 is 1: multiplying or dividing by it changes nothing.
  if (n != 0) {
    const EXTENDED h = POWER(n);
    r = down ? r / h : r * h;
    // An overflow fault comes at the next waiting instruction: wait for it
    // here, where the frame is still this function's.
    __asm__ volatile("fwait" : : "f"(r));
  }

  if (i < len) {
    pos = static_cast<LONGINT>(i + 1);
    return 0;
  }
  pos = 0;
  return r;
}
