// The x87 unit itself, as the reference that the software EXTENDED must
// match bit for bit: each operation runs in one asm block on operands in
// memory, under the programs' settings (64-bit precision, round to nearest)
// but with every exception masked, between an fnclex and an fnstsw, so the
// flags are exactly the ones that operation raised. x86-64 only.
#pragma once

#if defined(__x86_64__)

#include <cstdint>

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

// A two-operand instruction with a in st(0) and b in st(1): INSN computes
// st(0) := st(0) op st(1).
#define X87_BINARY(INSN)                                                     \
  RESULT r;                                                                  \
  const uint16_t cw = NEAREST;                                               \
  uint16_t sw;                                                               \
  __asm__ volatile(                                                          \
      "fldcw %[cw]\n\t"                                                      \
      "fldt %[b]\n\t"                                                        \
      "fldt %[a]\n\t"                                                        \
      "fnclex\n\t" INSN "\n\t"                                               \
      "fnstsw %[sw]\n\t"                                                     \
      "fstpt %[r]\n\t"                                                       \
      "fstp %%st(0)"                                                         \
      : [r] "=m"(r.VALUE), [sw] "=m"(sw)                                     \
      : [a] "m"(a), [b] "m"(b), [cw] "m"(cw)                                 \
      : "st", "st(1)");                                                      \
  r.FLAGS = sw & FLAGMASK;                                                   \
  return r

inline RESULT ADD(BITS a, BITS b) { X87_BINARY("fadd %%st(1), %%st"); }
inline RESULT SUB(BITS a, BITS b) { X87_BINARY("fsub %%st(1), %%st"); }
inline RESULT MUL(BITS a, BITS b) { X87_BINARY("fmul %%st(1), %%st"); }
inline RESULT DIV(BITS a, BITS b) { X87_BINARY("fdiv %%st(1), %%st"); }

#undef X87_BINARY

// A one-operand instruction on a in st(0) under control word CW.
#define X87_UNARY(INSN, CW)                                                  \
  RESULT r;                                                                  \
  const uint16_t cw = CW;                                                    \
  const uint16_t back = NEAREST;                                             \
  uint16_t sw;                                                               \
  __asm__ volatile(                                                          \
      "fldcw %[cw]\n\t"                                                      \
      "fldt %[a]\n\t"                                                        \
      "fnclex\n\t" INSN "\n\t"                                               \
      "fnstsw %[sw]\n\t"                                                     \
      "fstpt %[r]\n\t"                                                       \
      "fldcw %[back]"                                                        \
      : [r] "=m"(r.VALUE), [sw] "=m"(sw)                                     \
      : [a] "m"(a), [cw] "m"(cw), [back] "m"(back)                           \
      : "st");                                                               \
  r.FLAGS = sw & FLAGMASK;                                                   \
  return r

inline RESULT NEG(BITS a) { X87_UNARY("fchs", NEAREST); }
inline RESULT ABS(BITS a) { X87_UNARY("fabs", NEAREST); }
// The integer part toward zero: frndint under truncation.
inline RESULT INT(BITS a) { X87_UNARY("frndint", TOWARDZERO); }
// a - int(a): the subtraction is exact, so its rounding mode cannot show.
inline RESULT FRAC(BITS a) {
  X87_UNARY("fld %%st(0)\n\tfrndint\n\tfsubr %%st(1), %%st\n\tfstp %%st(1)", TOWARDZERO);
}

#undef X87_UNARY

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
#define X87_LOAD(INSN, SRC)                                                  \
  RESULT r;                                                                  \
  const uint16_t cw = NEAREST;                                               \
  uint16_t sw;                                                               \
  __asm__ volatile(                                                          \
      "fldcw %[cw]\n\t"                                                      \
      "fnclex\n\t" INSN " %[src]\n\t"                                       \
      "fnstsw %[sw]\n\t"                                                     \
      "fstpt %[r]"                                                           \
      : [r] "=m"(r.VALUE), [sw] "=m"(sw)                                     \
      : [src] "m"(SRC), [cw] "m"(cw)                                         \
      : "st");                                                               \
  r.FLAGS = sw & FLAGMASK;                                                   \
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
#define X87_STORE(INSN, T)                                                   \
  STORED<T> r;                                                               \
  const uint16_t cw = NEAREST;                                               \
  uint16_t sw;                                                               \
  __asm__ volatile(                                                          \
      "fldcw %[cw]\n\t"                                                      \
      "fldt %[a]\n\t"                                                        \
      "fnclex\n\t" INSN " %[r]\n\t"                                         \
      "fnstsw %[sw]"                                                         \
      : [r] "=m"(r.VALUE), [sw] "=m"(sw)                                     \
      : [a] "m"(a), [cw] "m"(cw)                                             \
      : "st");                                                               \
  r.FLAGS = sw & FLAGMASK;                                                   \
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
