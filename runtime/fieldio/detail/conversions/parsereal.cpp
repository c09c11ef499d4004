// A number token to EXTENDED, in four steps: the sign; the mantissa, its
// digits accumulated and the fraction made by one division; the exponent;
// the scaling by a power of ten built by repeated multiplication.
#include <limits>

#include "fieldio/detail/conversions/numbercursor.h"
#include "fieldio/detail/conversions/realtables.h"
#include "fieldio/detail/conversions/realtext.h"

namespace fieldio::conversions {

namespace {

constexpr int32_t SCALESTEP = 4930;
using realtables::TEN;

// 10^n, as 1 multiplied by 10 n times. Under the program's settings the
// multiplication that leaves the range traps; where overflow is masked the
// power stays infinite, so the rest of the loop can be skipped.
EXTENDED POWER(int32_t n) {
  const int32_t exact = n < realtables::EXACTPOWERS ? n : realtables::EXACTPOWERS;
  EXTENDED h = realtables::POWERS[static_cast<size_t>(exact)];
  for (int32_t i = exact; i < n; ++i) {
    h = h * TEN;
    if (h > realtables::LARGEST) break;
  }
  return h;
}

// Digits, a point, digits: false when there is no digit at all. Each
// digit is r := r * 10 + digit; the fraction is made by one division by
// h = 10^(the digits after the point), built as the digits come (h * 10
// + 0 is h * 10).
bool PARSEMANTISSA(CURSOR &c, EXTENDED &r) {
  bool seen = false;
  while (c.DIGITFOLLOWS()) {
    r = DECIMALSTEP(r, c.TAKEDIGIT());
    seen = true;
  }
  if (c.FOLLOWS('.')) {
    ++c.I;
    // With no digit after the point, h is 1 and r / h is r.
    if (c.DIGITFOLLOWS()) {
      EXTENDED h = EXTENDED(1);
      while (c.DIGITFOLLOWS()) {
        r = DECIMALSTEP(r, c.TAKEDIGIT());
        h = DECIMALSTEP(h, 0);
      }
      r = r / h;
      seen = true;
    }
  }
  return seen;
}

// "E" or "e", a sign, digits: the exponent n, downwards for "-". No "E"
// is the exponent 0; an "E" without digits is false.
bool PARSEEXPONENT(CURSOR &c, int32_t &n, bool &down) {
  n = 0;
  down = false;
  if (!c.FOLLOWS('E') && !c.FOLLOWS('e')) return true;
  ++c.I;
  down = TAKEMINUS(c);
  if (!c.DIGITFOLLOWS()) return false;
  // An exponent too long for its counter stays at the largest count,
  // which overflows the scaling as any exponent above 9862 does.
  constexpr int32_t MAXEXP = std::numeric_limits<int32_t>::max();
  while (c.DIGITFOLLOWS()) {
    const int32_t g = c.TAKEDIGIT();
    n = n > (MAXEXP - g) / 10 ? MAXEXP : n * 10 + g;
  }
  return true;
}

// r times or divided by 10^n, in steps of 10^4930 so that the power stays
// within the range as long as it can.
EXTENDED SCALE(EXTENDED r, int32_t n, bool down) {
  if (n > SCALESTEP) {
    const EXTENDED h = POWER(SCALESTEP);
    r = down ? r / h : r * h;
    n -= SCALESTEP;
  }
  // 10^0 is 1: multiplying or dividing by it changes nothing.
  if (n != 0) {
    const EXTENDED h = POWER(n);
    r = down ? r / h : r * h;
    extended::AWAITFAULT(r);
  }
  return r;
}

}  // namespace

EXTENDED PARSEREAL(const char *s, uint8_t len, LONGINT &pos) {
  CURSOR c{s, len};
  const bool minus = TAKESIGN(c);
  EXTENDED r = EXTENDED(0);
  int32_t n;
  bool down;
  if (!PARSEMANTISSA(c, r) || !PARSEEXPONENT(c, n, down)) {
    pos = c.POSITION();
    return EXTENDED(0);
  }
  // The sign goes on before the scaling, so "-0" is negative zero. r is
  // finite, so r * -1 is -r and r * 1 is r.
  r = SCALE(minus ? -r : r, n, down);
  if (!c.ENDED()) {
    pos = c.POSITION();
    return EXTENDED(0);
  }
  pos = 0;
  return r;
}

}  // namespace fieldio::conversions
