// gpalist end to end: the program runs in a child process with a record
// file in a fresh directory and the two file names as its typed answers.
// The worked example and the failures that a platform decides are in the
// cross-platform table (cases/crossplatform.h).
#include "cases/gpalist.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "child.h"
#include "fieldio/detail/errors/errors.h"
#include "runcase.h"

using namespace fieldio;

namespace {

using namespace gpalist;
using testsupport::LINES;
using testsupport::OUTTO;

const std::string CLOSED = CLOSING("in.txt", "out.txt");

// One run with the input file in.txt and standard output in a pipe.
struct ROW {
  const char *NAME;
  std::string INFILE;   // in.txt
  std::string CONSOLE;  // standard output, before the report if there is one
  int ERROR = 0;        // run-time error that ends the run; 0: normal end
  std::string OUTFILE;  // out.txt afterwards
  std::optional<std::string> OLDOUT = std::nullopt;  // out.txt before the run
};

const std::string ANN = "Ann 20 3.500";
const std::string ANNREC = "Ann\n20\n3.5\n";
const std::string BOB = "Bob 21 2.250";
const std::string LONGNAME = std::string(255, 'L');

const ROW ROWS[] = {
    {.NAME = "EmptyInputFile",
     .INFILE = "",
     .CONSOLE = HEAD,
     .ERROR = INVALIDNUMBER,
     .OUTFILE = ""},
    {.NAME = "TrailingEmptyLine",
     .INFILE = "Ann\r\n20\r\n3.5\r\n\r\n",
     .CONSOLE = HEAD + BLOCK(ANN, {ANN}),
     .ERROR = INVALIDNUMBER,
     .OUTFILE = ""},
    {.NAME = "TrailingBlankLine",
     .INFILE = "Ann\r\n20\r\n3.5\r\n   \r\n",
     .CONSOLE = HEAD + BLOCK(ANN, {ANN}),
     .ERROR = INVALIDNUMBER,
     .OUTFILE = ""},
    {.NAME = "LastGpaWithoutLineEnd",
     .INFILE = "Ann\r\n20\r\n3.5\r\nBob\r\n21\r\n2.25",
     .CONSOLE = HEAD + BLOCK(ANN, {ANN}) + BLOCK(BOB, {ANN, BOB}) + CLOSED,
     .OUTFILE = LINES({ANN, BOB})},
    {.NAME = "CtrlZAfterLastRecord",
     .INFILE = "Ann\r\n20\r\n3.5\r\n\x1a"
               "Bob\r\n21\r\n2.25\r\n",
     .CONSOLE = HEAD + BLOCK(ANN, {ANN}) + CLOSED,
     .OUTFILE = LINES({ANN})},
    {.NAME = "LfAndLoneCrLineEnds",
     .INFILE = "Ann\n20\n3.5\rBob\r21\r\n2.25\n",
     .CONSOLE = HEAD + BLOCK(ANN, {ANN}) + BLOCK(BOB, {ANN, BOB}) + CLOSED,
     .OUTFILE = LINES({ANN, BOB})},
    {.NAME = "LastRecordSurnameOnly",
     .INFILE = ANNREC + "Bob\n",
     .CONSOLE = HEAD + BLOCK(ANN, {ANN}),
     .ERROR = INVALIDNUMBER,
     .OUTFILE = ""},
    {.NAME = "LastRecordWithoutGpa",
     .INFILE = ANNREC + "Bob\n21\n",
     .CONSOLE = HEAD + BLOCK(ANN, {ANN}),
     .ERROR = INVALIDNUMBER,
     .OUTFILE = ""},
    {.NAME = "SurnameOver255Characters",
     .INFILE = LONGNAME + std::string(45, 'x') + "\n20\n3.5\n",
     .CONSOLE = HEAD + BLOCK(LONGNAME + " 20 3.500", {LONGNAME + " 20 3.500"}) + CLOSED,
     .OUTFILE = LINES({LONGNAME + " 20 3.500"})},
    {.NAME = "SurnameWithBlanks",
     .INFILE = "  Lee  \n30\n2.5\n",
     .CONSOLE = HEAD + BLOCK("  Lee   30 2.500", {"  Lee   30 2.500"}) + CLOSED,
     .OUTFILE = LINES({"  Lee   30 2.500"})},
    {.NAME = "EmptySurname",
     .INFILE = "\n30\n2.5\n",
     .CONSOLE = HEAD + BLOCK(" 30 2.500", {" 30 2.500"}) + CLOSED,
     .OUTFILE = LINES({" 30 2.500"})},
    {.NAME = "EqualGpasEndAsXZY",
     .INFILE = "X\n1\n3\nY\n2\n3.0\nZ\n3\n3.00\n",
     .CONSOLE = HEAD + BLOCK("X 1 3.000", {"X 1 3.000"}) +
                BLOCK("Y 2 3.000", {"X 1 3.000", "Y 2 3.000"}) +
                BLOCK("Z 3 3.000", {"X 1 3.000", "Z 3 3.000", "Y 2 3.000"}) + CLOSED,
     .OUTFILE = LINES({"X 1 3.000", "Z 3 3.000", "Y 2 3.000"})},
    {.NAME = "AgesAtBothBounds",
     .INFILE = "Max\n32767\n1\nMin\n-32768\n2\n",
     .CONSOLE = HEAD + BLOCK("Max 32767 1.000", {"Max 32767 1.000"}) +
                BLOCK("Min -32768 2.000", {"Min -32768 2.000", "Max 32767 1.000"}) + CLOSED,
     .OUTFILE = LINES({"Min -32768 2.000", "Max 32767 1.000"})},
    // Above the range in the cross-platform table; below it here.
    {.NAME = "AgeBelowRange",
     .INFILE = "Bob\n-32769\n2\n",
     .CONSOLE = HEAD,
     .ERROR = OUTOFRANGE,
     .OUTFILE = ""},
    {.NAME = "GpaNotANumber",
     .INFILE = "Bob\n20\n3,5\n",
     .CONSOLE = HEAD,
     .ERROR = INVALIDNUMBER,
     .OUTFILE = ""},
    {.NAME = "NegativeGpaAndGpaAbove4",
     .INFILE = "Neg\n20\n-1\nBig\n21\n12.5\nMid\n22\n3\n",
     .CONSOLE = HEAD + BLOCK("Neg 20 -1.000", {"Neg 20 -1.000"}) +
                BLOCK("Big 21 12.500", {"Big 21 12.500", "Neg 20 -1.000"}) +
                BLOCK("Mid 22 3.000", {"Big 21 12.500", "Mid 22 3.000", "Neg 20 -1.000"}) + CLOSED,
     .OUTFILE = LINES({"Big 21 12.500", "Mid 22 3.000", "Neg 20 -1.000"})},
    {.NAME = "OldOutputEmptiedBeforeReading",
     .INFILE = "Ann\n20\n",
     .CONSOLE = HEAD,
     .ERROR = INVALIDNUMBER,
     .OUTFILE = "",
     .OLDOUT = "old contents\r\n"},
};

cases::CASE RUNOF(const ROW &r) {
  cases::CASE c{.NAME = r.NAME,
                .PROGRAM = "gpalist",
                .BEFORE = {{"in.txt", r.INFILE}},
                .TYPED = "in.txt\nout.txt\n",
                .CONSOLE = r.CONSOLE,
                .ERROR = r.ERROR,
                .AFTER = {{"out.txt", r.OUTFILE}, {"in.txt", r.INFILE}}};
  if (r.OLDOUT) c.BEFORE.push_back({"out.txt", *r.OLDOUT});
  return c;
}

GPA_CASETABLE(Cases, GpalistRun, ConsoleOutputFileAndExitCode, cases::BUILT(ROWS, RUNOF));

// On a terminal: the program's texts and the echo of what is typed. Each
// answer is typed only once its prompt is on the screen; a prompt held back
// until after the answer would leave both sides waiting.
struct TERMINALCASE {
  const char *NAME;
  std::optional<std::string> INFILE;  // in.txt
  std::string TYPED;
  std::string SCREEN;
  std::optional<std::string> OUTFILE;  // out.txt
  // What the screen shows before each line of TYPED is typed.
  std::vector<std::string> TYPEAFTER = {"stored?\r\n", "have?\r\n"};
};

const TERMINALCASE TERMINALCASES[] = {
    {.NAME = "WorkedExample",
     .INFILE = WORKEDINPUT,
     .TYPED = "in.txt\nout.txt\n",
     .SCREEN = BANNER + ASKIN + "in.txt\n" + ASKOUT + "out.txt\n" + WORKEDRECORDS + CLOSED,
     .OUTFILE = WORKEDOUTPUT},
    // Ctrl-D at the first prompt hands over an empty read. The name typed
    // after it is still the answer, and the run goes on as the worked
    // example.
    {.NAME = "EndKeyBeforeTheAnswerLosesNoLine",
     .INFILE = WORKEDINPUT,
     .TYPED = "\x04in.txt\nout.txt\n",
     .SCREEN = BANNER + ASKIN + "in.txt\n" + ASKOUT + "out.txt\n" + WORKEDRECORDS + CLOSED,
     .OUTFILE = WORKEDOUTPUT,
     .TYPEAFTER = {"stored?\r\n", "", "have?\r\n"}},
    {.NAME = "EmptyInputNameReadsRecordsFromConsole",
     .INFILE = std::nullopt,
     .TYPED = "\nout.txt\nAnn\n20\n3.5\n\x04",
     .SCREEN = BANNER + ASKIN + "\n" + ASKOUT + "out.txt\n" + "Ann\n20\n3.5\n" + BLOCK(ANN, {ANN}) +
               CLOSING("", "out.txt"),
     .OUTFILE = LINES({ANN})},
    {.NAME = "EmptyOutputNameListsOnConsole",
     .INFILE = ANNREC + "Bob\n21\n2.25\n",
     .TYPED = "in.txt\n\n",
     .SCREEN = BANNER + ASKIN + "in.txt\n" + ASKOUT + "\n" + BLOCK(ANN, {ANN}) +
               BLOCK(BOB, {ANN, BOB}) + LINES({ANN, BOB}) + CLOSING("in.txt", ""),
     .OUTFILE = std::nullopt},
};

cases::CASE ONTERMINAL(const TERMINALCASE &t) {
  cases::CASE c{.NAME = t.NAME,
                .PROGRAM = "gpalist",
                .TYPED = t.TYPED,
                .CONSOLE = t.SCREEN,
                .AFTER = {{"out.txt", t.OUTFILE}},
                .OUT = OUTTO::PTY,
                .TYPEAFTER = t.TYPEAFTER};
  if (t.INFILE) c.BEFORE = {{"in.txt", *t.INFILE}};
  return c;
}

GPA_CASETABLE(Cases, GpalistTerminal, ScreenAndOutputFile, cases::BUILT(TERMINALCASES, ONTERMINAL));

}  // namespace
