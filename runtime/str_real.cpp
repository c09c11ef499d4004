// A REAL as fixed-point or scientific text. The digits come from a fixed
// sequence of EXTENDED operations; changing any step changes some texts.
#include <cstring>

#include "realtext.h"
#include "realtrunc.h"

namespace {

constexpr int DIGITBUDGET = 16;
constexpr int SCIENTIFICLIMIT = 35;
constexpr int EXPONENTDIGITS = 3;

// Each is the decimal written out, rounded once by the compiler.
constexpr EXTENDED T1 = 0.999999999999999L;   // 1 - 10^-15
constexpr EXTENDED T2 = 0.099999999999999L;   // 0.1 - 10^-15
constexpr EXTENDED T5 = 4.999999999999999L;   // 5 - 10^-15

// The digits as they are produced: B[1] the sign's place, B[2] a "0" that
// takes a carry out of the first digit, digits from B[3] on, B[K] the last.
struct DIGITS {
  char B[32];
  int K;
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
  for (EXTENDED c = x; c > T1; c = c / 10) q[n++ % RING] = c;
  e = n - 1;

  EXTENDED t = 0;
  int i = n - 1;
  for (;;) {
    const EXTENDED qi = q[i % RING];
    APPEND(d, realtrunc::TRUNC(qi - t));
    --p;
    t = realtrunc::INT(qi) * 10;
    if (i == 0 || p == 0) break;
    --i;
  }
  if (p == 0 && i > 0) {
    const EXTENDED g = static_cast<EXTENDED>(realtrunc::TRUNC(q[(i - 1) % RING] - t));
    if (g > T5) ROUNDSTR(d, d.K);
    p = -1;
  }
  return p;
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

}  // namespace

void STR_REAL(REAL v, LONGINT width, LONGINT decimals, SHORTSTRING<255> &s) {
  TEXTOUT o;
  uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  const bool neg = (bits >> 63) != 0;

  if (((bits >> 52) & 0x7FF) == 0x7FF) {
    if ((bits & ((uint64_t{1} << 52) - 1)) != 0)
      o.PUTTEXT("Nan");
    else
      o.PUTTEXT(neg ? "-Inf" : "+Inf");
  } else {
    // Writing without a fixed number of decimals is not offered; a
    // negative count is taken as none.
    const int f = decimals < 0 ? 0 : decimals > DIGITBUDGET ? DIGITBUDGET : decimals;
    EXTENDED x = v;
    if (neg) x = -x;
    int p = DIGITBUDGET;
    DIGITS d;
    d.B[1] = ' ';
    d.B[2] = '0';
    d.K = 2;
    int e = 0;

    if (x > T1) {
      p = GETINTPART(d, x, p, e);
      x = realtrunc::FRAC(x);
    }
    if (p > f) p = f;
    if (d.K == 2 && x != 0) {
      while (x < T2) {
        x = x * 10;
        --e;
        --p;
      }
      --e;
    }
    if (p >= 0) {
      const EXTENDED c = realtrunc::HALFSTEP[p];  // 0.5 / 10^p
      if (x >= c) x = x + c;
      if (realtrunc::INT(x) == 1) {
        ROUNDSTR(d, d.K);
        x = realtrunc::FRAC(x);
      }
      for (int j = 0; j < p; ++j) {
        x = realtrunc::FRAC(x) * 10;
        APPEND(d, realtrunc::TRUNC(x));
      }
    }

    // The significant digits, without the placeholder unless it took a carry.
    const char *digits = d.B + 3;
    int nd = d.K - 2;
    if (d.B[2] != '0') {
      --digits;
      ++nd;
      ++e;
    }

    if (e > SCIENTIFICLIMIT) {
      o.PUT(neg ? '-' : ' ');
      o.PUT(digits[0]);
      o.PUT('.');
      for (int j = 1; j < nd; ++j) o.PUT(digits[j]);
      o.PUT('E');
      o.PUT(e < 0 ? '-' : '+');
      const int a = e < 0 ? -e : e;
      char ex[12];
      int m = 0;
      for (int r = a; r != 0 || m < EXPONENTDIGITS; r /= 10) ex[m++] = static_cast<char>('0' + r % 10);
      while (m > 0) o.PUT(ex[--m]);
    } else {
      if (neg) o.PUT('-');
      // The digit at place j of the fixed text, counting the first integer
      // digit as 0: zeros in front of the digits when e < 0, behind them
      // when they run out.
      const int lead = e < 0 ? -e : 0;
      const int intdigits = e < 0 ? 1 : e + 1;
      auto at = [&](int j) { return j >= lead && j - lead < nd ? digits[j - lead] : '0'; };
      for (int j = 0; j < intdigits; ++j) o.PUT(at(j));
      if (f > 0) {
        o.PUT('.');
        for (int j = intdigits; j < intdigits + f; ++j) o.PUT(at(j));
      }
    }
  }

  const int w = width > 255 ? 255 : width;
  const int pad = o.N < w ? w - o.N : 0;
  std::memset(s.CH, ' ', static_cast<size_t>(pad));
  std::memcpy(s.CH + pad, o.C, static_cast<size_t>(o.N));
  s.LEN = static_cast<uint8_t>(pad + o.N);
}
