// The software EXTENDED against the x87 unit on operands the fuzzer
// chooses: two 80-bit values (made canonical), a double's bits and an
// integer. Every operation must give the unit's result bits and flags.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "extended_diff.h"
#include "fuzzcheck.h"

using namespace fieldio;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  uint8_t b[36] = {};
  std::memcpy(b, data, std::min(size, sizeof b));
  uint64_t sa, sb;
  uint16_t ea, eb;
  extdiff::INPUT in;
  std::memcpy(&sa, b, 8);
  std::memcpy(&ea, b + 8, 2);
  std::memcpy(&sb, b + 10, 8);
  std::memcpy(&eb, b + 18, 2);
  std::memcpy(&in.D, b + 20, 8);
  std::memcpy(&in.I, b + 28, 8);
  in.A = extdiff::CANONICAL(ea, sa);
  in.B = extdiff::CANONICAL(eb, sb);
  for (const extdiff::OPERATION &op : extdiff::OPERATIONS) {
    const std::string d = extdiff::DIFFERENCE(op, in);
    if (!d.empty()) std::fprintf(stderr, "%s\n", d.c_str());
    FUZZCHECK(d.empty());
  }
  return 0;
}
