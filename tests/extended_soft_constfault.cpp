// Compiled, never run: the compiler must refuse a constant whose
// computation the x87 would fault on, and accept the control case 0.
#include "fieldio/detail/extended/soft.h"

using namespace fieldio;

#if FAULTCASE == 1
constexpr EXTENDED X = EXTENDED(1) / EXTENDED(0);  // 200
#elif FAULTCASE == 2
constexpr EXTENDED X = EXTENDED(0) * FROMBITS(0x7FFF, softext::TOP);  // 207
#elif FAULTCASE == 3
constexpr EXTENDED X = FROMBITS(0x7FFE, ~uint64_t{0}) * 2;  // 205
#else
constexpr EXTENDED X = EXTENDED(1) / EXTENDED(3);
#endif

static_assert(X.RAW().SE != 0xFFFF);
