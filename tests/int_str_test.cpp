// LONGINT to text, checked against the standard library's conversion.
#include <gtest/gtest.h>

#include <string>

#include "numtext.h"

namespace {

std::string text(LONGINT v) {
  SHORTSTRING<255> s;
  s.LEN = 200;
  INT_STR(v, s);
  return std::string(s.CH, s.LEN);
}

TEST(IntStr, Table) {
  const struct {
    LONGINT v;
    const char *s;
  } cases[] = {
      {0, "0"},
      {1, "1"},
      {-1, "-1"},
      {-5, "-5"},
      {10, "10"},
      {-10, "-10"},
      {1000000000, "1000000000"},
      {2147483647, "2147483647"},
      {-2147483647, "-2147483647"},
      {-2147483647 - 1, "-2147483648"},
  };
  for (const auto &c : cases) EXPECT_EQ(text(c.v), c.s) << c.v;
}

// Each power of ten and its neighbours, where digit counts change.
TEST(IntStr, DigitCountBoundaries) {
  for (int64_t p = 1; p <= 1000000000; p *= 10) {
    for (int64_t v : {p - 1, p, p + 1, -(p - 1), -p, -(p + 1)}) {
      EXPECT_EQ(text(static_cast<LONGINT>(v)), std::to_string(v)) << v;
    }
  }
}

}  // namespace
