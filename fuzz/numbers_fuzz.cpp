// The two number parsers on arbitrary tokens of up to 255 characters. A
// token is accepted exactly when the position is 0; a rejected one gives
// the value 0 and a position inside the token or just past it. The real
// parser may overflow (run-time error 205 in a program) but never raises
// an invalid operation or a division by zero; a decimal integer token is
// read to the same value by both parsers.
#include <cstdint>
#include <memory>

#include "fieldio/detail/conversions/inttext.h"
#include "fieldio/detail/conversions/realtext.h"
#include "fuzzcheck.h"

using namespace fieldio;
using namespace fieldio::conversions;
using namespace fieldio::extended;

namespace {

// A token of blanks and tabs, an optional sign and decimal digits only:
// its value when it fits a LONGINT, as both parsers must find it.
bool PLAINDECIMAL(const char *s, size_t n, bool &fits, int64_t &value) {
  size_t i = 0;
  while (i < n && (s[i] == ' ' || s[i] == '\t')) ++i;
  bool neg = false;
  if (i < n && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
  if (i == n) return false;
  int64_t v = 0;
  fits = true;
  for (; i < n; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    if (fits) v = v * 10 + (s[i] - '0');
    if (v > 2147483648) fits = false;
  }
  value = neg ? -v : v;
  fits = fits && value >= -2147483648LL && value <= 2147483647;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 255) return 0;
  // Exactly the token's bytes, so that reading past them is caught.
  const auto s = std::make_unique<char[]>(size + (size == 0));
  std::memcpy(s.get(), data, size);
  const auto len = static_cast<uint8_t>(size);

  LONGINT ipos;
  const LONGINT iv = PARSEINTEGER(s.get(), len, ipos);
  FUZZCHECK(ipos >= 0 && ipos <= static_cast<LONGINT>(size) + 1);
  if (ipos != 0) FUZZCHECK(iv == 0);

  // The traps masked, an overflow (205 in a program) shows as a flag.
  MASKTRAPS();
  CLEARFLAGS();
  LONGINT rpos;
  const EXTENDED rv = PARSEREAL(s.get(), len, rpos);
  const uint16_t flags = RAISEDFLAGS();
  FUZZCHECK(rpos >= 0 && rpos <= static_cast<LONGINT>(size) + 1);
  if (flags & TRAPOVERFLOW) return 0;  // nothing more to check
  FUZZCHECK((flags & (TRAPINVALID | TRAPZERODIVIDE)) == 0);
  if (rpos != 0) {
    FUZZCHECK(SAMEBITS(rv, EXTENDED(0)));
    return 0;
  }
  FUZZCHECK(rv == rv && rv - rv == 0);  // finite

  bool fits = false;
  int64_t value = 0;
  if (PLAINDECIMAL(s.get(), size, fits, value)) {
    FUZZCHECK((ipos == 0) == fits);
    if (fits) {
      FUZZCHECK(iv == value);
      FUZZCHECK(rv == static_cast<EXTENDED>(value));
    }
  }
  return 0;
}
