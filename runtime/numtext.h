// Integers to and from text, for the integer field reads and writes.
#pragma once

#include "rtl.h"

// The value of an integer token: blanks and tabs first, an optional sign,
// an optional base prefix ("$", "x", "X" or "0x" for 16, "%" for 2, "&"
// for 8), then digits. pos is 0 when the whole text was accepted,
// otherwise the 1-based index at which it stopped being acceptable, and
// the value is 0.
LONGINT PARSEINTEGER(const char *s, uint8_t len, LONGINT &pos);

// The decimal text of v, "-" first when negative; at most 11 characters.
void INT_STR(LONGINT v, SHORTSTRING<255> &s);
