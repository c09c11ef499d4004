// gpasort end to end: the program runs in a child process in a fresh
// directory, with a record file and the two file names as its typed answers.
// The worked example and the failures that a platform decides are in the
// cross-platform table (cases/crossplatform.h).
#include "cases/gpasort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "child.h"
#include "fieldio/detail/errors/errors.h"
#include "runcase.h"

using namespace fieldio;

namespace {

using namespace gpasort;
using testsupport::CRLF;
using testsupport::OUTTO;

struct RECORD {
  std::string LINE;               // its record line, as echoed
  std::vector<std::string> LIST;  // the snapshot after its pass
};

// Records read highest GPA first: no pass exchanges anything.
std::vector<RECORD> INORDER(const std::vector<std::string> &lines) {
  std::vector<RECORD> records;
  for (size_t i = 0; i < lines.size(); ++i)
    records.push_back({lines[i], {lines.begin(), lines.begin() + static_cast<long>(i) + 1}});
  return records;
}

struct ROW {
  const char *NAME;
  std::string INPUT;              // the input file
  std::vector<RECORD> RECORDS;    // the records read in full, in order
  int ERROR = 0;                  // the run-time error that ends the run; 0: none
  std::string INNAME = "in.txt";  // the input file's name as the program holds it
  std::string TYPED = "";         // the console lines; empty: the two names
};

std::string CONSOLEOF(const ROW &c) {
  std::string s = DIALOGUE(c.INNAME, "out.txt");
  for (const auto &r : c.RECORDS) s += ECHO(c.INNAME, r.LINE) + SNAPSHOT(r.LIST);
  return c.ERROR == 0 ? s + CLOSING(c.INNAME, "out.txt") : s;
}

// After a failure the file, never closed, has its whole blocks only.
std::string FILEOF(const ROW &c) {
  std::string s;
  for (const auto &r : c.RECORDS) s += SNAPSHOT(r.LIST);
  return c.ERROR == 0 ? s : s.substr(0, testsupport::WHOLEBLOCKS(s.size()));
}

cases::CASE RUNOF(const ROW &r) {
  return {.NAME = r.NAME,
          .PROGRAM = "gpasort",
          .BEFORE = {{r.INNAME, r.INPUT}},
          .TYPED = r.TYPED.empty() ? r.INNAME + "\nout.txt\n" : r.TYPED,
          .CONSOLE = CONSOLEOF(r),
          .ERROR = r.ERROR,
          .AFTER = {{"out.txt", FILEOF(r)}, {r.INNAME, r.INPUT}}};
}

const std::string SMITH = COL("Smith") + " 20 3.50";
const std::string JONES = COL("Jones") + " 21 3.90";
const std::string A255(255, 'a');
const std::string ECOLE =
    "\xe9"
    "cole";  // a first byte above the ASCII range

const ROW ROWS[] = {
    {.NAME = "EmptyInputFile", .INPUT = "", .RECORDS = {}},
    {.NAME = "OneRecordLfLineEnd",
     .INPUT = COL("smith") + "20 3.5\n",
     .RECORDS = {{SMITH, {SMITH}}}},
    // Equal GPAs keep the reading order, also when a lower one lies between.
    {.NAME = "EqualGpasNeverExchanged",
     .INPUT = CRLF(COL("Ann") + "18 3.0\n" + COL("Bob") + "19 3\n" + COL("Cy") + "20 2.0\n" +
                   COL("Dee") + "21 3.00\n" + COL("Eve") + "22 3.0\n"),
     .RECORDS = {{COL("Ann") + " 18 3.00", {COL("Ann") + " 18 3.00"}},
                 {COL("Bob") + " 19 3.00", {COL("Ann") + " 18 3.00", COL("Bob") + " 19 3.00"}},
                 {COL("Cy") + " 20 2.00",
                  {COL("Ann") + " 18 3.00", COL("Bob") + " 19 3.00", COL("Cy") + " 20 2.00"}},
                 {COL("Dee") + " 21 3.00",
                  {COL("Ann") + " 18 3.00", COL("Bob") + " 19 3.00", COL("Dee") + " 21 3.00",
                   COL("Cy") + " 20 2.00"}},
                 {COL("Eve") + " 22 3.00",
                  {COL("Ann") + " 18 3.00", COL("Bob") + " 19 3.00", COL("Dee") + " 21 3.00",
                   COL("Eve") + " 22 3.00", COL("Cy") + " 20 2.00"}}}},
    // A new top GPA climbs one place in its own pass and one in the next.
    {.NAME = "HighGpaRisesOnePlacePerPass",
     .INPUT = CRLF(COL("Ann") + "18 3.9\n" + COL("Bob") + "19 3.5\n" + COL("Cy") + "20 3.0\n" +
                   COL("Dee") + "21 4.0\n" + COL("Eve") + "22 1.0\n"),
     .RECORDS = {{COL("Ann") + " 18 3.90", {COL("Ann") + " 18 3.90"}},
                 {COL("Bob") + " 19 3.50", {COL("Ann") + " 18 3.90", COL("Bob") + " 19 3.50"}},
                 {COL("Cy") + " 20 3.00",
                  {COL("Ann") + " 18 3.90", COL("Bob") + " 19 3.50", COL("Cy") + " 20 3.00"}},
                 {COL("Dee") + " 21 4.00",
                  {COL("Ann") + " 18 3.90", COL("Bob") + " 19 3.50", COL("Dee") + " 21 4.00",
                   COL("Cy") + " 20 3.00"}},
                 {COL("Eve") + " 22 1.00",
                  {COL("Ann") + " 18 3.90", COL("Dee") + " 21 4.00", COL("Bob") + " 19 3.50",
                   COL("Cy") + " 20 3.00", COL("Eve") + " 22 1.00"}}}},
    // The whole short line is the name; age and GPA come from the next line.
    {.NAME = "NameWithoutFillingBlanks",
     .INPUT = "smith 20 3.5\r\n21 2.0\r\n",
     .RECORDS = {{"Smith 20 3.5 21 2.00", {"Smith 20 3.5 21 2.00"}}}},
    {.NAME = "NameWithoutFillingBlanksThenName",
     .INPUT = "Smith 20 3.5\r\nJones 21 2.0\r\n",
     .RECORDS = {},
     .ERROR = INVALIDNUMBER},
    {.NAME = "AgeRightAfterNameColumn",
     .INPUT = "Wolfeschlegelsteinha33 2.5\r\n",
     .RECORDS = {{"Wolfeschlegelsteinha 33 2.50", {"Wolfeschlegelsteinha 33 2.50"}}}},
    {.NAME = "NameLineLongerThan20",
     .INPUT = "Montgomery-Wellington 20 3.5\r\n",
     .RECORDS = {},
     .ERROR = INVALIDNUMBER},
    {.NAME = "EmptyNameLine", .INPUT = "\r\n20 3.5\r\n", .RECORDS = {{" 20 3.50", {" 20 3.50"}}}},
    // Only a to z are capitalised; neighbours of that range stay as they are.
    {.NAME = "Capitalisation",
     .INPUT = CRLF(COL("adams") + "20 4.0\n" + COL("zoe") + "20 3.9\n" + COL("`tick") + "20 3.8\n" +
                   COL("{brace") + "20 3.7\n" + COL(" lead") + "20 3.6\n" + COL("9lives") +
                   "20 3.5\n" + COL(ECOLE) + "20 3.4\n" + COL("Baker") + "20 3.3\n"),
     .RECORDS =
         INORDER({COL("Adams") + " 20 4.00", COL("Zoe") + " 20 3.90", COL("`tick") + " 20 3.80",
                  COL("{brace") + " 20 3.70", COL(" lead") + " 20 3.60", COL("9lives") + " 20 3.50",
                  COL(ECOLE) + " 20 3.40", COL("Baker") + " 20 3.30"})},
    {.NAME = "TextAfterGpaIgnored",
     .INPUT = COL("smith") + "20 3.5 honours, year 2\r\n" + COL("jones") + "21 3.9 x\r\n",
     .RECORDS = {{SMITH, {SMITH}}, {JONES, {JONES, SMITH}}}},
    {.NAME = "LastLineWithoutLineEnd",
     .INPUT = COL("smith") + "20 3.5\r\n" + COL("jones") + "21 2.5",
     .RECORDS = {{SMITH, {SMITH}},
                 {COL("Jones") + " 21 2.50", {SMITH, COL("Jones") + " 21 2.50"}}}},
    {.NAME = "CtrlZEndsData",
     .INPUT = COL("smith") + "20 3.5\r\n\x1a" + COL("jones") + "21 2.5\r\n",
     .RECORDS = {{SMITH, {SMITH}}}},
    // One more cycle starts, and its GPA meets the end of the data.
    {.NAME = "TrailingEmptyLine",
     .INPUT = COL("smith") + "20 3.5\r\n\r\n",
     .RECORDS = {{SMITH, {SMITH}}},
     .ERROR = INVALIDNUMBER},
    {.NAME = "TrailingBlankLine",
     .INPUT = COL("smith") + "20 3.5\r\n   \r\n",
     .RECORDS = {{SMITH, {SMITH}}},
     .ERROR = INVALIDNUMBER},
    {.NAME = "MalformedGpa",
     .INPUT = COL("smith") + "20 3.5,\r\n",
     .RECORDS = {},
     .ERROR = INVALIDNUMBER},
    {.NAME = "AgeLimits",
     .INPUT = COL("max") + "32767 3.5\r\n" + COL("min") + "-32768 3.0\r\n",
     .RECORDS = INORDER({COL("Max") + " 32767 3.50", COL("Min") + " -32768 3.00"})},
    {.NAME = "Age40000",
     .INPUT = COL("smith") + "40000 3.5\r\n",
     .RECORDS = {},
     .ERROR = OUTOFRANGE},
    {.NAME = "Age32768",
     .INPUT = COL("smith") + "32768 3.5\r\n",
     .RECORDS = {},
     .ERROR = OUTOFRANGE},
    {.NAME = "AgeMinus32769",
     .INPUT = COL("smith") + "-32769 3.5\r\n",
     .RECORDS = {},
     .ERROR = OUTOFRANGE},
    // The range check comes before the GPA is read: 201, not 106.
    {.NAME = "AgeOutOfRangeBeforeGpa",
     .INPUT = COL("smith") + "20 3.5\r\n" + COL("jones") + "40000 junk\r\n",
     .RECORDS = {{SMITH, {SMITH}}},
     .ERROR = OUTOFRANGE},
    // A failure after two whole blocks of snapshots and 123 characters.
    {.NAME = "FailureKeepsWholeBlocks",
     .INPUT = CRLF(COL("a") + "20 3.9\n" + COL("b") + "20 3.8\n" + COL("c") + "20 3.7\n" +
                   COL("d") + "20 3.6\n" + COL("e") + "20 3.5\n" + COL("f") + "20 3.4x\n"),
     .RECORDS = INORDER({COL("A") + " 20 3.90", COL("B") + " 20 3.80", COL("C") + " 20 3.70",
                         COL("D") + " 20 3.60", COL("E") + " 20 3.50"}),
     .ERROR = INVALIDNUMBER},
    // Cut to 255 characters, the rest of the typed line skipped.
    {.NAME = "FileNameLongerThan255",
     .INPUT = COL("smith") + "20 3.5\r\n",
     .RECORDS = {{SMITH, {SMITH}}},
     .INNAME = A255,
     .TYPED = A255 + std::string(45, 'b') + "\nout.txt\n"},
};

GPA_CASETABLE(Table, GpasortCase, ConsoleAndOutputFile, cases::BUILT(ROWS, RUNOF));

// On a terminal the program waits for each answer only after its prompt
// is shown; an answer is typed only once the prompt has appeared.
TEST(GpasortTerminal, PromptsShownBeforeAnswersAreRead) {
  // The terminal echoes each typed line right after its prompt.
  testsupport::RUNCASE({.NAME = "PromptsShownBeforeAnswersAreRead",
                        .PROGRAM = "gpasort",
                        .BEFORE = {{"in.txt", COL("smith") + "20 3.5\r\n"}},
                        .TYPED = "in.txt\nout.txt\n",
                        .CONSOLE = BANNER + ASKIN + "in.txt\n" + ASKOUT + "out.txt\n" +
                                   NAMES("in.txt", "out.txt") + "\r\n" + ECHO("in.txt", SMITH) +
                                   SNAPSHOT({SMITH}) + CLOSING("in.txt", "out.txt"),
                        .AFTER = {{"out.txt", SNAPSHOT({SMITH})}},
                        .OUT = OUTTO::PTY,
                        .TYPEAFTER = {ASKIN, ASKOUT}});
}

// Empty answers bind both files to the console: the records are typed after
// the dialogue, ended by Ctrl-Z, and each snapshot line shows twice.
TEST(GpasortTerminal, EmptyAnswersBindTheConsole) {
  const std::string smith = COL("smith") + "20 3.5\n";
  const std::string jones = COL("jones") + "21 3.9\n";
  const std::string end = "\x1a\n";
  const std::string after_snapshot = "\r\n\r\n\r\n";  // the file's and the console's empty line
  const auto twice = [](const std::vector<std::string> &list) {
    std::string s = "Current contents of linked list: \r\nCurrent contents of linked list: \r\n";
    for (const auto &l : list) s += l + "\r\n" + l + "\r\n";
    return s + "\r\n\r\n";
  };
  testsupport::RUNCASE(
      {.NAME = "EmptyAnswersBindTheConsole",
       .PROGRAM = "gpasort",
       .TYPED = "\n\n" + smith + jones + end,
       .CONSOLE = BANNER + ASKIN + "\n" + ASKOUT + "\n" + NAMES("", "") + "\r\n" + smith +
                  ECHO("", SMITH) + twice({SMITH}) + jones + ECHO("", JONES) +
                  twice({JONES, SMITH}) + end + CLOSING("", ""),
       .OUT = OUTTO::PTY,
       .TYPEAFTER = {ASKIN, ASKOUT, NAMES("", "") + "\r\n", after_snapshot, after_snapshot}});
}

}  // namespace
