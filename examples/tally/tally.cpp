// tally: totals a column of amounts. Asks for a file that holds one amount
// a line, shows each with its line number and the running total, and ends
// with the count and the total. A program of its own on the fieldio
// runtime, built against the installed library (docs/FIELDIO.md).
#include <fieldio/options.h>
#include <fieldio/rtl.h>
#include <fieldio/statements.h>

using namespace fieldio;

TEXT AMOUNTS;
SHORTSTRING<255> FILENAME;
SMALLINT COUNT;
REAL AMOUNT;
REAL TOTAL;

const char *const USAGE =
    "Usage: tally\n"
    "   or: tally --help | --version\n"
    "\n"
    "Asks for the name of a file with one amount a line, shows each amount\n"
    "with its line number and the running total, then the count and the total.\n"
    "\n"
    "Exit status: 0 done, 2 bad argument, else the number of the run-time error.\n";
const char *const VERSION = "tally 1.0";

void MAINPROGRAM() {
  COMMANDLINE("tally", VERSION, USAGE);
  WRITE(OUTPUT, "File of amounts: ");
  READLN(INPUT, FILENAME);
  ASSIGN(AMOUNTS, FILENAME);
  RESET(AMOUNTS);
  IOCHECK();

  COUNT = 0;
  TOTAL = 0;
  for (;;) {
    const bool ATEND = ATEOF(AMOUNTS);
    IOCHECK();
    if (ATEND) break;
    // A malformed amount ends the program with 106, an amount beyond REAL
    // with 205; the count is a SMALLINT, so line 32768 is a range error.
    READLN(AMOUNTS, AMOUNT);
    if (!FITS<SMALLINT>(COUNT + 1)) RANGEERROR();
    COUNT = static_cast<SMALLINT>(COUNT + 1);
    TOTAL = TOTAL + AMOUNT;
    WRITELN(OUTPUT, COUNT, ": ", FIXED(AMOUNT, 10, 2), FIXED(TOTAL, 12, 2));
  }
  CLOSE(AMOUNTS);
  IOCHECK();

  WRITELN(OUTPUT, COUNT, " amounts, total ", FIXED(TOTAL, 0, 2));
}
