// Each operation of the software EXTENDED beside the x87 instruction it
// stands for, on one set of inputs, with both outcomes in one comparable
// form: the differential test and the fuzz target run the same table.
#pragma once

#include "fieldio/detail/processor/cpu.h"

#if RTL_HAS_X87

#include <bit>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <string>

#include "fieldio/detail/extended/soft_arith.h"
#include "fieldio/detail/extended/soft_convert.h"
#include "x87reference.h"

// Tests of the runtime: its names, unqualified.
using namespace fieldio;

namespace extdiff {

using softext::BITS;

// What one round of the table works on: two extended operands, the bits
// of a double and an integer (its low half for the 32-bit load).
struct INPUT {
  BITS A, B;
  uint64_t D;
  int64_t I;
};

// A result in one form for every operation: the value's bits (a double's
// or an integer's in WORD), or a comparison's relation in SE, and flags.
struct OUTCOME {
  uint64_t WORD;
  uint16_t SE;
  uint16_t FLAGS;
  bool operator==(const OUTCOME &) const = default;
};

inline x87::BITS HARDWARE(BITS a) { return {a.SIG, a.SE}; }
inline OUTCOME OF(softext::RESULT r) { return {r.VALUE.SIG, r.VALUE.SE, r.FLAGS}; }
inline OUTCOME OF(x87::RESULT r) { return {r.VALUE.SIG, r.VALUE.SE, r.FLAGS}; }
inline OUTCOME OF(BITS b) { return {b.SIG, b.SE, 0}; }

// fucomi's ZF, PF, CF for each relation.
inline uint16_t EFLAGS(softext::ORDER o) {
  switch (o) {
    case softext::ORDER::LESS:
      return 1;
    case softext::ORDER::EQUAL:
      return 4;
    case softext::ORDER::GREATER:
      return 0;
    default:
      return 7;
  }
}

struct OPERATION {
  const char *NAME;
  OUTCOME (*SOFT)(const INPUT &);
  OUTCOME (*HARD)(const INPUT &);
};

inline const OPERATION OPERATIONS[] = {
    {"add", [](const INPUT &in) { return OF(softext::ADD(in.A, in.B)); },
     [](const INPUT &in) { return OF(x87::ADD(HARDWARE(in.A), HARDWARE(in.B))); }},
    {"subtract", [](const INPUT &in) { return OF(softext::SUB(in.A, in.B)); },
     [](const INPUT &in) { return OF(x87::SUB(HARDWARE(in.A), HARDWARE(in.B))); }},
    {"multiply", [](const INPUT &in) { return OF(softext::MUL(in.A, in.B)); },
     [](const INPUT &in) { return OF(x87::MUL(HARDWARE(in.A), HARDWARE(in.B))); }},
    {"divide", [](const INPUT &in) { return OF(softext::DIV(in.A, in.B)); },
     [](const INPUT &in) { return OF(x87::DIV(HARDWARE(in.A), HARDWARE(in.B))); }},
    {"compare",
     [](const INPUT &in) {
       const softext::COMPARISON c = softext::COMPARE(in.A, in.B);
       return OUTCOME{0, EFLAGS(c.RELATION), c.FLAGS};
     },
     [](const INPUT &in) {
       const x87::COMPARISON c = x87::COMPARE(HARDWARE(in.A), HARDWARE(in.B));
       return OUTCOME{0, static_cast<uint16_t>(c.ZF << 2 | c.PF << 1 | c.CF), c.FLAGS};
     }},
    {"negate", [](const INPUT &in) { return OF(softext::NEG(in.A)); },
     [](const INPUT &in) { return OF(x87::NEG(HARDWARE(in.A))); }},
    {"absolute", [](const INPUT &in) { return OF(softext::ABS(in.A)); },
     [](const INPUT &in) { return OF(x87::ABS(HARDWARE(in.A))); }},
    {"intpart", [](const INPUT &in) { return OF(softext::INT(in.A)); },
     [](const INPUT &in) { return OF(x87::INT(HARDWARE(in.A))); }},
    {"fracpart", [](const INPUT &in) { return OF(softext::FRAC(in.A)); },
     [](const INPUT &in) { return OF(x87::FRAC(HARDWARE(in.A))); }},
    {"toint64",
     [](const INPUT &in) {
       const auto s = softext::TOINT64(in.A);
       return OUTCOME{static_cast<uint64_t>(s.VALUE), 0, s.FLAGS};
     },
     [](const INPUT &in) {
       const auto s = x87::TOINT64(HARDWARE(in.A));
       return OUTCOME{static_cast<uint64_t>(s.VALUE), 0, s.FLAGS};
     }},
    {"todouble",
     [](const INPUT &in) {
       const auto s = softext::TODOUBLE(in.A);
       return OUTCOME{std::bit_cast<uint64_t>(s.VALUE), 0, s.FLAGS};
     },
     [](const INPUT &in) {
       const auto s = x87::TODOUBLE(HARDWARE(in.A));
       return OUTCOME{s.VALUE, 0, s.FLAGS};
     }},
    {"fromdouble",
     [](const INPUT &in) { return OF(softext::FROMDOUBLE(std::bit_cast<double>(in.D))); },
     [](const INPUT &in) { return OF(x87::FROMDOUBLE(in.D)); }},
    {"fromint32",
     [](const INPUT &in) { return OF(softext::FROMINT64(static_cast<int32_t>(in.I))); },
     [](const INPUT &in) { return OF(x87::FROMINT32(static_cast<int32_t>(in.I))); }},
    {"fromint64", [](const INPUT &in) { return OF(softext::FROMINT64(in.I)); },
     [](const INPUT &in) { return OF(x87::FROMINT64(in.I)); }},
};

inline constexpr size_t OPERATIONCOUNT = sizeof OPERATIONS / sizeof OPERATIONS[0];

// Any 80 bits as the canonical encoding nearest to them: the integer bit
// set exactly when the exponent is not 0.
inline BITS CANONICAL(uint16_t se, uint64_t sig) {
  constexpr uint64_t TOP = softext::TOP;
  return {(se & 0x7FFF) == 0 ? sig & ~TOP : sig | TOP, se};
}

inline bool ISCANONICAL(BITS b) { return b == CANONICAL(b.SE, b.SIG); }

inline std::string HEX(BITS b) {
  char s[32];
  std::snprintf(s, sizeof s, "%04X:%016" PRIX64, b.SE, b.SIG);
  return s;
}

inline std::string HEX(const OUTCOME &o) {
  char s[48];
  std::snprintf(s, sizeof s, "%04X:%016" PRIX64 " flags %02X", o.SE, o.WORD, o.FLAGS);
  return s;
}

// Empty when software and hardware agree, else what differed.
inline std::string DIFFERENCE(const OPERATION &op, const INPUT &in) {
  const OUTCOME soft = op.SOFT(in), hard = op.HARD(in);
  if (soft == hard) return {};
  char d[64];
  std::snprintf(d, sizeof d, " d=%016" PRIX64 " i=%016" PRIX64, in.D, static_cast<uint64_t>(in.I));
  return std::string(op.NAME) + " a=" + HEX(in.A) + " b=" + HEX(in.B) + d + ": software " +
         HEX(soft) + ", x87 " + HEX(hard);
}

}  // namespace extdiff

#endif
