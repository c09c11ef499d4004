// A REAL as fixed-point or scientific text, in three steps: the digits,
// made by a fixed sequence of EXTENDED operations (changing any of them
// changes some texts); the layout, fixed or scientific; the padding to the
// width.
#include <cstring>

#include "fieldio/detail/conversions/realtables.h"
#include "fieldio/detail/conversions/realtext.h"

namespace fieldio::conversions {

namespace {

using realtables::HALFSTEP;
using realtables::T1;
using realtables::T2;
using realtables::T5;
using realtables::TEN;

constexpr int DIGITBUDGET = 16;
constexpr int SCIENTIFICLIMIT = 35;
constexpr int EXPONENTDIGITS = 3;

// The digits as they are produced: B[1] the sign's place, B[2] a "0" that
// takes a carry out of the first digit, digits from B[3] on, B[K] the last.
// Once made: the N significant digits from FIRST on, and E, the decimal
// exponent of the first of them.
struct DIGITS {
  char B[32];
  int K;
  const char *FIRST;
  int N;
  int E;
};

// Adds one at position j, carrying leftwards; the placeholder absorbs it.
void ROUNDSTR(DIGITS &d, int j) {
  while (j >= 2 && ++d.B[j] > '9') {
    d.B[j] = '0';
    --j;
  }
}

void APPEND(DIGITS &d, int64_t g) {
  d.B[++d.K] = static_cast<char>('0' + g);
  if (d.B[d.K] > '9') {  // a digit of ten
    d.B[d.K] -= 10;
    ROUNDSTR(d, d.K - 1);
  }
}

// The integer digits of x > T1, at most p of them, most significant first;
// the decimal exponent of the first goes to e. Returns the budget left, or
// -1 when the digits ran out before the units.
int GETINTPART(DIGITS &d, EXTENDED x, int p, int &e) {
  // Only the most significant quotients are ever used: the budget and
  // the rounding digit below it.
  constexpr int RING = DIGITBUDGET + 2;
  EXTENDED q[RING];
  int n = 0;
  for (EXTENDED c = x; c > T1; c = c / TEN) q[n++ % RING] = c;
  e = n - 1;

  EXTENDED t = EXTENDED(0);
  int i = n - 1;
  for (;;) {
    const EXTENDED qi = q[i % RING];
    APPEND(d, TRUNC(qi - t));
    --p;
    t = INT(qi) * TEN;
    if (i == 0 || p == 0) break;
    --i;
  }
  if (p == 0 && i > 0) {
    const EXTENDED g = EXTENDED(TRUNC(q[(i - 1) % RING] - t));
    if (g > T5) ROUNDSTR(d, d.K);
    p = -1;
  }
  return p;
}

// The fraction x < 1 rounded to p digits: the half step added, a carry
// into the digits made so far, then the p digits.
void FRACTIONDIGITS(DIGITS &d, EXTENDED x, int p) {
  const EXTENDED c = HALFSTEP[p];  // 0.5 / 10^p
  if (x >= c) x = x + c;
  if (INT(x) == EXTENDED(1)) {
    ROUNDSTR(d, d.K);
    x = FRAC(x);
  }
  for (int j = 0; j < p; ++j) {
    x = FRAC(x) * TEN;
    APPEND(d, TRUNC(x));
  }
}

// The significant digits of x >= 0 for f decimals, and their exponent.
void MAKEDIGITS(EXTENDED x, int f, DIGITS &d) {
  int p = DIGITBUDGET;
  d.B[1] = ' ';
  d.B[2] = '0';
  d.K = 2;
  int e = 0;
  if (x > T1) {
    p = GETINTPART(d, x, p, e);
    x = FRAC(x);
  }
  if (p > f) p = f;
  // Without integer digits the zeros after the point come off the budget.
  if (d.K == 2 && x != EXTENDED(0)) {
    while (x < T2) {
      x = x * TEN;
      --e;
      --p;
    }
    --e;
  }
  if (p >= 0) FRACTIONDIGITS(d, x, p);
  // Without the placeholder, unless it took a carry.
  d.FIRST = d.B + 3;
  d.N = d.K - 2;
  if (d.B[2] != '0') {
    --d.FIRST;
    ++d.N;
    ++e;
  }
  d.E = e;
}

// The text before the width is applied: at most a sign, 36 integer digits,
// a point and 16 decimals.
struct TEXTOUT {
  char C[64];
  int N = 0;
  void PUT(char c) { C[N++] = c; }
  void PUTTEXT(const char *t) {
    while (*t) PUT(*t++);
  }
};

// "Nan", "+Inf" or "-Inf" when the exponent field is all ones.
bool NOTFINITE(uint64_t bits, TEXTOUT &o) {
  if (((bits >> 52) & 0x7FF) != 0x7FF) return false;
  if ((bits & ((uint64_t{1} << 52) - 1)) != 0) o.PUTTEXT("Nan");
  else o.PUTTEXT(bits >> 63 ? "-Inf" : "+Inf");
  return true;
}

// d.d...dE+xxx, a blank in front of a value that is not negative.
void SCIENTIFIC(const DIGITS &d, bool neg, TEXTOUT &o) {
  o.PUT(neg ? '-' : ' ');
  o.PUT(d.FIRST[0]);
  o.PUT('.');
  for (int j = 1; j < d.N; ++j) o.PUT(d.FIRST[j]);
  o.PUT('E');
  o.PUT(d.E < 0 ? '-' : '+');
  char ex[12];
  int m = 0;
  for (int r = d.E < 0 ? -d.E : d.E; r != 0 || m < EXPONENTDIGITS; r /= 10)
    ex[m++] = static_cast<char>('0' + r % 10);
  while (m > 0) o.PUT(ex[--m]);
}

// The integer digits, then f decimals: zeros in front of the digits when
// the first stands after the point, zeros behind them when they run out.
void FIXEDPOINT(const DIGITS &d, bool neg, int f, TEXTOUT &o) {
  if (neg) o.PUT('-');
  // The digit at place j, counting the first integer digit as 0.
  const int lead = d.E < 0 ? -d.E : 0;
  const int intdigits = d.E < 0 ? 1 : d.E + 1;
  auto at = [&](int j) { return j >= lead && j - lead < d.N ? d.FIRST[j - lead] : '0'; };
  for (int j = 0; j < intdigits; ++j) o.PUT(at(j));
  if (f > 0) {
    o.PUT('.');
    for (int j = intdigits; j < intdigits + f; ++j) o.PUT(at(j));
  }
}

// Blanks in front up to the width; a text never grows past 255.
void PADDED(const TEXTOUT &o, LONGINT width, SHORTSTRING<255> &s) {
  const int w = width > 255 ? 255 : width;
  const int pad = o.N < w ? w - o.N : 0;
  std::memset(s.CH, ' ', static_cast<size_t>(pad));
  std::memcpy(s.CH + pad, o.C, static_cast<size_t>(o.N));
  s.LEN = static_cast<uint8_t>(pad + o.N);
}

}  // namespace

void STR_REAL(REAL v, LONGINT width, LONGINT decimals, SHORTSTRING<255> &s) {
  TEXTOUT o;
  const uint64_t bits = REALBITS(v);
  if (!NOTFINITE(bits, o)) {
    // The sign bit, so that -0 counts as negative.
    const bool neg = (bits >> 63) != 0;
    // Writing without a fixed number of decimals is not offered; a
    // negative count is taken as none.
    const int f = decimals < 0 ? 0 : decimals > DIGITBUDGET ? DIGITBUDGET : decimals;
    const EXTENDED x = EXTENDED(v);
    DIGITS d;
    MAKEDIGITS(neg ? -x : x, f, d);
    if (d.E > SCIENTIFICLIMIT) SCIENTIFIC(d, neg, o);
    else FIXEDPOINT(d, neg, f, o);
  }
  PADDED(o, width, s);
}

}  // namespace fieldio::conversions
