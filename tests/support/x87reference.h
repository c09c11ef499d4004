// The x87 unit itself, as the reference that the software EXTENDED must
// match bit for bit: each operation runs in one asm block on operands in
// memory, under the programs' settings (64-bit precision, round to nearest)
// but with every exception masked, between an fnclex and an fnstsw, so the
// flags are exactly the ones that operation raised. Only where the unit is.
#pragma once

#include "fieldio/detail/processor/cpu.h"

#if RTL_HAS_X87

#include <cstdint>

// Tests of the runtime: its names, unqualified.
using namespace fieldio;

namespace x87 {

// The 80-bit register image: significand, then sign and exponent.
struct BITS {
  uint64_t SIG;
  uint16_t SE;
  bool operator==(const BITS &) const = default;
};

struct RESULT {
  BITS VALUE;
  uint16_t FLAGS;  // IE DE ZE OE UE PE, as in the status word
};

constexpr uint16_t FLAGMASK = 0x3F;

// The programs' control word with the six exceptions masked; the same with
// rounding toward zero.
constexpr uint16_t NEAREST = 0x133F;
constexpr uint16_t TOWARDZERO = 0x1F3F;

// INSN on a in st(0) and b in st(1), under control word CW; it leaves its
// result in st(0), and b below it. The loads come before the fnclex (and
// an 80-bit load raises nothing anyway).
#define X87_ON(INSN, CW)                                       \
  RESULT r;                                                    \
  const uint16_t cw = CW;                                      \
  const uint16_t back = NEAREST;                               \
  uint16_t sw;                                                 \
  __asm__ volatile(                                            \
      "fldcw %[cw]\n\t"                                        \
      "fldt %[b]\n\t"                                          \
      "fldt %[a]\n\t"                                          \
      "fnclex\n\t" INSN                                        \
      "\n\t"                                                   \
      "fnstsw %[sw]\n\t"                                       \
      "fstpt %[r]\n\t"                                         \
      "fstp %%st(0)\n\t"                                       \
      "fldcw %[back]"                                          \
      : [r] "=m"(r.VALUE), [sw] "=m"(sw)                       \
      : [a] "m"(a), [b] "m"(b), [cw] "m"(cw), [back] "m"(back) \
      : "st", "st(1)", "st(2)");                               \
  r.FLAGS = sw & FLAGMASK;                                     \
  return r

inline RESULT ADD(BITS a, BITS b) { X87_ON("fadd %%st(1), %%st", NEAREST); }
inline RESULT SUB(BITS a, BITS b) { X87_ON("fsub %%st(1), %%st", NEAREST); }
inline RESULT MUL(BITS a, BITS b) { X87_ON("fmul %%st(1), %%st", NEAREST); }
inline RESULT DIV(BITS a, BITS b) { X87_ON("fdiv %%st(1), %%st", NEAREST); }

// One-operand instructions: b is a copy of a, and left alone.
#define X87_ON_ONE(INSN, CW) \
  const BITS b = a;          \
  X87_ON(INSN, CW)

inline RESULT NEG(BITS a) { X87_ON_ONE("fchs", NEAREST); }
inline RESULT ABS(BITS a) { X87_ON_ONE("fabs", NEAREST); }
// The integer part toward zero: frndint under truncation.
inline RESULT INT(BITS a) { X87_ON_ONE("frndint", TOWARDZERO); }
// a - int(a): the subtraction is exact, so its rounding mode cannot show.
inline RESULT FRAC(BITS a) {
  X87_ON_ONE("fld %%st(0)\n\tfrndint\n\tfsubr %%st(1), %%st\n\tfstp %%st(1)", TOWARDZERO);
}

#undef X87_ON_ONE
#undef X87_ON

// fucomi: the relation in ZF, PF, CF (unordered sets all three).
struct COMPARISON {
  bool ZF, PF, CF;
  uint16_t FLAGS;
};

inline COMPARISON COMPARE(BITS a, BITS b) {
  COMPARISON c;
  const uint16_t cw = NEAREST;
  uint16_t sw;
  __asm__ volatile(
      "fldcw %[cw]\n\t"
      "fldt %[b]\n\t"
      "fldt %[a]\n\t"
      "fnclex\n\t"
      "fucomi %%st(1), %%st\n\t"
      "setz %[z]\n\t"
      "setp %[p]\n\t"
      "setc %[c]\n\t"
      "fnstsw %[sw]\n\t"
      "fstp %%st(0)\n\t"
      "fstp %%st(0)"
      : [z] "=q"(c.ZF), [p] "=q"(c.PF), [c] "=q"(c.CF), [sw] "=m"(sw)
      : [a] "m"(a), [b] "m"(b), [cw] "m"(cw)
      : "st", "st(1)", "cc");
  c.FLAGS = sw & FLAGMASK;
  return c;
}

// A load from memory: INSN reads SRC, the flags are read before the
// value is stored back as 80 bits.
#define X87_LOAD(INSN, SRC)              \
  RESULT r;                              \
  const uint16_t cw = NEAREST;           \
  uint16_t sw;                           \
  __asm__ volatile(                      \
      "fldcw %[cw]\n\t"                  \
      "fnclex\n\t" INSN                  \
      " %[src]\n\t"                      \
      "fnstsw %[sw]\n\t"                 \
      "fstpt %[r]"                       \
      : [r] "=m"(r.VALUE), [sw] "=m"(sw) \
      : [src] "m"(SRC), [cw] "m"(cw)     \
      : "st");                           \
  r.FLAGS = sw & FLAGMASK;               \
  return r

inline RESULT FROMDOUBLE(uint64_t d) { X87_LOAD("fldl", d); }  // fld m64
inline RESULT FROMINT32(int32_t i) { X87_LOAD("fildl", i); }
inline RESULT FROMINT64(int64_t i) { X87_LOAD("fildll", i); }

#undef X87_LOAD

// A store to memory: the image in the other format and the flags.
template <typename T>
struct STORED {
  T VALUE;
  uint16_t FLAGS;
};

// a loaded, then stored by INSN.
#define X87_STORE(INSN, T)               \
  STORED<T> r;                           \
  const uint16_t cw = NEAREST;           \
  uint16_t sw;                           \
  __asm__ volatile(                      \
      "fldcw %[cw]\n\t"                  \
      "fldt %[a]\n\t"                    \
      "fnclex\n\t" INSN                  \
      " %[r]\n\t"                        \
      "fnstsw %[sw]"                     \
      : [r] "=m"(r.VALUE), [sw] "=m"(sw) \
      : [a] "m"(a), [cw] "m"(cw)         \
      : "st");                           \
  r.FLAGS = sw & FLAGMASK;               \
  return r

inline STORED<uint64_t> TODOUBLE(BITS a) { X87_STORE("fstpl", uint64_t); }  // fstp m64
// fisttp m64: truncation whatever the rounding mode.
inline STORED<int64_t> TOINT64(BITS a) { X87_STORE("fisttpll", int64_t); }

#undef X87_STORE

// Leaves the unit as a fresh process has it, bar the masks: nothing pending.
inline void SETTLE() {
  const uint16_t cw = NEAREST;
  __asm__ volatile("fnclex\n\tfldcw %0" : : "m"(cw));
}

}  // namespace x87

#endif
