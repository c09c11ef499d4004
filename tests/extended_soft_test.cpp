// The software EXTENDED. Everywhere: values whose bits and flags follow
// from the format by hand (roundings, ties, the range's ends, NaNs), the
// value class's faults, and tables computed by the compiler. On x86-64,
// also against the x87 unit bit for bit, result and flags: every pair of
// edge operands, halfway cases built for each operation, and random
// operands. Run as
//   extended_soft_test --random COUNT [--seed SEED]
// it compares COUNT random rounds of every operation and prints the
// counts instead of running the tests.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cctype>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "fieldio/detail/errors/errors.h"
#include "fieldio/detail/extended/soft.h"
#include "fieldio/detail/processor/cpu.h"
#if RTL_HAS_X87
#include "extended_diff.h"
#endif

using namespace fieldio;
using namespace fieldio::extended;

// The runtime ends the program here; the tests catch the number instead.
struct FAULT {
  uint16_t NUMBER;
};
[[noreturn]] void THROWFAULT(uint16_t number, uintptr_t) { throw FAULT{number}; }

namespace {

using softext::BIAS;
using softext::BITS;
using softext::DE;
using softext::IE;
using softext::OE;
using softext::PE;
using softext::QUIET;
using softext::TOP;
using softext::UE;
using softext::ZE;

constexpr uint16_t NEGATIVE = 0x8000;
constexpr uint16_t E(int unbiased) { return static_cast<uint16_t>(BIAS + unbiased); }
constexpr BITS V(uint16_t se, uint64_t sig) { return {sig, se}; }

constexpr BITS ZERO = V(0, 0);
constexpr BITS ONE = V(E(0), TOP);
constexpr BITS HALF = V(E(-1), TOP);
constexpr BITS LARGEST = V(0x7FFE, ~uint64_t{0});
constexpr BITS SMALLESTNORMAL = V(1, TOP);
constexpr BITS INF = V(0x7FFF, TOP);
constexpr BITS QUIETNAN = V(0x7FFF, TOP | QUIET | 0x123);
constexpr BITS SIGNALNAN = V(0x7FFF, TOP | 0x123);
constexpr BITS INDEFINITE = softext::INDEFINITE;

constexpr BITS MINUS(BITS a) { return softext::NEG(a); }

std::string HEXOF(BITS b) {
  char s[32];
  std::snprintf(s, sizeof s, "%04X:%016" PRIX64, b.SE, b.SIG);
  return s;
}

// ---- Rounding and the special operands, by hand ----

struct ARITHCASE {
  const char *WHAT;
  softext::RESULT (*OP)(BITS, BITS);
  BITS A, B;
  BITS EXPECT;
  uint16_t FLAGS;
};

void PrintTo(const ARITHCASE &c, std::ostream *os) { *os << c.WHAT; }

constexpr auto ADD = softext::ADD;
constexpr auto SUB = softext::SUB;
constexpr auto MUL = softext::MUL;
constexpr auto DIV = softext::DIV;

const ARITHCASE ARITHCASES[] = {
    // Ties to even at 64 bits, and the carry into the next binade.
    {"1 + half ulp stays 1", ADD, ONE, V(E(-64), TOP), ONE, PE},
    {"odd + half ulp goes up", ADD, V(E(0), TOP | 1), V(E(-64), TOP), V(E(0), TOP | 2), PE},
    {"1 + just over half ulp", ADD, ONE, V(E(-64), TOP | 1), V(E(0), TOP | 1), PE},
    {"1 + just under half ulp", ADD, ONE, V(E(-65), ~uint64_t{0}), ONE, PE},
    {"2 - ulp + half ulp carries", ADD, V(E(0), ~uint64_t{0}), V(E(-64), TOP), V(E(1), TOP), PE},
    {"1 - quarter ulp of 1 is a tie below 1", SUB, ONE, V(E(-65), TOP), ONE, PE},
    {"1 - just over it", SUB, ONE, V(E(-65), TOP | 1), V(E(-1), ~uint64_t{0}), PE},
    {"far below is only sticky", ADD, ONE, V(1, TOP), ONE, PE},
    {"exact cancellation to +0", SUB, V(E(5), 0xABCDEF0123456789), V(E(5), 0xABCDEF0123456789),
     ZERO, 0},
    {"-x + x is +0", ADD, MINUS(ONE), ONE, ZERO, 0},
    {"-0 + -0 is -0", ADD, MINUS(ZERO), MINUS(ZERO), MINUS(ZERO), 0},
    {"-0 - 0 is -0", SUB, MINUS(ZERO), ZERO, MINUS(ZERO), 0},
    {"0 - 0 is +0", SUB, ZERO, ZERO, ZERO, 0},
    {"-0 - -0 is +0", SUB, MINUS(ZERO), MINUS(ZERO), ZERO, 0},
    {"(1 + 2^-32)^2 is a tie", MUL, V(E(0), TOP | 1ull << 31), V(E(0), TOP | 1ull << 31),
     V(E(0), TOP | 1ull << 32), PE},
    {"1/3", DIV, ONE, V(E(1), 0xC000000000000000), V(E(-2), 0xAAAAAAAAAAAAAAAB), PE},
    {"2/3", DIV, V(E(1), TOP), V(E(1), 0xC000000000000000), V(E(-1), 0xAAAAAAAAAAAAAAAB), PE},
    {"1/10", DIV, ONE, V(E(3), 0xA000000000000000), V(E(-4), 0xCCCCCCCCCCCCCCCD), PE},
    {"-0 / 5 is -0", DIV, MINUS(ZERO), V(E(2), 0xA000000000000000), MINUS(ZERO), 0},
    // The top of the range.
    {"largest * 2 overflows", MUL, LARGEST, V(E(1), TOP), INF, OE | PE},
    {"-largest - largest overflows", SUB, MINUS(LARGEST), LARGEST, MINUS(INF), OE | PE},
    {"largest + half ulp overflows", ADD, LARGEST, V(0x7FFE - 64, TOP), INF, OE | PE},
    {"largest + less stays", ADD, LARGEST, V(0x7FFE - 65, ~uint64_t{0}), LARGEST, PE},
    {"largest / 0.5 overflows", DIV, LARGEST, HALF, INF, OE | PE},
    // The bottom: denormal results, underflow only when tiny and inexact,
    // tininess judged after rounding to 64 bits.
    {"smallest normal / 2 is exact", MUL, SMALLESTNORMAL, HALF, V(0, 1ull << 62), 0},
    {"rounds up to the smallest normal: tiny", MUL, SMALLESTNORMAL, V(E(-1), ~uint64_t{0}),
     SMALLESTNORMAL, UE | PE},
    {"would be 2^-16382 at 64 bits: not tiny", MUL, V(1, 0xFFFFFFFF80000000),
     V(E(-1), 0x8000000040000000), SMALLESTNORMAL, PE},
    {"smallest denormal / 2 ties to 0", MUL, V(0, 1), HALF, ZERO, DE | UE | PE},
    {"3 units / 2 ties to 2", MUL, V(0, 3), HALF, V(0, 2), DE | UE | PE},
    {"smallest denormal * 0.75 rounds up", MUL, V(0, 1), V(E(-1), 0xC000000000000000), V(0, 1),
     DE | UE | PE},
    {"denormal - denormal is exact", SUB, V(0, 5), V(0, 2), V(0, 3), DE},
    {"denormal + denormal reaches normal", ADD, V(0, 1ull << 62), V(0, 1ull << 62), SMALLESTNORMAL,
     DE},
    {"deep underflow to 0", MUL, SMALLESTNORMAL, SMALLESTNORMAL, ZERO, UE | PE},
    {"-tiny * tiny is -0", MUL, MINUS(SMALLESTNORMAL), SMALLESTNORMAL, MINUS(ZERO), UE | PE},
    // Zeros and infinities.
    {"1 / 0", DIV, ONE, ZERO, INF, ZE},
    {"-1 / 0", DIV, MINUS(ONE), ZERO, MINUS(INF), ZE},
    {"1 / -0", DIV, ONE, MINUS(ZERO), MINUS(INF), ZE},
    {"denormal / 0: ZE, no DE", DIV, V(0, 7), ZERO, INF, ZE},
    {"0 / denormal: DE", DIV, ZERO, V(0, 7), ZERO, DE},
    {"inf / 0 is inf, no ZE", DIV, INF, ZERO, INF, 0},
    {"inf * denormal: DE", MUL, INF, V(0, 7), INF, DE},
    {"1 / inf", DIV, ONE, MINUS(INF), MINUS(ZERO), 0},
    {"0 / 0", DIV, ZERO, ZERO, INDEFINITE, IE},
    {"inf / inf", DIV, INF, MINUS(INF), INDEFINITE, IE},
    {"inf - inf", SUB, INF, INF, INDEFINITE, IE},
    {"-inf + inf", ADD, MINUS(INF), INF, INDEFINITE, IE},
    {"0 * inf", MUL, ZERO, INF, INDEFINITE, IE},
    {"inf + inf", ADD, INF, INF, INF, 0},
    // NaNs: quiet wins over signalling, then the larger significand, then
    // the positive; a NaN operand hides a denormal one.
    {"quiet NaN passes", ADD, QUIETNAN, ONE, QUIETNAN, 0},
    {"quiet NaN, denormal: no DE", MUL, V(0, 1), QUIETNAN, QUIETNAN, 0},
    {"signalling NaN is quieted", MUL, ONE, SIGNALNAN, V(0x7FFF, SIGNALNAN.SIG | QUIET), IE},
    {"quiet beats signalling", ADD, V(0x7FFF, TOP | 0x3FFFFFFFFFFFFFFF), QUIETNAN, QUIETNAN, IE},
    {"larger significand wins", DIV, V(0x7FFF, QUIETNAN.SIG + 1), MINUS(QUIETNAN),
     V(0x7FFF, QUIETNAN.SIG + 1), 0},
    {"equal significands: positive wins", SUB, MINUS(QUIETNAN), QUIETNAN, QUIETNAN, 0},
    {"two signalling: larger, quieted", ADD, V(0x7FFF, TOP | 5), MINUS(V(0x7FFF, TOP | 9)),
     MINUS(V(0x7FFF, TOP | QUIET | 9)), IE},
    {"a NaN's sign survives subtraction", SUB, ONE, MINUS(QUIETNAN), MINUS(QUIETNAN), 0},
    {"signalling NaN and an invalid pairing", MUL, SIGNALNAN, INF, V(0x7FFF, SIGNALNAN.SIG | QUIET),
     IE},
};

class ExtendedArithmetic : public testing::TestWithParam<ARITHCASE> {};

TEST_P(ExtendedArithmetic, BitsAndFlags) {
  const ARITHCASE &c = GetParam();
  const softext::RESULT r = c.OP(c.A, c.B);
  EXPECT_EQ(HEXOF(r.VALUE), HEXOF(c.EXPECT));
  EXPECT_EQ(r.FLAGS, c.FLAGS);
}

INSTANTIATE_TEST_SUITE_P(ByHand, ExtendedArithmetic, testing::ValuesIn(ARITHCASES),
                         [](const testing::TestParamInfo<ARITHCASE> &i) {
                           std::string name;
                           for (const char *p = i.param.WHAT; *p; ++p) {
                             switch (*p) {
                               case '+':
                                 name += "plus";
                                 break;
                               case '-':
                                 name += "minus";
                                 break;
                               case '*':
                                 name += "times";
                                 break;
                               case '/':
                                 name += "over";
                                 break;
                               default:
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             }
                           }
                           return name;
                         });

TEST(ExtendedCompare, Relations) {
  using softext::ORDER;
  struct {
    BITS A, B;
    ORDER R;
    uint16_t FLAGS;
  } const cases[] = {
      {ZERO, MINUS(ZERO), ORDER::EQUAL, 0},
      {ONE, V(E(0), TOP | 1), ORDER::LESS, 0},
      {MINUS(ONE), MINUS(V(E(0), TOP | 1)), ORDER::GREATER, 0},
      {V(0, 1), ZERO, ORDER::GREATER, DE},
      {MINUS(V(0, 1)), V(0, 1), ORDER::LESS, DE},
      {V(0, ~uint64_t{0} >> 1), SMALLESTNORMAL, ORDER::LESS, DE},
      {LARGEST, INF, ORDER::LESS, 0},
      {MINUS(INF), MINUS(LARGEST), ORDER::LESS, 0},
      {INF, INF, ORDER::EQUAL, 0},
      {QUIETNAN, QUIETNAN, ORDER::UNORDERED, 0},
      {QUIETNAN, V(0, 1), ORDER::UNORDERED, 0},
      {ONE, SIGNALNAN, ORDER::UNORDERED, IE},
  };
  for (const auto &c : cases) {
    const softext::COMPARISON r = softext::COMPARE(c.A, c.B);
    EXPECT_EQ(r.RELATION, c.R) << HEXOF(c.A) << " vs " << HEXOF(c.B);
    EXPECT_EQ(r.FLAGS, c.FLAGS) << HEXOF(c.A) << " vs " << HEXOF(c.B);
  }
}

// ---- Conversions, by hand ----

uint64_t DOUBLEBITS(double d) { return std::bit_cast<uint64_t>(d); }

TEST(ExtendedToDouble, RoundingAndRange) {
  struct {
    const char *WHAT;
    BITS A;
    uint64_t EXPECT;
    uint16_t FLAGS;
  } const cases[] = {
      {"1", ONE, DOUBLEBITS(1.0), 0},
      {"1/3 once", V(E(-2), 0xAAAAAAAAAAAAAAAB), DOUBLEBITS(1.0 / 3.0), PE},
      {"tie to even, down", V(E(0), TOP | 0x400), DOUBLEBITS(1.0), PE},
      {"tie to even, up", V(E(0), TOP | 0xC00), DOUBLEBITS(1.0) + 2, PE},
      {"just over the tie", V(E(0), TOP | 0x401), DOUBLEBITS(1.0) + 1, PE},
      {"largest double", V(E(1023), 0xFFFFFFFFFFFFF800), 0x7FEFFFFFFFFFFFFF, 0},
      {"just under largest + half ulp", V(E(1023), 0xFFFFFFFFFFFFFBFF), 0x7FEFFFFFFFFFFFFF, PE},
      {"largest + half ulp overflows", V(E(1023), 0xFFFFFFFFFFFFFC00), 0x7FF0000000000000, OE | PE},
      {"2^1024 overflows", V(E(1024), TOP), 0x7FF0000000000000, OE | PE},
      {"-2^1024 overflows", MINUS(V(E(1024), TOP)), 0xFFF0000000000000, OE | PE},
      {"smallest normal", V(E(-1022), TOP), 0x0010000000000000, 0},
      {"rounds to smallest normal at 53 bits: not tiny", V(E(-1023), ~uint64_t{0}),
       0x0010000000000000, PE},
      {"exact at 53 bits below it: tiny", V(E(-1023), 0xFFFFFFFFFFFFF800), 0x0010000000000000,
       UE | PE},
      {"subnormal, exact", V(E(-1030), TOP), 0x0000100000000000, 0},
      {"smallest subnormal", V(E(-1074), TOP), 1, 0},
      {"half of it ties to 0", V(E(-1075), TOP), 0, UE | PE},
      {"just over half of it", V(E(-1075), TOP | 1), 1, UE | PE},
      {"three halves tie to 2", V(E(-1074), 0xC000000000000000), 2, UE | PE},
      {"extended denormal to 0", V(0, 12345), 0, UE | PE},
      {"-extended denormal to -0", MINUS(V(0, 12345)), 0x8000000000000000, UE | PE},
      {"-0", MINUS(ZERO), 0x8000000000000000, 0},
      {"infinity", MINUS(INF), 0xFFF0000000000000, 0},
      {"quiet NaN keeps its top payload", V(0x7FFF, TOP | QUIET | 0xABC00), 0x7FF8000000000157, 0},
      {"signalling NaN is quieted", MINUS(V(0x7FFF, TOP | 0x800)), 0xFFF8000000000001, IE},
  };
  for (const auto &c : cases) {
    const auto r = softext::TODOUBLE(c.A);
    EXPECT_EQ(DOUBLEBITS(r.VALUE), c.EXPECT) << c.WHAT;
    EXPECT_EQ(r.FLAGS, c.FLAGS) << c.WHAT;
  }
}

TEST(ExtendedFromDouble, ExactWithDenormalAndNaNFlags) {
  const double sub = std::numeric_limits<double>::denorm_min();
  struct {
    const char *WHAT;
    uint64_t D;
    BITS EXPECT;
    uint16_t FLAGS;
  } const cases[] = {
      {"1", DOUBLEBITS(1.0), ONE, 0},
      {"-2.5", DOUBLEBITS(-2.5), MINUS(V(E(1), 0xA000000000000000)), 0},
      {"largest", DOUBLEBITS(std::numeric_limits<double>::max()), V(E(1023), 0xFFFFFFFFFFFFF800),
       0},
      {"smallest normal", DOUBLEBITS(std::numeric_limits<double>::min()), V(E(-1022), TOP), 0},
      {"smallest subnormal: DE", DOUBLEBITS(sub), V(E(-1074), TOP), DE},
      {"largest subnormal: DE", 0x000FFFFFFFFFFFFF, V(E(-1023), 0xFFFFFFFFFFFFF000), DE},
      {"-0", 0x8000000000000000, MINUS(ZERO), 0},
      {"-infinity", 0xFFF0000000000000, MINUS(INF), 0},
      {"quiet NaN", 0xFFF8000000000001, MINUS(V(0x7FFF, TOP | QUIET | 0x800)), 0},
      {"signalling NaN", 0x7FF0000000000001, V(0x7FFF, TOP | QUIET | 0x800), IE},
  };
  for (const auto &c : cases) {
    const softext::RESULT r = softext::FROMDOUBLE(std::bit_cast<double>(c.D));
    EXPECT_EQ(HEXOF(r.VALUE), HEXOF(c.EXPECT)) << c.WHAT;
    EXPECT_EQ(r.FLAGS, c.FLAGS) << c.WHAT;
  }
}

TEST(ExtendedFromDouble, EveryFiniteDoubleComesBack) {
  std::mt19937_64 g(7);
  for (int i = 0; i < 100000; ++i) {
    const uint64_t d = g();
    if ((d >> 52 & 0x7FF) == 0x7FF) continue;
    const auto back = softext::TODOUBLE(softext::FROMDOUBLE(std::bit_cast<double>(d)).VALUE);
    ASSERT_EQ(DOUBLEBITS(back.VALUE), d);
    ASSERT_EQ(back.FLAGS, 0);
  }
}

TEST(ExtendedFromInteger, Exact) {
  struct {
    int64_t I;
    BITS EXPECT;
  } const cases[] = {
      {0, ZERO},
      {1, ONE},
      {-10, MINUS(V(E(3), 0xA000000000000000))},
      {INT64_MAX, V(E(62), ~uint64_t{0} << 1)},
      {INT64_MIN, MINUS(V(E(63), TOP))},
      {INT32_MIN, MINUS(V(E(31), TOP))},
      {(int64_t{1} << 53) + 1, V(E(53), TOP | 1ull << 10)},
  };
  for (const auto &c : cases) EXPECT_EQ(HEXOF(softext::FROMINT64(c.I)), HEXOF(c.EXPECT)) << c.I;
}

TEST(ExtendedTruncation, IntegerPartFractionAndInt64) {
  struct {
    const char *WHAT;
    BITS A;
    BITS INT;
    uint16_t INTFLAGS;
    BITS FRAC;
    uint16_t FRACFLAGS;
    int64_t TRUNC;
    uint16_t TRUNCFLAGS;
  } const cases[] = {
      {"2.5", V(E(1), 0xA000000000000000), V(E(1), TOP), PE, HALF, PE, 2, PE},
      {"-2.5", MINUS(V(E(1), 0xA000000000000000)), MINUS(V(E(1), TOP)), PE, MINUS(HALF), PE, -2,
       PE},
      {"-3 leaves +0", MINUS(V(E(1), 0xC000000000000000)), MINUS(V(E(1), 0xC000000000000000)), 0,
       ZERO, 0, -3, 0},
      {"-0.5: int is -0", MINUS(HALF), MINUS(ZERO), PE, MINUS(HALF), PE, 0, PE},
      {"-0: fraction is +0", MINUS(ZERO), MINUS(ZERO), 0, ZERO, 0, 0, 0},
      {"denormal", V(0, 9), ZERO, DE | PE, V(0, 9), DE | PE, 0, PE},
      {"2^63 - 1", V(E(62), ~uint64_t{0} << 1), V(E(62), ~uint64_t{0} << 1), 0, ZERO, 0, INT64_MAX,
       0},
      {"2^63 is out of range", V(E(63), TOP), V(E(63), TOP), 0, ZERO, 0, INT64_MIN, IE},
      {"-2^63 fits", MINUS(V(E(63), TOP)), MINUS(V(E(63), TOP)), 0, ZERO, 0, INT64_MIN, 0},
      {"-2^63 - 1 does not", MINUS(V(E(63), TOP | 1)), MINUS(V(E(63), TOP | 1)), 0, ZERO, 0,
       INT64_MIN, IE},
      {"2^62 + 0.5", V(E(62), TOP | 1), V(E(62), TOP), PE, HALF, PE, int64_t{1} << 62, PE},
      {"infinity", INF, INF, 0, INDEFINITE, IE, INT64_MIN, IE},
      {"quiet NaN", QUIETNAN, QUIETNAN, 0, QUIETNAN, 0, INT64_MIN, IE},
      {"signalling NaN", SIGNALNAN, V(0x7FFF, SIGNALNAN.SIG | QUIET), IE,
       V(0x7FFF, SIGNALNAN.SIG | QUIET), IE, INT64_MIN, IE},
  };
  for (const auto &c : cases) {
    const softext::RESULT i = softext::INT(c.A), f = softext::FRAC(c.A);
    const auto t = softext::TOINT64(c.A);
    EXPECT_EQ(HEXOF(i.VALUE), HEXOF(c.INT)) << c.WHAT;
    EXPECT_EQ(i.FLAGS, c.INTFLAGS) << c.WHAT;
    EXPECT_EQ(HEXOF(f.VALUE), HEXOF(c.FRAC)) << c.WHAT;
    EXPECT_EQ(f.FLAGS, c.FRACFLAGS) << c.WHAT;
    EXPECT_EQ(t.VALUE, c.TRUNC) << c.WHAT;
    EXPECT_EQ(t.FLAGS, c.TRUNCFLAGS) << c.WHAT;
  }
}

// ---- The division of a double word by a word ----

// Where there is no divq (and in the portable build of this test) this is
// the schoolbook step, estimates corrected; elsewhere divq itself.
TEST(ExtendedDivision, WordStepMatchesWideDivision) {
  std::mt19937_64 g(11);
  for (int i = 0; i < 200000; ++i) {
    uint64_t d = g() | TOP;
    if (i % 4 == 0) d = TOP | (g() & 0xFFFF);  // a top digit with little below it
    uint64_t hi = g() % d;
    if (i % 8 == 1) hi = d - 1;
    const uint64_t lo = i % 16 == 2 ? ~uint64_t{0} : g();
    const softext::U128 n = static_cast<softext::U128>(hi) << 64 | lo;
    uint64_t r = 0;
    const uint64_t q = softext::DIVIDEWORDS(hi, lo, d, r);
    ASSERT_EQ(q, static_cast<uint64_t>(n / d));
    ASSERT_EQ(r, static_cast<uint64_t>(n % d));
  }
}

// The compiler divides constants with the schoolbook step.
static_assert([] {
  uint64_t r = 0;
  const uint64_t q = softext::DIVIDEWORDS(TOP - 1, ~uint64_t{0}, ~uint64_t{0}, r);
  const softext::U128 n = static_cast<softext::U128>(TOP - 1) << 64 | ~uint64_t{0};
  return q == static_cast<uint64_t>(n / ~uint64_t{0}) &&
         r == static_cast<uint64_t>(n % ~uint64_t{0});
}());

// Operands at the edges of everything: zeros, ones, powers of two and of
// ten, both ends of the normal and denormal ranges and their neighbours,
// the double's and the 64-bit integer's limits, infinities and NaNs.
std::vector<BITS> EDGES() {
  std::vector<BITS> v;
  auto both = [&v](uint16_t se, uint64_t sig) {
    v.push_back(V(se, sig));
    v.push_back(V(static_cast<uint16_t>(se | NEGATIVE), sig));
  };
  const uint64_t ONES = ~uint64_t{0};
  both(0, 0);
  both(E(0), TOP);
  both(E(0), TOP | 1);
  both(E(-1), ONES);
  both(E(0), ONES);
  both(E(-1), TOP);
  both(E(0), 0xC000000000000000);
  both(E(1), 0xA000000000000000);
  both(E(-4), 0xCCCCCCCCCCCCCCCD);
  both(E(-2), 0xAAAAAAAAAAAAAAAB);
  for (int k : {-16382, -16381, -8191, -1075, -1074, -1023, -1022, -65, -64,  -63,  -32,  -2,   2,
                31,     32,     52,    53,    62,    63,    64,    65,  1023, 1024, 8191, 16383})
    both(E(k), TOP);
  uint64_t five = 1;
  for (int n = 0; n < 28; ++n, five *= 5) {
    const int z = std::countl_zero(five);
    both(E(n + 63 - z), five << z);
  }
  both(0x7FFE, ONES);
  both(0x7FFE, ONES - 1);
  both(0x7FFE, TOP);
  both(0x7FFD, ONES);
  both(1, TOP);
  both(1, TOP | 1);
  both(2, TOP);
  both(0, ONES >> 1);
  both(0, (ONES >> 1) - 1);
  both(0, 1);
  both(0, 2);
  both(0, 3);
  both(0, 1ull << 62);
  both(0, 0x0123456789ABCDEF);
  both(0x7FFF, TOP);
  both(0x7FFF, TOP | QUIET);
  both(0x7FFF, TOP | QUIET | 1);
  both(0x7FFF, ONES);
  both(0x7FFF, TOP | 1);
  both(0x7FFF, TOP | (QUIET - 1));
  both(0x7FFF, TOP | 1ull << 61);
  both(E(1023), 0xFFFFFFFFFFFFF800);
  both(E(1023), 0xFFFFFFFFFFFFFC00);
  both(E(1023), 0xFFFFFFFFFFFFFBFF);
  both(E(1023), ONES);
  both(E(-1023), ONES);
  both(E(-1023), 0xFFFFFFFFFFFFF800);
  both(E(-1023), 0xFFFFFFFFFFFFFC00);
  both(E(-1075), TOP | 1);
  both(E(-1074), 0xC000000000000000);
  both(E(62), ONES << 1);
  both(E(62), ONES);
  both(E(63), TOP | 1);
  both(E(63), ONES);
  both(E(1), 0xA000000000000000);
  both(E(-1), 0xC000000000000000);
  return v;
}

// ---- The value class ----

// 10^0 .. 10^27 and 0.5 / 10^n for n = 0..16, by the compiler.
constexpr std::array<EXTENDED, 28> POWERS = [] {
  std::array<EXTENDED, 28> t{};
  t[0] = 1;
  for (size_t i = 1; i < t.size(); ++i) t[i] = t[i - 1] * 10;
  return t;
}();
constexpr std::array<EXTENDED, 17> HALFSTEPS = [] {
  std::array<EXTENDED, 17> t{};
  for (size_t i = 0; i < t.size(); ++i) t[i] = EXTENDED(0.5) / POWERS[i];
  return t;
}();

// 5^n fits 64 bits up to n = 27, so 10^n = 5^n * 2^n is exact.
TEST(ExtendedClass, CompileTimePowersOfTenAreExact) {
  uint64_t five = 1;
  for (int n = 0; n < 28; ++n) {
    const int z = std::countl_zero(five);
    const EXTENDED exact = FROMBITS(E(n + 63 - z), five << z);
    EXPECT_EQ(HEXOF(POWERS[n].RAW()), HEXOF(exact.RAW())) << n;
    five *= 5;
  }
}

TEST(ExtendedClass, CompileTimeEqualsRunTime) {
  volatile int start = 1;  // keeps the loop below out of the compiler's reach
  EXTENDED p = static_cast<int>(start);
  for (int n = 0; n < 17; ++n) {
    const EXTENDED h = EXTENDED(0.5) / p;
    EXPECT_EQ(HEXOF(h.RAW()), HEXOF(HALFSTEPS[n].RAW())) << n;
    p = p * 10;
  }
  EXPECT_EQ(HEXOF(HALFSTEPS[1].RAW()), HEXOF(V(E(-5), 0xCCCCCCCCCCCCCCCD)));  // 0.05
}

// The operators on every pair of edge operands but the signalling NaNs
// (they fault) and on random ones: the same results as the operations.
// The comparisons are those of compiled long double code: < <= > >= trap
// on any NaN (fcomi), == only on a signalling one (fucomi).
TEST(ExtendedClass, OperatorsAreTheOperations) {
  std::vector<BITS> values;
  for (const BITS &e : EDGES())
    if (!softext::ISSIGNALLING(e)) values.push_back(e);
  std::mt19937_64 g(3);
  for (int i = 0; i < 100; ++i)
    values.push_back(V(
        static_cast<uint16_t>(E(static_cast<int>(g() % 200) - 100) | (g() & NEGATIVE)), g() | TOP));
  // A fault as a NaN's image with the number, a truth value as 0 or 1.
  auto value = [](auto op) {
    try {
      if constexpr (std::is_same_v<decltype(op()), bool>) return V(0, op() ? 1 : 0);
      else return op().RAW();
    } catch (const FAULT &f) {
      return V(0xFFFF, f.NUMBER);
    }
  };
  auto expect = [](softext::RESULT r) {
    if (r.FLAGS & IE) return V(0xFFFF, INVALIDOPERATION);
    if (r.FLAGS & ZE) return V(0xFFFF, DIVISIONBYZERO);
    return r.FLAGS & OE ? V(0xFFFF, FLOATOVERFLOW) : r.VALUE;
  };
  for (const BITS &a : values) {
    for (const BITS &b : values) {
      const EXTENDED x = FROMBITS(a.SE, a.SIG), y = FROMBITS(b.SE, b.SIG);
      ASSERT_EQ(value([&] { return x + y; }), expect(softext::ADD(a, b)))
          << HEXOF(a) << " " << HEXOF(b);
      ASSERT_EQ(value([&] { return x - y; }), expect(softext::SUB(a, b)))
          << HEXOF(a) << " " << HEXOF(b);
      ASSERT_EQ(value([&] { return x * y; }), expect(softext::MUL(a, b)))
          << HEXOF(a) << " " << HEXOF(b);
      ASSERT_EQ(value([&] { return x / y; }), expect(softext::DIV(a, b)))
          << HEXOF(a) << " " << HEXOF(b);
      const softext::ORDER o = softext::COMPARE(a, b).RELATION;
      const bool unordered = o == softext::ORDER::UNORDERED;
      auto relation = [&](bool holds) {
        return unordered ? V(0xFFFF, INVALIDOPERATION) : V(0, holds ? 1 : 0);
      };
      ASSERT_EQ(value([&] { return x < y; }), relation(o == softext::ORDER::LESS))
          << HEXOF(a) << " " << HEXOF(b);
      ASSERT_EQ(value([&] { return x > y; }), relation(o == softext::ORDER::GREATER))
          << HEXOF(a) << " " << HEXOF(b);
      ASSERT_EQ(value([&] { return x <= y; }), relation(o != softext::ORDER::GREATER))
          << HEXOF(a) << " " << HEXOF(b);
      ASSERT_EQ(value([&] { return x >= y; }), relation(o != softext::ORDER::LESS))
          << HEXOF(a) << " " << HEXOF(b);
      ASSERT_EQ(value([&] { return x == y; }), V(0, o == softext::ORDER::EQUAL))
          << HEXOF(a) << " " << HEXOF(b);
      ASSERT_EQ(value([&] { return x != y; }), V(0, o != softext::ORDER::EQUAL))
          << HEXOF(a) << " " << HEXOF(b);
    }
    const EXTENDED x = FROMBITS(a.SE, a.SIG);
    ASSERT_EQ((-x).RAW(), softext::NEG(a));
    if (softext::ISNAN(a) || softext::ISINFINITE(a)) continue;  // those fault below
    ASSERT_EQ(INT(x).RAW(), softext::INT(a).VALUE);
    ASSERT_EQ(FRAC(x).RAW(), softext::FRAC(a).VALUE);
    if (!(softext::TODOUBLE(a).FLAGS & OE)) {
      ASSERT_EQ(DOUBLEBITS(ROUNDTOREAL(x)), DOUBLEBITS(softext::TODOUBLE(a).VALUE));
    }
    if (!(softext::TOINT64(a).FLAGS & IE)) {
      ASSERT_EQ(TRUNC(x), softext::TOINT64(a).VALUE);
    }
  }
}

TEST(ExtendedClass, IntegersAndDoublesConvertExactly) {
  EXPECT_EQ(EXTENDED(-7).RAW(), softext::FROMINT64(-7));
  EXPECT_EQ(EXTENDED(INT64_MIN).RAW(), softext::FROMINT64(INT64_MIN));
  EXPECT_EQ(EXTENDED(uint32_t{4000000000}).RAW(), softext::FROMINT64(4000000000));
  EXPECT_EQ(EXTENDED(static_cast<signed char>(-3)).RAW(), softext::FROMINT64(-3));
  EXPECT_EQ(EXTENDED(0.1).RAW(), softext::FROMDOUBLE(0.1).VALUE);
  EXPECT_EQ(TRUNC(EXTENDED(-1234567.75)), -1234567);
  EXPECT_EQ(ROUNDTOREAL(EXTENDED(28) / 10), 2.8);  // the double nearest 2.8
}

// The digit step takes integer arithmetic while that is exact; it must
// give the bits of the two operations, on both sides of where it stops.
TEST(ExtendedClass, DecimalStepIsTimesTenPlusDigit) {
  std::vector<EXTENDED> values = {EXTENDED(0),    -EXTENDED(0), EXTENDED(1),     EXTENDED(0.5),
                                  EXTENDED(2.75), EXTENDED(-3), EXTENDED(1e300), FROMBITS(0, 5)};
  for (int k = 55; k <= 66; ++k) {
    const EXTENDED p = FROMBITS(E(k), TOP);
    values.push_back(p);
    values.push_back(p - EXTENDED(1));
    values.push_back(FROMBITS(E(k), ~uint64_t{0}));
  }
  for (const EXTENDED &r : values) {
    for (int digit = 0; digit <= 9; ++digit) {
      const EXTENDED two = r * EXTENDED(10) + EXTENDED(digit);
      EXPECT_EQ(HEXOF(DECIMALSTEP(r, digit).RAW()), HEXOF(two.RAW()))
          << HEXOF(r.RAW()) << " " << digit;
    }
  }
}

TEST(ExtendedClass, NaNsCompareUnordered) {
  const EXTENDED nan = FROMBITS(QUIETNAN.SE, QUIETNAN.SIG);
  EXPECT_FALSE(nan == nan);
  EXPECT_TRUE(nan != nan);
  EXPECT_TRUE(EXTENDED(0.0) == EXTENDED(-0.0));
  EXPECT_TRUE(EXTENDED(-0.0) >= EXTENDED(0.0));
  EXPECT_FALSE(EXTENDED(-0.0) < EXTENDED(0.0));
}

// What the x87 would fault on calls the hook with the run-time error;
// underflow and inexact results do not.
TEST(ExtendedClass, RunTimeErrorsWhereTheUnitTraps) {
  const EXTENDED one = 1, zero = 0, largest = FROMBITS(LARGEST.SE, LARGEST.SIG);
  const EXTENDED inf = FROMBITS(INF.SE, INF.SIG);
  const EXTENDED snan = FROMBITS(SIGNALNAN.SE, SIGNALNAN.SIG),
                 qnan = FROMBITS(QUIETNAN.SE, QUIETNAN.SIG);
  const double sdouble = std::bit_cast<double>(uint64_t{0x7FF0000000000001});
  struct {
    const char *WHAT;
    std::function<void()> RUN;
    int NUMBER;  // 0: no fault
  } const cases[] = {
      {"1 / 0", [&] { (void)(one / zero); }, DIVISIONBYZERO},
      {"-1 / -0", [&] { (void)(-one / -zero); }, DIVISIONBYZERO},
      {"0 / 0", [&] { (void)(zero / zero); }, INVALIDOPERATION},
      {"inf - inf", [&] { (void)(inf - inf); }, INVALIDOPERATION},
      {"0 * inf", [&] { (void)(zero * inf); }, INVALIDOPERATION},
      {"frac(inf)", [&] { (void)FRAC(inf); }, INVALIDOPERATION},
      {"largest * 2", [&] { (void)(largest * 2); }, FLOATOVERFLOW},
      {"largest + largest", [&] { (void)(largest + largest); }, FLOATOVERFLOW},
      {"largest to double", [&] { (void)ROUNDTOREAL(largest); }, FLOATOVERFLOW},
      {"1e308 * 10 to double", [&] { (void)ROUNDTOREAL(EXTENDED(1e308) * 10); }, FLOATOVERFLOW},
      {"trunc(2^63)", [&] { (void)TRUNC(EXTENDED(INT64_MIN) * -one); }, INVALIDOPERATION},
      {"trunc(nan)", [&] { (void)TRUNC(qnan); }, INVALIDOPERATION},
      {"signalling NaN + 1", [&] { (void)(snan + one); }, INVALIDOPERATION},
      {"signalling NaN compared", [&] { (void)(snan < one); }, INVALIDOPERATION},
      {"signalling NaN tested equal", [&] { (void)(snan == one); }, INVALIDOPERATION},
      {"quiet NaN ordered", [&] { (void)(qnan < one); }, INVALIDOPERATION},
      {"quiet NaN ordered, other side", [&] { (void)(one >= qnan); }, INVALIDOPERATION},
      {"signalling NaN double", [&] { (void)EXTENDED(sdouble); }, INVALIDOPERATION},
      {"quiet NaN + 1", [&] { (void)(qnan + one); }, 0},
      {"quiet NaN tested equal", [&] { (void)(qnan == one); }, 0},
      {"quiet NaN tested unequal", [&] { (void)(qnan != one); }, 0},
      {"quiet NaN to double", [&] { (void)ROUNDTOREAL(qnan); }, 0},
      {"underflow to 0", [&] { (void)(one / largest / largest); }, 0},
      {"underflow to a double 0", [&] { (void)ROUNDTOREAL(one / largest); }, 0},
      {"1 / 3, inexact", [&] { (void)(one / 3); }, 0},
      {"inf + 1", [&] { (void)(inf + one); }, 0},
      {"inf / 0", [&] { (void)(inf / zero); }, 0},
  };
  for (const auto &c : cases) {
    int number = 0;
    try {
      c.RUN();
    } catch (const FAULT &f) {
      number = f.NUMBER;
    }
    EXPECT_EQ(number, c.NUMBER) << c.WHAT;
  }
}

// ---- Against the x87 unit ----

#if RTL_HAS_X87

using extdiff::INPUT;
using extdiff::OPERATIONS;

// Every operation of the table on one input; the first difference of
// each operation is reported, with a count of the rest.
class DIFFERENCES {
 public:
  void RUN(const INPUT &in) {
    // Anything else is outside the contract, and would count for nothing.
    if (!extdiff::ISCANONICAL(in.A) || !extdiff::ISCANONICAL(in.B)) {
      ADD_FAILURE() << "not canonical: " << HEXOF(in.A) << " " << HEXOF(in.B);
      return;
    }
    for (size_t k = 0; k < extdiff::OPERATIONCOUNT; ++k) {
      ++COUNT[k];
      const std::string d = extdiff::DIFFERENCE(OPERATIONS[k], in);
      if (d.empty()) continue;
      if (FOUND[k]++ == 0) FIRST.push_back(d);
    }
  }
  void EXPECTNONE(const char *where) const {
    for (size_t k = 0; k < extdiff::OPERATIONCOUNT; ++k)
      EXPECT_EQ(FOUND[k], 0u) << where << ": " << OPERATIONS[k].NAME << " differs in " << FOUND[k]
                              << " of " << COUNT[k];
    for (const std::string &d : FIRST) ADD_FAILURE() << d;
  }
  std::array<uint64_t, extdiff::OPERATIONCOUNT> COUNT{}, FOUND{};
  std::vector<std::string> FIRST;
};

std::vector<uint64_t> EDGEDOUBLES() {
  std::vector<uint64_t> v = {0,
                             1,
                             2,
                             0x000FFFFFFFFFFFFF,
                             0x0008000000000000,
                             0x0010000000000000,
                             0x3FF0000000000000,
                             0x3FB999999999999A,
                             0x7FEFFFFFFFFFFFFF,
                             0x7FF0000000000000,
                             0x7FF0000000000001,
                             0x7FF4000000000000,
                             0x7FF7FFFFFFFFFFFF,
                             0x7FF8000000000000,
                             0x7FF8000000000001,
                             0x7FFFFFFFFFFFFFFF};
  const size_t n = v.size();
  for (size_t i = 0; i < n; ++i) v.push_back(v[i] | 0x8000000000000000);
  return v;
}

std::vector<int64_t> EDGEINTEGERS() {
  return {0,
          1,
          -1,
          10,
          INT32_MAX,
          INT32_MIN,
          int64_t{1} << 53,
          (int64_t{1} << 53) + 1,
          INT64_MAX,
          INT64_MIN,
          INT64_MIN + 1,
          -(int64_t{1} << 62),
          0x00000000FFFFFFFF,
          0x7FFFFFFF00000000};
}

TEST(ExtendedAgainstX87, EveryPairOfEdges) {
  const std::vector<BITS> edges = EDGES();
  const std::vector<uint64_t> doubles = EDGEDOUBLES();
  const std::vector<int64_t> ints = EDGEINTEGERS();
  DIFFERENCES diff;
  size_t k = 0;
  for (const BITS &a : edges) {
    for (const BITS &b : edges) {
      ++k;
      diff.RUN({a, b, doubles[k % doubles.size()], ints[k % ints.size()]});
    }
  }
  for (const uint64_t d : doubles)
    for (const int64_t i : ints) diff.RUN({edges[0], edges[1], d, i});
  diff.EXPECTNONE("edges");
}

// 2-adic inverse of an odd number.
softext::U128 INVERSE(softext::U128 b) {
  softext::U128 x = b;  // right to 3 bits; each step doubles that
  for (int i = 0; i < 6; ++i) x *= 2 - b * x;
  return x;
}

// s with bit pos set and every bit below it clear: exactly half of the
// place above pos.
uint64_t TIE(uint64_t s, int pos) { return (s & ~((uint64_t{2} << pos) - 1)) | uint64_t{1} << pos; }

// Inputs placed on purpose at or beside the points where each operation
// rounds the other way.
std::vector<INPUT> HALFWAYCASES() {
  std::vector<INPUT> v;
  std::mt19937_64 g(5);
  const uint64_t ONES = ~uint64_t{0};
  auto add = [&v](BITS a, BITS b) { v.push_back({a, b, 0, 0}); };
  const int exponents[] = {BIAS, BIAS + 40, 2, 1, 64, 66, 0x7FFE, 0x7FFD, 0x7FFE - 62};

  // Addition and subtraction: b at 62 to 66 and 127 to 129 places below a,
  // so that it is a whole, half, quarter or sliver of a's last place.
  const uint64_t as[] = {TOP, TOP | 1, ONES, ONES - 1, 0xAAAAAAAAAAAAAAAA, 0x8000000000000003};
  const uint64_t bs[] = {TOP, TOP | 1, ONES, 0xC000000000000000, 0xA000000000000000};
  for (const int ea : exponents)
    for (const uint64_t sa : as)
      for (const int d : {0, 1, 62, 63, 64, 65, 66, 127, 128, 129})
        for (const uint64_t sb : bs)
          for (const int signs : {0, 1, 2, 3}) {
            const int eb = ea - d;
            BITS a = V(static_cast<uint16_t>(ea), sa), b;
            if (eb >= 1) {
              b = V(static_cast<uint16_t>(eb), sb);
            } else if (1 - eb < 64) {
              b = V(0, sb >> (1 - eb));  // the same, denormal
              if (b.SIG == 0) continue;
            } else {
              continue;
            }
            if (signs & 1) a = MINUS(a);
            if (signs & 2) b = MINUS(b);
            add(a, b);
          }

  // Multiplication: (2^63 + 2^31 u)(2^63 + 2^31 w) with u, w odd leaves
  // exactly half a last place; +-1 on one side moves it just off.
  for (int i = 0; i < 3000; ++i) {
    const uint64_t u = (g() >> 33) | 1, w = (g() >> 33) | 1;
    const uint64_t sa = TOP + (u << 31);
    for (const int64_t nudge : {0, 1, -1}) {
      const uint64_t sb = TOP + (w << 31) + static_cast<uint64_t>(nudge);
      // Products at ordinary size and at the ends of the range.
      for (const int target : {BIAS, 1, 0, -1, -30, -62, -63, 0x7FFE, 0x7FFF}) {
        const int ea = static_cast<int>(g() % 20000) + 100;
        const int eb = target - ea + BIAS;
        if (eb < 1 || eb > 0x7FFE) continue;
        add(V(static_cast<uint16_t>(ea), sa), V(static_cast<uint16_t>(eb), sb));
      }
    }
  }
  // Denormal results that tie where the denormal's last place falls.
  for (uint64_t k = 1; k < 64; ++k)
    for (const BITS b :
         {HALF, V(E(-2), TOP), V(E(-1), 0xC000000000000000), V(E(-2), 0xC000000000000000),
          V(E(-63), TOP), V(E(-3), 0xE000000000000000)}) {
      add(V(0, k), b);
      add(V(0, k * 0x0102030405060708 >> 1 | 1), b);
      add(V(1, TOP | k), b);
    }

  // Division: the remainder is half the divisor +-1/2, the nearest a
  // quotient of 64-bit significands gets to a tie. With N = 2q + 1 odd and
  // N * B = -delta (mod 2^65), A = (N * B + delta) / 2^65 gives
  // A * 2^64 = q * B + (B + delta) / 2.
  for (int i = 0; i < 20000; ++i) {
    const uint64_t sb = g() | TOP | 1;
    const int delta = i % 2 ? 1 : -1;
    const softext::U128 mask = (static_cast<softext::U128>(1) << 65) - 1;
    const softext::U128 n = (0 - static_cast<softext::U128>(delta) * INVERSE(sb)) & mask;
    if (n >> 64 == 0) continue;
    const softext::U128 high = static_cast<softext::U128>(sb) +
                               (static_cast<softext::U128>(static_cast<uint64_t>(n)) * sb >> 64);
    if (high >> 64 == 0) continue;  // A would lack its top bit
    const uint64_t sa = static_cast<uint64_t>(high >> 1) + (delta == 1);
    if (sa < TOP || sa >= sb) continue;
    for (const int target : {BIAS, 1, 0, -1, -40, 0x7FFE, 0x7FFF}) {
      const int eb = static_cast<int>(g() % 30000) + 100;
      const int ea = target + eb - BIAS + 1;  // A < B takes one off
      if (ea < 1 || ea > 0x7FFE) continue;
      add(V(static_cast<uint16_t>(ea), sa), V(static_cast<uint16_t>(eb), sb));
    }
  }
  // Exact quotients that tie once made denormal.
  for (uint64_t k = 1; k < 40; ++k)
    for (const int m : {2, 4, 6, 10})
      add(V(0, k * 0x0001000100010001 | k),
          V(static_cast<uint16_t>(E(0) + (m > 2) + (m > 4) + (m > 6)), TOP));

  // Rounding to double: the 11 (or, below its normal range, more) bits
  // it drops are exactly half, or half +-1 at the bottom.
  for (int i = 0; i < 4000; ++i) {
    const int ed = static_cast<int>(g() % 60) - 55;  // double's biased exponent, <= 4
    const int e = ed >= -1 && i % 3 == 0 ? 2046 - static_cast<int>(g() % 3) : ed;
    const int drop = e >= 1 ? 11 : 12 - e;
    if (drop > 64) continue;
    for (const int nudge : {0, 1, -1}) {
      const uint64_t s = TIE(g() | TOP, drop - 1) + static_cast<uint64_t>(nudge);
      if (s < TOP) continue;
      add(V(static_cast<uint16_t>(e + BIAS - 1023), s), ZERO);
    }
  }

  // Truncation: k + 1/2 and its neighbours at every integer size, and the
  // int64 range's ends.
  for (int e = -1; e <= 64; ++e) {
    for (const int nudge : {0, 1, -1}) {
      const int half = 62 - e;  // the bit worth 1/2
      uint64_t s = g() | TOP;
      if (half >= 0) s = TIE(s, half);
      s += static_cast<uint64_t>(nudge);
      if (s < TOP) continue;
      add(V(E(e), s), ZERO);
      add(MINUS(V(E(e), s)), ZERO);
    }
  }
  return v;
}

TEST(ExtendedAgainstX87, HalfwayCases) {
  DIFFERENCES diff;
  for (const INPUT &in : HALFWAYCASES()) diff.RUN(in);
  diff.EXPECTNONE("halfway cases");
}

TEST(ExtendedAgainstX87, HandCasesAreWhatTheUnitDoes) {
  DIFFERENCES diff;
  for (const ARITHCASE &c : ARITHCASES) diff.RUN({c.A, c.B, 0, 0});
  diff.EXPECTNONE("hand cases");
}

// Random inputs, weighted toward where the x87 is subtle: cancellation,
// results at the ends of the range, rounding bits in long runs.
class OPERANDS {
 public:
  explicit OPERANDS(uint64_t seed)
      : G(seed), EDGE(EDGES()), DOUBLES(EDGEDOUBLES()), INTS(EDGEINTEGERS()) {}

  INPUT NEXT() {
    INPUT in;
    in.A = VALUE();
    in.B = RELATED(in.A);
    in.D = DOUBLE();
    in.I = INTEGER();
    return in;
  }

 private:
  uint64_t PICK(uint64_t n) { return G() % n; }
  int SPREAD(int n) { return static_cast<int>(PICK(2 * static_cast<uint64_t>(n) + 1)) - n; }

  // Uniform bits, runs of ones and zeros (carries, ties), a few bits, or
  // next to a power of two.
  uint64_t SIGNIFICAND() {
    switch (PICK(6)) {
      case 0:
      case 1:
        return G();
      case 2:
      case 3: {
        // Each bit flips the run with chance 1/8: a prefix xor of a sparse mask.
        uint64_t x = G() & G() & G();
        for (int k = 1; k < 64; k <<= 1) x ^= x << k;
        return x;
      }
      case 4:
        return uint64_t{1} << PICK(64) | uint64_t{1} << PICK(64) |
               (PICK(2) ? 0 : G() >> (40 + PICK(24)));
      default:
        return PICK(2) ? ~uint64_t{0} - PICK(4) : TOP + PICK(4);
    }
  }

  BITS WITH(int e, uint64_t sig, bool neg) {
    return V(static_cast<uint16_t>(e | (neg ? NEGATIVE : 0)), e == 0 ? sig & ~TOP : sig | TOP);
  }

  BITS VALUE() {
    const bool neg = PICK(2) != 0;
    int e;
    switch (PICK(16)) {
      case 0:
        e = 1 + static_cast<int>(PICK(0x7FFE));  // anywhere
        break;
      case 1:
        e = 1 + static_cast<int>(PICK(80));  // the bottom of the normal range
        break;
      case 2:
        e = 0x7FFE - static_cast<int>(PICK(80));  // the top
        break;
      case 3:
        return WITH(0, SIGNIFICAND() >> (1 + PICK(63)), neg);  // denormal
      case 4:
        e = E(-1022) - static_cast<int>(PICK(70));  // double's bottom
        break;
      case 5:
        e = E(1022) + static_cast<int>(PICK(3));  // double's top
        break;
      case 6:
        e = E(static_cast<int>(PICK(66)) - 1);  // integer sizes
        break;
      case 7:
        return EDGE[PICK(EDGE.size())];
      case 8:
        return WITH(0x7FFF, PICK(4) == 0 ? TOP : SIGNIFICAND(), neg);  // infinity or NaN
      case 9:
        return softext::FROMINT64(SPREAD(1000));
      default:
        e = E(SPREAD(70));
        break;
    }
    return WITH(e, SIGNIFICAND(), neg);
  }

  // An operand for a: often one that makes a + b cancel or round at a's
  // last place, or a * b or a / b land at an end of the range.
  BITS RELATED(BITS a) {
    const int ea = softext::EXPONENT(a) == 0 ? 1 : softext::EXPONENT(a);
    const bool neg = PICK(2) != 0;
    const int edge = PICK(2) ? SPREAD(66) : 0x7FFE + SPREAD(3);
    switch (PICK(10)) {
      case 0: {  // nearly a
        uint64_t s = a.SIG + static_cast<uint64_t>(SPREAD(3));
        if (PICK(2)) s ^= uint64_t{1} << PICK(64);
        return WITH(std::clamp(ea + SPREAD(1), 1, 0x7FFE), s, neg);
      }
      case 1: {  // just below a's last place
        const int e = ea - 62 - static_cast<int>(PICK(6));
        return e >= 1 ? WITH(e, SIGNIFICAND(), neg) : VALUE();
      }
      case 2: {  // a * b near an end
        const int e = edge - ea + BIAS;
        return e >= 1 && e <= 0x7FFE ? WITH(e, SIGNIFICAND(), neg) : VALUE();
      }
      case 3: {  // a / b near an end
        const int e = ea - edge + BIAS;
        return e >= 1 && e <= 0x7FFE ? WITH(e, SIGNIFICAND(), neg) : VALUE();
      }
      default:
        return VALUE();
    }
  }

  uint64_t DOUBLE() {
    const uint64_t sign = G() & 0x8000000000000000;
    switch (PICK(5)) {
      case 0:
        return DOUBLES[PICK(DOUBLES.size())];
      case 1:
        return sign | G() >> 12;  // subnormal
      case 2:
        return G();
      default:
        return sign | (1 + PICK(2046)) << 52 | SIGNIFICAND() >> 12;
    }
  }

  int64_t INTEGER() {
    switch (PICK(3)) {
      case 0:
        return INTS[PICK(INTS.size())];
      case 1:
        return static_cast<int64_t>(G()) >> PICK(64);
      default:
        return static_cast<int64_t>(G());
    }
  }

  std::mt19937_64 G;
  const std::vector<BITS> EDGE;
  const std::vector<uint64_t> DOUBLES;
  const std::vector<int64_t> INTS;
};

TEST(ExtendedAgainstX87, RandomOperands) {
  OPERANDS operands(2026);
  DIFFERENCES diff;
  for (int i = 0; i < 300000; ++i) diff.RUN(operands.NEXT());
  diff.EXPECTNONE("random");
}

// The long run: count rounds of every operation, the counts printed.
int RANDOMRUN(uint64_t count, uint64_t seed) {
  OPERANDS operands(seed);
  DIFFERENCES diff;
  for (uint64_t i = 0; i < count; ++i) diff.RUN(operands.NEXT());
  uint64_t total = 0, different = 0;
  for (size_t k = 0; k < extdiff::OPERATIONCOUNT; ++k) {
    std::printf("%-12s %12" PRIu64 " compared  %" PRIu64 " different\n", OPERATIONS[k].NAME,
                diff.COUNT[k], diff.FOUND[k]);
    total += diff.COUNT[k];
    different += diff.FOUND[k];
  }
  std::printf("%-12s %12" PRIu64 " compared  %" PRIu64 " different (seed %" PRIu64 ")\n", "total",
              total, different, seed);
  for (const std::string &d : diff.FIRST) std::printf("%s\n", d.c_str());
  return different == 0 ? 0 : 1;
}

#endif  // RTL_HAS_X87

}  // namespace

int main(int argc, char **argv) {
  if (argc >= 3 && std::strcmp(argv[1], "--random") == 0) {
#if RTL_HAS_X87
    const uint64_t count = std::strtoull(argv[2], nullptr, 10);
    const uint64_t seed =
        argc >= 5 && std::strcmp(argv[3], "--seed") == 0 ? std::strtoull(argv[4], nullptr, 10) : 1;
    return RANDOMRUN(count, seed);
#else
    std::fprintf(stderr, "no x87 unit here to compare with\n");
    return 2;
#endif
  }
  // The programs' settings, as at their start: a trap calls the hook.
  CATCHTRAPS(THROWFAULT);
  SETFPU();
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
