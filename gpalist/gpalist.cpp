#include "rtl.h"

// placeholder until the program is written
void MAINPROGRAM() {}
