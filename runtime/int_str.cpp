// LONGINT to decimal text, as a SHORTSTRING.
#include "numtext.h"

void INT_STR(LONGINT v, SHORTSTRING<255> &s) { s.LEN = INT_STR(v, s.CH); }
