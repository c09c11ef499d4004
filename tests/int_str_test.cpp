// LONGINT to text, checked against the standard library's conversion.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "fieldio/detail/conversions/inttext.h"

using namespace fieldio;
using namespace fieldio::conversions;

namespace {

// The text, and nothing written past it.
std::string TEXTOF(LONGINT v) {
  char s[INTTEXTMAX + 4];
  std::memset(s, '#', sizeof s);
  const uint8_t n = INT_STR(v, s);
  for (size_t i = n; i < sizeof s; ++i)
    if (s[i] != '#') return "written past the text";
  return std::string(s, n);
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
  for (const auto &c : cases) EXPECT_EQ(TEXTOF(c.v), c.s) << c.v;
}

// Each power of ten and its neighbours, where digit counts change.
TEST(IntStr, DigitCountBoundaries) {
  for (int64_t p = 1; p <= 1000000000; p *= 10) {
    for (int64_t v : {p - 1, p, p + 1, -(p - 1), -p, -(p + 1)}) {
      EXPECT_EQ(TEXTOF(static_cast<LONGINT>(v)), std::to_string(v)) << v;
    }
  }
}

}  // namespace
