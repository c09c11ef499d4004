// gpasort end to end: the program runs in a child process in a fresh
// directory, with a record file and the two file names as its typed answers.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "child.h"

namespace {

using testsupport::Stdout;

std::string Crlf(const std::string &lf) {
  std::string s;
  for (char c : lf) {
    if (c == '\n') s += '\r';
    s += c;
  }
  return s;
}

// A name filled with blanks to the 20-character column.
std::string Col(const std::string &name) { return name + std::string(20 - name.size(), ' '); }

const std::string BANNER =
    "\r\nSTARTING PROGRAM\r\n\r\n"
    "This program reads a given file of Student Records and sorts and prints them to\r\n"
    "the screen and an output file.  A Student Record includes Last name, age, and GPA.\r\n";
const std::string ASKIN = "Please enter the input file name (Ex. file.txt): ";
const std::string ASKOUT = "Please enter the output file name (Ex. file.txt): ";

std::string Names(const std::string &in, const std::string &out) {
  return "The input file is: " + in + "\r\nThe output file is: " + out + "\r\n";
}

// What a pipe receives before the first record: no echo of the answers.
std::string Dialogue(const std::string &in, const std::string &out) {
  return BANNER + ASKIN + ASKOUT + Names(in, out) + "\r\n";
}

std::string Closing(const std::string &in, const std::string &out) {
  return "Just a reminder that:\r\n" + Names(in, out) + "\r\nEND OF PROGRAM\r\n";
}

std::string Echo(const std::string &in, const std::string &line) {
  return "Reading in from " + in + ": " + line + "\r\n";
}

std::string Snapshot(const std::vector<std::string> &list) {
  std::string s = "Current contents of linked list: \r\n";
  for (const auto &l : list) s += l + "\r\n";
  return s + "\r\n";
}

// What a file stream has written when the program ends without closing it:
// the whole blocks only, and a block just filled waits for one more character.
size_t WrittenBlocks(size_t n) { return n == 0 ? 0 : (n - 1) / 256 * 256; }

// A report line: its head, eight upper-case hexadecimal digits, CR LF.
bool IsAddressLine(const std::string &line, const std::string &head) {
  if (line.size() != head.size() + 10 || !line.starts_with(head) || !line.ends_with("\r\n"))
    return false;
  return std::all_of(line.begin() + static_cast<long>(head.size()), line.end() - 2,
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); });
}

// The run-time error report after everything else; its addresses vary.
void ExpectReport(const std::string &out, const std::string &before, int number) {
  const std::string first = "Runtime error " + std::to_string(number) + " at $";
  EXPECT_EQ(out.substr(0, before.size() + first.size()), before + first);
  std::vector<std::string> lines;
  for (size_t at = std::min(before.size(), out.size()); at < out.size();) {
    const size_t crlf = out.find("\r\n", at);
    const size_t end = crlf == std::string::npos ? out.size() : crlf + 2;
    lines.push_back(out.substr(at, end - at));
    at = end;
  }
  ASSERT_GE(lines.size(), 4u) << out.substr(before.size());
  EXPECT_TRUE(IsAddressLine(lines[0], first)) << lines[0];
  EXPECT_EQ(lines[1], "  $" + lines[0].substr(first.size()));  // the same address
  for (size_t i = 2; i + 1 < lines.size(); ++i)
    EXPECT_TRUE(IsAddressLine(lines[i], "  $")) << lines[i];
  EXPECT_EQ(lines.back(), "\r\n");
}

struct Record {
  std::string line;               // its record line, as echoed
  std::vector<std::string> list;  // the snapshot after its pass
};

// Records read highest GPA first: no pass exchanges anything.
std::vector<Record> InOrder(const std::vector<std::string> &lines) {
  std::vector<Record> records;
  for (size_t i = 0; i < lines.size(); ++i)
    records.push_back({lines[i], {lines.begin(), lines.begin() + static_cast<long>(i) + 1}});
  return records;
}

struct Case {
  const char *name;
  std::optional<std::string> input;  // the input file; none: it does not exist
  std::vector<Record> records;       // the records read in full, in order
  int error = 0;                     // the run-time error that ends the run; 0: none
  std::string in_name = "in.txt";    // the names as the program holds them
  std::string out_name = "out.txt";
  std::string typed = "";            // the console lines; empty: the two names
  bool creates_output = true;        // false: the output file is never opened
};

void PrintTo(const Case &c, std::ostream *os) { *os << c.name; }

std::string ConsoleOf(const Case &c) {
  std::string s = Dialogue(c.in_name, c.out_name);
  for (const auto &r : c.records) s += Echo(c.in_name, r.line) + Snapshot(r.list);
  return c.error == 0 ? s + Closing(c.in_name, c.out_name) : s;
}

std::string FileOf(const Case &c) {
  std::string s;
  for (const auto &r : c.records) s += Snapshot(r.list);
  return s;
}

void Check(const Case &c) {
  const std::string dir = testsupport::make_temp_dir();
  if (c.input) testsupport::write_file(dir + "/" + c.in_name, *c.input);
  const std::string typed = c.typed.empty() ? c.in_name + "\n" + c.out_name + "\n" : c.typed;
  const auto r = testsupport::run({GPASORT_PATH}, {.stdin_bytes = typed, .cwd = dir});
  ASSERT_FALSE(r.timed_out);
  EXPECT_EQ(r.exit_code, c.error);

  const std::string console = ConsoleOf(c);
  if (c.error == 0)
    EXPECT_EQ(r.out, console);
  else
    ExpectReport(r.out, console, c.error);

  const std::string out_path = dir + "/" + c.out_name;
  if (!c.creates_output) {
    if (c.out_name == c.in_name)
      EXPECT_EQ(testsupport::read_file(out_path), *c.input);
    else
      EXPECT_FALSE(testsupport::file_exists(out_path));
    return;
  }
  ASSERT_TRUE(testsupport::file_exists(out_path));
  const std::string file = FileOf(c);
  EXPECT_EQ(testsupport::read_file(out_path),
            c.error == 0 ? file : file.substr(0, WrittenBlocks(file.size())));
}

const std::string SMITH = Col("Smith") + " 20 3.50";
const std::string JONES = Col("Jones") + " 21 3.90";
const std::string A255(255, 'a');
const std::string ECOLE = "\xe9" "cole";  // a first byte above the ASCII range

const Case CASES[] = {
    {.name = "EmptyInputFile", .input = "", .records = {}},
    {.name = "OneRecordLfLineEnd",
     .input = Col("smith") + "20 3.5\n",
     .records = {{SMITH, {SMITH}}}},
    // Equal GPAs keep the reading order, also when a lower one lies between.
    {.name = "EqualGpasNeverExchanged",
     .input = Crlf(Col("Ann") + "18 3.0\n" + Col("Bob") + "19 3\n" + Col("Cy") + "20 2.0\n" +
                   Col("Dee") + "21 3.00\n" + Col("Eve") + "22 3.0\n"),
     .records = {{Col("Ann") + " 18 3.00", {Col("Ann") + " 18 3.00"}},
                 {Col("Bob") + " 19 3.00", {Col("Ann") + " 18 3.00", Col("Bob") + " 19 3.00"}},
                 {Col("Cy") + " 20 2.00",
                  {Col("Ann") + " 18 3.00", Col("Bob") + " 19 3.00", Col("Cy") + " 20 2.00"}},
                 {Col("Dee") + " 21 3.00",
                  {Col("Ann") + " 18 3.00", Col("Bob") + " 19 3.00", Col("Dee") + " 21 3.00",
                   Col("Cy") + " 20 2.00"}},
                 {Col("Eve") + " 22 3.00",
                  {Col("Ann") + " 18 3.00", Col("Bob") + " 19 3.00", Col("Dee") + " 21 3.00",
                   Col("Eve") + " 22 3.00", Col("Cy") + " 20 2.00"}}}},
    // A new top GPA climbs one place in its own pass and one in the next.
    {.name = "HighGpaRisesOnePlacePerPass",
     .input = Crlf(Col("Ann") + "18 3.9\n" + Col("Bob") + "19 3.5\n" + Col("Cy") + "20 3.0\n" +
                   Col("Dee") + "21 4.0\n" + Col("Eve") + "22 1.0\n"),
     .records = {{Col("Ann") + " 18 3.90", {Col("Ann") + " 18 3.90"}},
                 {Col("Bob") + " 19 3.50", {Col("Ann") + " 18 3.90", Col("Bob") + " 19 3.50"}},
                 {Col("Cy") + " 20 3.00",
                  {Col("Ann") + " 18 3.90", Col("Bob") + " 19 3.50", Col("Cy") + " 20 3.00"}},
                 {Col("Dee") + " 21 4.00",
                  {Col("Ann") + " 18 3.90", Col("Bob") + " 19 3.50", Col("Dee") + " 21 4.00",
                   Col("Cy") + " 20 3.00"}},
                 {Col("Eve") + " 22 1.00",
                  {Col("Ann") + " 18 3.90", Col("Dee") + " 21 4.00", Col("Bob") + " 19 3.50",
                   Col("Cy") + " 20 3.00", Col("Eve") + " 22 1.00"}}}},
    // The whole short line is the name; age and GPA come from the next line.
    {.name = "NameWithoutFillingBlanks",
     .input = "smith 20 3.5\r\n21 2.0\r\n",
     .records = {{"Smith 20 3.5 21 2.00", {"Smith 20 3.5 21 2.00"}}}},
    {.name = "NameWithoutFillingBlanksThenName",
     .input = "Smith 20 3.5\r\nJones 21 2.0\r\n",
     .records = {},
     .error = 106},
    {.name = "AgeRightAfterNameColumn",
     .input = "Wolfeschlegelsteinha33 2.5\r\n",
     .records = {{"Wolfeschlegelsteinha 33 2.50", {"Wolfeschlegelsteinha 33 2.50"}}}},
    {.name = "NameLineLongerThan20",
     .input = "Montgomery-Wellington 20 3.5\r\n",
     .records = {},
     .error = 106},
    {.name = "EmptyNameLine", .input = "\r\n20 3.5\r\n", .records = {{" 20 3.50", {" 20 3.50"}}}},
    // Only a to z are capitalised; neighbours of that range stay as they are.
    {.name = "Capitalisation",
     .input = Crlf(Col("adams") + "20 4.0\n" + Col("zoe") + "20 3.9\n" + Col("`tick") +
                   "20 3.8\n" + Col("{brace") + "20 3.7\n" + Col(" lead") + "20 3.6\n" +
                   Col("9lives") + "20 3.5\n" + Col(ECOLE) + "20 3.4\n" + Col("Baker") +
                   "20 3.3\n"),
     .records = InOrder({Col("Adams") + " 20 4.00", Col("Zoe") + " 20 3.90",
                         Col("`tick") + " 20 3.80", Col("{brace") + " 20 3.70",
                         Col(" lead") + " 20 3.60", Col("9lives") + " 20 3.50",
                         Col(ECOLE) + " 20 3.40", Col("Baker") + " 20 3.30"})},
    {.name = "TextAfterGpaIgnored",
     .input = Col("smith") + "20 3.5 honours, year 2\r\n" + Col("jones") + "21 3.9 x\r\n",
     .records = {{SMITH, {SMITH}}, {JONES, {JONES, SMITH}}}},
    {.name = "LastLineWithoutLineEnd",
     .input = Col("smith") + "20 3.5\r\n" + Col("jones") + "21 2.5",
     .records = {{SMITH, {SMITH}}, {Col("Jones") + " 21 2.50", {SMITH, Col("Jones") + " 21 2.50"}}}},
    {.name = "CtrlZEndsData",
     .input = Col("smith") + "20 3.5\r\n\x1a" + Col("jones") + "21 2.5\r\n",
     .records = {{SMITH, {SMITH}}}},
    // One more cycle starts, and its GPA meets the end of the data.
    {.name = "TrailingEmptyLine",
     .input = Col("smith") + "20 3.5\r\n\r\n",
     .records = {{SMITH, {SMITH}}},
     .error = 106},
    {.name = "TrailingBlankLine",
     .input = Col("smith") + "20 3.5\r\n   \r\n",
     .records = {{SMITH, {SMITH}}},
     .error = 106},
    {.name = "MalformedGpa", .input = Col("smith") + "20 3.5,\r\n", .records = {}, .error = 106},
    {.name = "AgeLimits",
     .input = Col("max") + "32767 3.5\r\n" + Col("min") + "-32768 3.0\r\n",
     .records = InOrder({Col("Max") + " 32767 3.50", Col("Min") + " -32768 3.00"})},
    {.name = "Age40000", .input = Col("smith") + "40000 3.5\r\n", .records = {}, .error = 201},
    {.name = "Age32768", .input = Col("smith") + "32768 3.5\r\n", .records = {}, .error = 201},
    {.name = "AgeMinus32769", .input = Col("smith") + "-32769 3.5\r\n", .records = {}, .error = 201},
    // The range check comes before the GPA is read: 201, not 106.
    {.name = "AgeOutOfRangeBeforeGpa",
     .input = Col("smith") + "20 3.5\r\n" + Col("jones") + "40000 junk\r\n",
     .records = {{SMITH, {SMITH}}},
     .error = 201},
    {.name = "GpaTooLargeForReal", .input = Col("smith") + "20 1E400\r\n", .records = {}, .error = 205},
    {.name = "SameNameForBothFiles",
     .input = Col("smith") + "20 3.5\r\n",
     .records = {},
     .error = 5,
     .out_name = "in.txt",
     .creates_output = false},
    {.name = "MissingInputFile", .input = std::nullopt, .records = {}, .error = 2,
     .creates_output = false},
    // Cut to 255 characters, the rest of the typed line skipped.
    {.name = "FileNameLongerThan255",
     .input = Col("smith") + "20 3.5\r\n",
     .records = {{SMITH, {SMITH}}},
     .in_name = A255,
     .typed = A255 + std::string(45, 'b') + "\nout.txt\n"},
};

class GpasortCase : public testing::TestWithParam<Case> {};

TEST_P(GpasortCase, ConsoleAndOutputFile) { Check(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Table, GpasortCase, testing::ValuesIn(CASES),
                         [](const testing::TestParamInfo<Case> &i) { return i.param.name; });

const std::string WORKED_INPUT =
    "adams               19 3.00\r\n"
    "Baker               20 2.50\r\n"
    "Clark               22 3.75\r\n"
    "Diaz                21 4.00\r\n";

const std::string WORKED_SNAPSHOTS = Crlf(R"(Current contents of linked list: 
Adams                19 3.00

Current contents of linked list: 
Adams                19 3.00
Baker                20 2.50

Current contents of linked list: 
Adams                19 3.00
Clark                22 3.75
Baker                20 2.50

Current contents of linked list: 
Clark                22 3.75
Adams                19 3.00
Diaz                 21 4.00
Baker                20 2.50

)");

// Everything after the two answers, up to the end.
const std::string WORKED_CONSOLE = Crlf(R"(The input file is: students.txt
The output file is: report.txt

Reading in from students.txt: Adams                19 3.00
Current contents of linked list: 
Adams                19 3.00

Reading in from students.txt: Baker                20 2.50
Current contents of linked list: 
Adams                19 3.00
Baker                20 2.50

Reading in from students.txt: Clark                22 3.75
Current contents of linked list: 
Adams                19 3.00
Clark                22 3.75
Baker                20 2.50

Reading in from students.txt: Diaz                 21 4.00
Current contents of linked list: 
Clark                22 3.75
Adams                19 3.00
Diaz                 21 4.00
Baker                20 2.50

Just a reminder that:
The input file is: students.txt
The output file is: report.txt

END OF PROGRAM
)");

TEST(Gpasort, WorkedExample) {
  const std::string dir = testsupport::make_temp_dir();
  testsupport::write_file(dir + "/students.txt", WORKED_INPUT);
  const auto r = testsupport::run(
      {GPASORT_PATH}, {.stdin_bytes = "students.txt\nreport.txt\n", .cwd = dir});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, Crlf(R"(
STARTING PROGRAM

This program reads a given file of Student Records and sorts and prints them to
the screen and an output file.  A Student Record includes Last name, age, and GPA.
Please enter the input file name (Ex. file.txt): )") +
                       "Please enter the output file name (Ex. file.txt): " + WORKED_CONSOLE);
  const std::string file = testsupport::read_file(dir + "/report.txt");
  EXPECT_EQ(file, WORKED_SNAPSHOTS);
  EXPECT_EQ(std::count(file.begin(), file.end(), '\n'), 18);
  EXPECT_EQ(testsupport::read_file(dir + "/students.txt"), WORKED_INPUT);
}

// A run-time error leaves the output file with the blocks already written.
TEST(Gpasort, ErrorKeepsWholeBlocksOfOutputFile) {
  const Case c{.name = "",
               .input = Crlf(Col("a") + "20 3.9\n" + Col("b") + "20 3.8\n" + Col("c") +
                             "20 3.7\n" + Col("d") + "20 3.6\n" + Col("e") + "20 3.5\n" +
                             Col("f") + "20 3.4x\n"),
               .records = InOrder({Col("A") + " 20 3.90", Col("B") + " 20 3.80",
                                   Col("C") + " 20 3.70", Col("D") + " 20 3.60",
                                   Col("E") + " 20 3.50"}),
               .error = 106};
  ASSERT_EQ(FileOf(c).size(), 635u);  // two whole blocks and 123 characters
  Check(c);
}

// A failed write to the file ends the program before the console copy.
TEST(Gpasort, FailedFileWriteStopsSnapshot) {
  const std::string dir = testsupport::make_temp_dir();
  testsupport::write_file(dir + "/in.txt", Col("smith") + "20 3.5\r\n");
  const auto r = testsupport::run({GPASORT_PATH},
                                  {.stdin_bytes = "in.txt\n/dev/full\n", .cwd = dir});
  EXPECT_EQ(r.exit_code, 101);
  ExpectReport(r.out, Dialogue("in.txt", "/dev/full") + Echo("in.txt", SMITH), 101);
}

// An empty output name binds the file to the standard output: its stream
// writes there at CLOSE, between the console's whole blocks and the rest.
TEST(Gpasort, EmptyOutputNameWritesToStandardOutput) {
  const std::string dir = testsupport::make_temp_dir();
  testsupport::write_file(dir + "/in.txt", Col("smith") + "20 3.5\r\n");
  const auto r = testsupport::run({GPASORT_PATH}, {.stdin_bytes = "in.txt\n\n", .cwd = dir});
  EXPECT_EQ(r.exit_code, 0);
  const std::string console =
      Dialogue("in.txt", "") + Echo("in.txt", SMITH) + Snapshot({SMITH}) + Closing("in.txt", "");
  const size_t before_close = WrittenBlocks(console.size());
  EXPECT_EQ(r.out, console.substr(0, before_close) + Snapshot({SMITH}) +
                       console.substr(before_close));
}

// On a terminal the program waits for each answer only after its prompt
// is shown; an answer is typed only once the prompt has appeared.
TEST(GpasortTerminal, PromptsShownBeforeAnswersAreRead) {
  const std::string dir = testsupport::make_temp_dir();
  testsupport::write_file(dir + "/in.txt", Col("smith") + "20 3.5\r\n");
  const auto r = testsupport::run({GPASORT_PATH}, {.stdin_bytes = "in.txt\nout.txt\n",
                                                   .cwd = dir,
                                                   .out = Stdout::pty,
                                                   .timeout_seconds = 20,
                                                   .type_after = {ASKIN, ASKOUT}});
  ASSERT_FALSE(r.timed_out) << r.out;
  EXPECT_EQ(r.exit_code, 0);
  // The terminal echoes each typed line right after its prompt.
  EXPECT_EQ(r.out, BANNER + ASKIN + "in.txt\n" + ASKOUT + "out.txt\n" +
                       Names("in.txt", "out.txt") + "\r\n" + Echo("in.txt", SMITH) +
                       Snapshot({SMITH}) + Closing("in.txt", "out.txt"));
  EXPECT_EQ(testsupport::read_file(dir + "/out.txt"), Snapshot({SMITH}));
}

// Empty answers bind both files to the console: the records are typed after
// the dialogue, ended by Ctrl-Z, and each snapshot line shows twice.
TEST(GpasortTerminal, EmptyAnswersBindTheConsole) {
  const std::string dir = testsupport::make_temp_dir();
  const std::string smith = Col("smith") + "20 3.5\n";
  const std::string jones = Col("jones") + "21 3.9\n";
  const std::string end = "\x1a\n";
  const std::string after_snapshot = "\r\n\r\n\r\n";  // the file's and the console's empty line
  const auto r = testsupport::run(
      {GPASORT_PATH},
      {.stdin_bytes = "\n\n" + smith + jones + end,
       .cwd = dir,
       .out = Stdout::pty,
       .timeout_seconds = 20,
       .type_after = {ASKIN, ASKOUT, Names("", "") + "\r\n", after_snapshot, after_snapshot}});
  ASSERT_FALSE(r.timed_out) << r.out;
  EXPECT_EQ(r.exit_code, 0);
  const auto twice = [](const std::vector<std::string> &list) {
    std::string s = "Current contents of linked list: \r\nCurrent contents of linked list: \r\n";
    for (const auto &l : list) s += l + "\r\n" + l + "\r\n";
    return s + "\r\n\r\n";
  };
  EXPECT_EQ(r.out, BANNER + ASKIN + "\n" + ASKOUT + "\n" + Names("", "") + "\r\n" + smith +
                       Echo("", SMITH) + twice({SMITH}) + jones + Echo("", JONES) +
                       twice({JONES, SMITH}) + end + Closing("", ""));
}

}  // namespace
