// gpalist end to end: the program runs in a child process with a record
// file in a fresh directory and the two file names as its typed answers.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "child.h"

namespace {

using testsupport::Stdout;

const std::string BANNER =
    "This program is going to retrieve data from an input file that you "
    "specify, store the data in a list of records while displaying the "
    "progress, and finally store the data in an output file that you "
    "specify.\r\n\r\n";
const std::string ASKIN = "What is the name of the file where the data is stored?\r\n";
const std::string ASKOUT = "What name would you like the output file to have?\r\n";
// What a pipe receives before the first record: no echo of the answers.
const std::string HEAD = BANNER + ASKIN + ASKOUT;

std::string Lines(const std::vector<std::string> &lines) {
  std::string s;
  for (const auto &l : lines) s += l + "\r\n";
  return s;
}

// The console after one record: its echo, then the whole list.
std::string Block(const std::string &echo, const std::vector<std::string> &list) {
  return "New Record Is: " + echo + "\r\n\r\nArray of data appears as follows.\r\n" +
         Lines(list) + "\r\n";
}

std::string Closing(const std::string &in, const std::string &out) {
  return "The input file used was \"" + in + "\" and the output file used was \"" + out +
         "\". The program is now successfully finished.\r\n";
}

const std::string CLOSING = Closing("in.txt", "out.txt");

std::string Crlf(const std::string &lf) {
  std::string s;
  for (char c : lf) {
    if (c == '\n') s += '\r';
    s += c;
  }
  return s;
}

const std::string WORKED_INPUT = "Adams\n20\n3.5\nBaker\n19\n2.75\nClark\n22\n4\n"
                                 "Davis\n21\n3.5\nEvans\n23\n4.0\n";

// Everything the program writes after the second answer.
const std::string WORKED_RECORDS = Crlf(R"(New Record Is: Adams 20 3.500

Array of data appears as follows.
Adams 20 3.500

New Record Is: Baker 19 2.750

Array of data appears as follows.
Adams 20 3.500
Baker 19 2.750

New Record Is: Clark 22 4.000

Array of data appears as follows.
Clark 22 4.000
Adams 20 3.500
Baker 19 2.750

New Record Is: Davis 21 3.500

Array of data appears as follows.
Clark 22 4.000
Davis 21 3.500
Adams 20 3.500
Baker 19 2.750

New Record Is: Evans 23 4.000

Array of data appears as follows.
Clark 22 4.000
Evans 23 4.000
Davis 21 3.500
Adams 20 3.500
Baker 19 2.750

The input file used was "students.txt" and the output file used was "ranked.txt". The program is now successfully finished.
)");

const std::string WORKED_OUTPUT = Crlf(R"(Clark 22 4.000
Evans 23 4.000
Davis 21 3.500
Adams 20 3.500
Baker 19 2.750
)");

bool IsAddress(const std::string &s) {
  return s.size() == 8 && s.find_first_not_of("0123456789ABCDEF") == std::string::npos;
}

// Whether `report` is the rest of a run-time error report after "at $":
// the address, the same address on its own line, at least one backtrace
// line, and the empty line.
bool IsReportTail(const std::string &report) {
  const std::string addr = report.substr(0, 8);
  if (!IsAddress(addr) || report.compare(8, 5 + 8 + 2, "\r\n  $" + addr + "\r\n") != 0)
    return false;
  size_t at = 8 + 5 + 8 + 2;
  int frames = 0;
  while (report.compare(at, 3, "  $") == 0) {
    if (!IsAddress(report.substr(at + 3, 8)) || report.compare(at + 11, 2, "\r\n") != 0)
      return false;
    at += 13;
    ++frames;
  }
  return frames > 0 && report.substr(at) == "\r\n";
}

// Standard output of a run whose output is in a pipe and that ends with
// the given run-time error after writing `console`.
void ExpectReport(const std::string &out, const std::string &console, int error) {
  const std::string head = console + "Runtime error " + std::to_string(error) + " at $";
  ASSERT_EQ(out.substr(0, head.size()), head);
  EXPECT_TRUE(IsReportTail(out.substr(head.size()))) << out.substr(console.size());
}

TEST(GpalistWorkedExample, ConsoleAndOutputFile) {
  const std::string dir = testsupport::make_temp_dir();
  testsupport::write_file(dir + "/students.txt", WORKED_INPUT);
  const auto r = testsupport::run({GPALIST_PATH},
                                  {.stdin_bytes = "students.txt\nranked.txt\n", .cwd = dir});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, HEAD + WORKED_RECORDS);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(testsupport::read_file(dir + "/ranked.txt"), WORKED_OUTPUT);
  EXPECT_EQ(testsupport::read_file(dir + "/students.txt"), WORKED_INPUT);
}

// One run with the input file in.txt and standard output in a pipe.
struct Case {
  const char *name;
  std::optional<std::string> infile;  // in.txt; none: no such file
  std::string answers;
  std::string console;  // standard output, before the report if there is one
  int error = 0;        // run-time error that ends the run; 0: normal end
  std::optional<std::string> outfile;  // out.txt afterwards; none: must not exist
  std::optional<std::string> oldout = std::nullopt;  // out.txt before the run
};

const std::string ANSWERS = "in.txt\nout.txt\n";
const std::string ANN = "Ann 20 3.500";
const std::string ANNREC = "Ann\n20\n3.5\n";

// OUTPUT and a second stream on the standard output have their own
// buffers: OUTPUT has sent only its full 256-byte blocks when the other
// stream is closed.
std::string Interleaved(const std::string &output, const std::string &other,
                        const std::string &rest) {
  const size_t sent = output.empty() ? 0 : (output.size() - 1) / 256 * 256;
  return output.substr(0, sent) + other + output.substr(sent) + rest;
}

const std::string LONGNAME = std::string(255, 'L');

const Case CASES[] = {
    {.name = "EmptyInputFile",
     .infile = "",
     .answers = ANSWERS,
     .console = HEAD,
     .error = 106,
     .outfile = ""},
    {.name = "TrailingEmptyLine",
     .infile = "Ann\r\n20\r\n3.5\r\n\r\n",
     .answers = ANSWERS,
     .console = HEAD + Block(ANN, {ANN}),
     .error = 106,
     .outfile = ""},
    {.name = "TrailingBlankLine",
     .infile = "Ann\r\n20\r\n3.5\r\n   \r\n",
     .answers = ANSWERS,
     .console = HEAD + Block(ANN, {ANN}),
     .error = 106,
     .outfile = ""},
    {.name = "LastGpaWithoutLineEnd",
     .infile = "Ann\r\n20\r\n3.5\r\nBob\r\n21\r\n2.25",
     .answers = ANSWERS,
     .console = HEAD + Block(ANN, {ANN}) + Block("Bob 21 2.250", {ANN, "Bob 21 2.250"}) +
                CLOSING,
     .outfile = Lines({ANN, "Bob 21 2.250"})},
    {.name = "CtrlZAfterLastRecord",
     .infile = "Ann\r\n20\r\n3.5\r\n\x1a"
               "Bob\r\n21\r\n2.25\r\n",
     .answers = ANSWERS,
     .console = HEAD + Block(ANN, {ANN}) + CLOSING,
     .outfile = Lines({ANN})},
    {.name = "LfAndLoneCrLineEnds",
     .infile = "Ann\n20\n3.5\rBob\r21\r\n2.25\n",
     .answers = ANSWERS,
     .console = HEAD + Block(ANN, {ANN}) + Block("Bob 21 2.250", {ANN, "Bob 21 2.250"}) +
                CLOSING,
     .outfile = Lines({ANN, "Bob 21 2.250"})},
    {.name = "LastRecordSurnameOnly",
     .infile = ANNREC + "Bob\n",
     .answers = ANSWERS,
     .console = HEAD + Block(ANN, {ANN}),
     .error = 106,
     .outfile = ""},
    {.name = "LastRecordWithoutGpa",
     .infile = ANNREC + "Bob\n21\n",
     .answers = ANSWERS,
     .console = HEAD + Block(ANN, {ANN}),
     .error = 106,
     .outfile = ""},
    {.name = "SurnameOver255Characters",
     .infile = LONGNAME + std::string(45, 'x') + "\n20\n3.5\n",
     .answers = ANSWERS,
     .console = HEAD + Block(LONGNAME + " 20 3.500", {LONGNAME + " 20 3.500"}) + CLOSING,
     .outfile = Lines({LONGNAME + " 20 3.500"})},
    {.name = "SurnameWithBlanks",
     .infile = "  Lee  \n30\n2.5\n",
     .answers = ANSWERS,
     .console = HEAD + Block("  Lee   30 2.500", {"  Lee   30 2.500"}) + CLOSING,
     .outfile = Lines({"  Lee   30 2.500"})},
    {.name = "EmptySurname",
     .infile = "\n30\n2.5\n",
     .answers = ANSWERS,
     .console = HEAD + Block(" 30 2.500", {" 30 2.500"}) + CLOSING,
     .outfile = Lines({" 30 2.500"})},
    {.name = "EqualGpasEndAsXZY",
     .infile = "X\n1\n3\nY\n2\n3.0\nZ\n3\n3.00\n",
     .answers = ANSWERS,
     .console = HEAD + Block("X 1 3.000", {"X 1 3.000"}) +
                Block("Y 2 3.000", {"X 1 3.000", "Y 2 3.000"}) +
                Block("Z 3 3.000", {"X 1 3.000", "Z 3 3.000", "Y 2 3.000"}) + CLOSING,
     .outfile = Lines({"X 1 3.000", "Z 3 3.000", "Y 2 3.000"})},
    {.name = "AgesAtBothBounds",
     .infile = "Max\n32767\n1\nMin\n-32768\n2\n",
     .answers = ANSWERS,
     .console = HEAD + Block("Max 32767 1.000", {"Max 32767 1.000"}) +
                Block("Min -32768 2.000", {"Min -32768 2.000", "Max 32767 1.000"}) + CLOSING,
     .outfile = Lines({"Min -32768 2.000", "Max 32767 1.000"})},
    {.name = "AgeAboveRange",
     .infile = ANNREC + "Bob\n32768\n2\n",
     .answers = ANSWERS,
     .console = HEAD + Block(ANN, {ANN}),
     .error = 201,
     .outfile = ""},
    {.name = "AgeBelowRange",
     .infile = "Bob\n-32769\n2\n",
     .answers = ANSWERS,
     .console = HEAD,
     .error = 201,
     .outfile = ""},
    {.name = "AgeNotAnInteger",
     .infile = "Bob\n20.5\n2\n",
     .answers = ANSWERS,
     .console = HEAD,
     .error = 106,
     .outfile = ""},
    {.name = "GpaNotANumber",
     .infile = "Bob\n20\n3,5\n",
     .answers = ANSWERS,
     .console = HEAD,
     .error = 106,
     .outfile = ""},
    {.name = "GpaBeyondReal",
     .infile = ANNREC + "Bob\n21\n1E400\n",
     .answers = ANSWERS,
     .console = HEAD + Block(ANN, {ANN}),
     .error = 205,
     .outfile = ""},
    {.name = "NegativeGpaAndGpaAbove4",
     .infile = "Neg\n20\n-1\nBig\n21\n12.5\nMid\n22\n3\n",
     .answers = ANSWERS,
     .console = HEAD + Block("Neg 20 -1.000", {"Neg 20 -1.000"}) +
                Block("Big 21 12.500", {"Big 21 12.500", "Neg 20 -1.000"}) +
                Block("Mid 22 3.000", {"Big 21 12.500", "Mid 22 3.000", "Neg 20 -1.000"}) +
                CLOSING,
     .outfile = Lines({"Big 21 12.500", "Mid 22 3.000", "Neg 20 -1.000"})},
    {.name = "MissingInputFile",
     .infile = std::nullopt,
     .answers = "nothere.txt\nout.txt\n",
     .console = BANNER + ASKIN,
     .error = 2,
     .outfile = std::nullopt},
    {.name = "MissingInputFolder",
     .infile = ANNREC,
     .answers = "nodir/in.txt\nout.txt\n",
     .console = BANNER + ASKIN,
     .error = 3,
     .outfile = std::nullopt},
    {.name = "MissingOutputFolder",
     .infile = ANNREC,
     .answers = "in.txt\nnodir/out.txt\n",
     .console = HEAD,
     .error = 3,
     .outfile = std::nullopt},
    {.name = "SameNameTwice",
     .infile = ANNREC,
     .answers = "in.txt\nin.txt\n",
     .console = HEAD,
     .error = 5,
     .outfile = std::nullopt},
    {.name = "OldOutputEmptiedBeforeReading",
     .infile = "Ann\n20\n",
     .answers = ANSWERS,
     .console = HEAD,
     .error = 106,
     .outfile = "",
     .oldout = "old contents\r\n"},
    {.name = "OutputFileWriteFails",
     .infile = ANNREC,
     .answers = "in.txt\n/dev/full\n",
     .console = HEAD + Block(ANN, {ANN}),
     .error = 101,
     .outfile = std::nullopt},
    {.name = "EmptyOutputNameWritesOnStandardOutput",
     .infile = ANNREC + "Bob\n21\n2.25\n",
     .answers = "in.txt\n\n",
     .console = Interleaved(
         HEAD + Block(ANN, {ANN}) + Block("Bob 21 2.250", {ANN, "Bob 21 2.250"}),
         Lines({ANN, "Bob 21 2.250"}), Closing("in.txt", "")),
     .outfile = std::nullopt},
};

void PrintTo(const Case &c, std::ostream *os) { *os << c.name; }

class GpalistRun : public testing::TestWithParam<Case> {};

TEST_P(GpalistRun, ConsoleOutputFileAndExitCode) {
  const Case &c = GetParam();
  const std::string dir = testsupport::make_temp_dir();
  if (c.infile) testsupport::write_file(dir + "/in.txt", *c.infile);
  if (c.oldout) testsupport::write_file(dir + "/out.txt", *c.oldout);

  const auto r = testsupport::run({GPALIST_PATH}, {.stdin_bytes = c.answers, .cwd = dir});

  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.exit_code, c.error);
  if (c.error == 0)
    EXPECT_EQ(r.out, c.console);
  else
    ExpectReport(r.out, c.console, c.error);
  if (c.outfile)
    EXPECT_EQ(testsupport::read_file(dir + "/out.txt"), *c.outfile);
  else
    EXPECT_FALSE(testsupport::file_exists(dir + "/out.txt"));
  if (c.infile)
    EXPECT_EQ(testsupport::read_file(dir + "/in.txt"), *c.infile);
  else
    EXPECT_FALSE(testsupport::file_exists(dir + "/in.txt"));
}

INSTANTIATE_TEST_SUITE_P(Cases, GpalistRun, testing::ValuesIn(CASES),
                         [](const testing::TestParamInfo<Case> &i) { return i.param.name; });

// On a terminal: the program's texts and the echo of what is typed. Each
// answer is typed only once its prompt is on the screen; a prompt held back
// until after the answer would leave both sides waiting.
struct TerminalCase {
  const char *name;
  std::optional<std::string> infile;  // in.txt
  std::string typed;
  std::string screen;
  std::optional<std::string> outfile;  // out.txt
};

const TerminalCase TERMINAL_CASES[] = {
    {.name = "EmptyInputNameReadsRecordsFromConsole",
     .infile = std::nullopt,
     .typed = "\nout.txt\nAnn\n20\n3.5\n\x04",
     .screen = BANNER + ASKIN + "\n" + ASKOUT + "out.txt\n" + "Ann\n20\n3.5\n" +
               Block(ANN, {ANN}) + Closing("", "out.txt"),
     .outfile = Lines({ANN})},
    {.name = "EmptyOutputNameListsOnConsole",
     .infile = ANNREC + "Bob\n21\n2.25\n",
     .typed = "in.txt\n\n",
     .screen = BANNER + ASKIN + "in.txt\n" + ASKOUT + "\n" + Block(ANN, {ANN}) +
               Block("Bob 21 2.250", {ANN, "Bob 21 2.250"}) + Lines({ANN, "Bob 21 2.250"}) +
               Closing("in.txt", ""),
     .outfile = std::nullopt},
};

testsupport::Options OnTerminal(const std::string &typed, const std::string &dir) {
  return {.stdin_bytes = typed,
          .cwd = dir,
          .out = Stdout::pty,
          .timeout_seconds = 20,
          .type_after = {"stored?\r\n", "have?\r\n"}};
}

TEST(GpalistWorkedExample, OnTerminalEachPromptShownBeforeItsAnswer) {
  const std::string dir = testsupport::make_temp_dir();
  testsupport::write_file(dir + "/students.txt", WORKED_INPUT);
  const auto r = testsupport::run({GPALIST_PATH},
                                  OnTerminal("students.txt\nranked.txt\n", dir));
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, BANNER + ASKIN + "students.txt\n" + ASKOUT + "ranked.txt\n" + WORKED_RECORDS);
  EXPECT_EQ(testsupport::read_file(dir + "/ranked.txt"), WORKED_OUTPUT);
}

// Ctrl-D at the first prompt hands over an empty read. The name typed
// after it is still the answer, and the run goes on as the worked example.
TEST(GpalistWorkedExample, OnTerminalEndKeyBeforeTheAnswerLosesNoLine) {
  const std::string dir = testsupport::make_temp_dir();
  testsupport::write_file(dir + "/students.txt", WORKED_INPUT);
  auto o = OnTerminal("\x04students.txt\nranked.txt\n", dir);
  o.type_after = {"stored?\r\n", "", "have?\r\n"};
  const auto r = testsupport::run({GPALIST_PATH}, o);
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, BANNER + ASKIN + "students.txt\n" + ASKOUT + "ranked.txt\n" + WORKED_RECORDS);
  EXPECT_EQ(testsupport::read_file(dir + "/ranked.txt"), WORKED_OUTPUT);
}

void PrintTo(const TerminalCase &c, std::ostream *os) { *os << c.name; }

class GpalistTerminal : public testing::TestWithParam<TerminalCase> {};

TEST_P(GpalistTerminal, ScreenAndOutputFile) {
  const TerminalCase &c = GetParam();
  const std::string dir = testsupport::make_temp_dir();
  if (c.infile) testsupport::write_file(dir + "/in.txt", *c.infile);

  const auto r = testsupport::run({GPALIST_PATH}, OnTerminal(c.typed, dir));

  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, c.screen);
  if (c.outfile)
    EXPECT_EQ(testsupport::read_file(dir + "/out.txt"), *c.outfile);
  else
    EXPECT_FALSE(testsupport::file_exists(dir + "/out.txt"));
}

INSTANTIATE_TEST_SUITE_P(Cases, GpalistTerminal, testing::ValuesIn(TERMINAL_CASES),
                         [](const testing::TestParamInfo<TerminalCase> &i) {
                           return i.param.name;
                         });

}  // namespace
