// End-to-end cases that every platform build must pass byte for byte: the
// worked examples and the ways a run fails. One table, so that a behaviour
// cannot drift between the platforms; crossplatform_test.cpp runs it
// against each build.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace crossplatform {

// A file in the run's directory: its bytes, or none when it must not exist.
struct FILESTATE {
  std::string NAME;
  std::optional<std::string> BYTES;
};

struct CASE {
  std::string NAME;
  std::string PROGRAM;                 // gpalist or gpasort
  std::vector<std::string> ARGS = {};  // its command-line arguments
  std::vector<FILESTATE> BEFORE = {};  // written before the run
  std::string TYPED = {};              // the answers on the standard input
  std::string CONSOLE = {};            // standard output, up to a report if any
  int ERROR = 0;                       // run-time error that ends the run; 0: none
  int EXIT = 0;                        // the exit code when ERROR is 0
  std::string ERRORTEXT = {};          // the standard error
  std::vector<FILESTATE> AFTER = {};   // checked after the run
  // The standard input: "" the answers TYPED, through a pipe; "none" no
  // standard input at all; otherwise this file of the run's directory.
  std::string STDIN = {};
  // The standard output: "" a pipe; otherwise this file of the run's
  // directory, which then holds the CONSOLE.
  std::string STDOUT = {};
};

inline std::string CRLF(const std::vector<std::string> &lines) {
  std::string s;
  for (const auto &l : lines) s += l + "\r\n";
  return s;
}

// ---------------------------------------------------------------------
// gpalist

inline const std::string LISTHEAD =
    "This program is going to retrieve data from an input file that you specify, store the "
    "data in a list of records while displaying the progress, and finally store the data "
    "in an output file that you specify.\r\n"
    "\r\n"
    "What is the name of the file where the data is stored?\r\n";
inline const std::string LISTASKOUT = "What name would you like the output file to have?\r\n";

// The console after one record: its echo, then the whole list.
inline std::string LISTBLOCK(const std::string &record, const std::vector<std::string> &list) {
  return "New Record Is: " + record + "\r\n\r\nArray of data appears as follows.\r\n" +
         CRLF(list) + "\r\n";
}

inline const std::string LISTWORKEDINPUT =
    "Adams\n20\n3.5\nBaker\n19\n2.75\nClark\n22\n4\nDavis\n21\n3.5\nEvans\n23\n4.0\n";

inline std::string LISTCLOSING(const std::string &in, const std::string &out) {
  return "The input file used was \"" + in + "\" and the output file used was \"" + out +
         "\". The program is now successfully finished.\r\n";
}

// Everything the console gets from the worked example before its closing.
inline const std::string LISTWORKEDRECORDS =
    LISTHEAD + LISTASKOUT + LISTBLOCK("Adams 20 3.500", {"Adams 20 3.500"}) +
    LISTBLOCK("Baker 19 2.750", {"Adams 20 3.500", "Baker 19 2.750"}) +
    LISTBLOCK("Clark 22 4.000", {"Clark 22 4.000", "Adams 20 3.500", "Baker 19 2.750"}) +
    LISTBLOCK("Davis 21 3.500",
              {"Clark 22 4.000", "Davis 21 3.500", "Adams 20 3.500", "Baker 19 2.750"}) +
    LISTBLOCK("Evans 23 4.000", {"Clark 22 4.000", "Evans 23 4.000", "Davis 21 3.500",
                                 "Adams 20 3.500", "Baker 19 2.750"});

inline const std::string LISTWORKEDCONSOLE =
    LISTWORKEDRECORDS + LISTCLOSING("students.txt", "ranked.txt");

inline const std::string LISTWORKEDOUTPUT = CRLF(
    {"Clark 22 4.000", "Evans 23 4.000", "Davis 21 3.500", "Adams 20 3.500", "Baker 19 2.750"});

// A good first record, then the one that fails.
inline std::string LISTBADSECOND(const std::string &age, const std::string &gpa) {
  return "Adams\n20\n3.5\nBaker\n" + age + "\n" + gpa + "\n";
}
inline const std::string LISTFIRSTBLOCK = LISTBLOCK("Adams 20 3.500", {"Adams 20 3.500"});

// Two writing streams on the standard output, each with its own buffer:
// when the second is closed, the first has sent only its full 256-byte
// blocks, and the rest follows at the end of the program.
inline std::string INTERLEAVED(const std::string &first, const std::string &second,
                               const std::string &rest) {
  const size_t sent = first.empty() ? 0 : (first.size() - 1) / 256 * 256;
  return first.substr(0, sent) + second + first.substr(sent) + rest;
}

// ---------------------------------------------------------------------
// gpasort

inline std::string SORTDIALOGUE(const std::string &in, const std::string &out) {
  return "\r\nSTARTING PROGRAM\r\n\r\n"
         "This program reads a given file of Student Records and sorts and prints them to\r\n"
         "the screen and an output file.  A Student Record includes Last name, age, and "
         "GPA.\r\n"
         "Please enter the input file name (Ex. file.txt): "
         "Please enter the output file name (Ex. file.txt): "
         "The input file is: " + in + "\r\n" +
         "The output file is: " + out + "\r\n\r\n";
}

inline std::string SORTSNAPSHOT(const std::vector<std::string> &list) {
  return "Current contents of linked list: \r\n" + CRLF(list) + "\r\n";
}

inline std::string SORTECHO(const std::string &record) {
  return "Reading in from students.txt: " + record + "\r\n";
}

inline const std::string SORTWORKEDINPUT =
    "adams               19 3.00\r\n"
    "Baker               20 2.50\r\n"
    "Clark               22 3.75\r\n"
    "Diaz                21 4.00\r\n";

inline const std::string ADAMS = "Adams                19 3.00";
inline const std::string BAKER = "Baker                20 2.50";
inline const std::string CLARK = "Clark                22 3.75";
inline const std::string DIAZ = "Diaz                 21 4.00";

inline const std::string SORTWORKEDOUTPUT =
    SORTSNAPSHOT({ADAMS}) + SORTSNAPSHOT({ADAMS, BAKER}) + SORTSNAPSHOT({ADAMS, CLARK, BAKER}) +
    SORTSNAPSHOT({CLARK, ADAMS, DIAZ, BAKER});

inline const std::string SORTWORKEDCONSOLE =
    SORTDIALOGUE("students.txt", "report.txt") + SORTECHO(ADAMS) + SORTSNAPSHOT({ADAMS}) +
    SORTECHO(BAKER) + SORTSNAPSHOT({ADAMS, BAKER}) + SORTECHO(CLARK) +
    SORTSNAPSHOT({ADAMS, CLARK, BAKER}) + SORTECHO(DIAZ) +
    SORTSNAPSHOT({CLARK, ADAMS, DIAZ, BAKER}) +
    "Just a reminder that:\r\nThe input file is: students.txt\r\n"
    "The output file is: report.txt\r\n\r\nEND OF PROGRAM\r\n";

// The first three records of the worked example, then a GPA too large.
inline const std::string SORTBADFOURTHINPUT =
    SORTWORKEDINPUT.substr(0, 3 * 29) + "Diaz                21 1E400\r\n";
inline const std::string SORTTHREESNAPSHOTS =
    SORTSNAPSHOT({ADAMS}) + SORTSNAPSHOT({ADAMS, BAKER}) + SORTSNAPSHOT({ADAMS, CLARK, BAKER});

// A good first record, then the one that fails.
inline std::string SORTBADSECOND(const std::string &age, const std::string &gpa) {
  return "adams               19 3.00\r\nbaker               " + age + " " + gpa + "\r\n";
}
inline const std::string SORTFIRST =
    SORTDIALOGUE("students.txt", "report.txt") + SORTECHO(ADAMS) + SORTSNAPSHOT({ADAMS});

// ---------------------------------------------------------------------
// The command line

inline const std::string LISTUSAGE = CRLF({
    "Usage: gpalist",
    "   or: gpalist --help | --version",
    "",
    "Reads student records from a file, three lines each (surname, age, GPA),",
    "shows each new record and the whole list, highest GPA first, and writes",
    "the final list into an output file.",
    "",
    "It asks two questions and reads each answer on the next line:",
    "  What is the name of the file where the data is stored?",
    "  What name would you like the output file to have?",
    "A name is relative to the current directory; Enter alone means the console.",
    "",
    "Exit status: 0 done, 2 bad argument, else the number of the run-time error.",
    "Full documentation: man gpalist",
});

inline const std::string SORTUSAGE = CRLF({
    "Usage: gpasort",
    "   or: gpasort --help | --version",
    "",
    "Reads student records from a file, one a line: the last name in columns",
    "1 to 20, then the age and the GPA. After each record it makes one exchange",
    "pass that moves higher GPAs up, then shows the list on the console and",
    "adds it to an output file.",
    "",
    "It asks two questions, each answered on the same line:",
    "  Please enter the input file name (Ex. file.txt):",
    "  Please enter the output file name (Ex. file.txt):",
    "A name is relative to the current directory; Enter alone means the console.",
    "",
    "Exit status: 0 done, 2 bad argument, else the number of the run-time error.",
    "Full documentation: man gpasort",
});

inline std::string VERSIONLINE(const std::string &program) {
  return program + " (" GPA_PACKAGE ") " GPA_VERSION "\r\n";
}

inline std::string ARGUMENTERROR(const std::string &program, const std::string &argument) {
  return program + ": unexpected argument '" + argument + "'; try '" + program + " --help'\r\n";
}

// ---------------------------------------------------------------------

inline const std::vector<CASE> CASES = {
    // The worked examples.
    {.NAME = "gpalist_WorkedExample",
     .PROGRAM = "gpalist",
     .BEFORE = {{"students.txt", LISTWORKEDINPUT}},
     .TYPED = "students.txt\nranked.txt\n",
     .CONSOLE = LISTWORKEDCONSOLE,
     .AFTER = {{"ranked.txt", LISTWORKEDOUTPUT}, {"students.txt", LISTWORKEDINPUT}}},
    {.NAME = "gpasort_WorkedExample",
     .PROGRAM = "gpasort",
     .BEFORE = {{"students.txt", SORTWORKEDINPUT}},
     .TYPED = "students.txt\nreport.txt\n",
     .CONSOLE = SORTWORKEDCONSOLE,
     .AFTER = {{"report.txt", SORTWORKEDOUTPUT}, {"students.txt", SORTWORKEDINPUT}}},

    // The input file cannot be opened: the output file is never created.
    {.NAME = "gpalist_MissingFile",
     .PROGRAM = "gpalist",
     .TYPED = "students.txt\nranked.txt\n",
     .CONSOLE = LISTHEAD,
     .ERROR = 2,
     .AFTER = {{"ranked.txt", std::nullopt}}},
    {.NAME = "gpasort_MissingFile",
     .PROGRAM = "gpasort",
     .TYPED = "students.txt\nreport.txt\n",
     .CONSOLE = SORTDIALOGUE("students.txt", "report.txt"),
     .ERROR = 2,
     .AFTER = {{"report.txt", std::nullopt}}},
    {.NAME = "gpalist_MissingDirectory",
     .PROGRAM = "gpalist",
     .TYPED = "nodir/students.txt\nranked.txt\n",
     .CONSOLE = LISTHEAD,
     .ERROR = 3,
     .AFTER = {{"ranked.txt", std::nullopt}}},
    {.NAME = "gpasort_MissingDirectory",
     .PROGRAM = "gpasort",
     .TYPED = "nodir/students.txt\nreport.txt\n",
     .CONSOLE = SORTDIALOGUE("nodir/students.txt", "report.txt"),
     .ERROR = 3,
     .AFTER = {{"report.txt", std::nullopt}}},

    // The input file is held open without sharing, so the output file of
    // the same name cannot be opened, and the input stays as it was.
    {.NAME = "gpalist_SameNameTwice",
     .PROGRAM = "gpalist",
     .BEFORE = {{"students.txt", LISTWORKEDINPUT}},
     .TYPED = "students.txt\nstudents.txt\n",
     .CONSOLE = LISTHEAD + LISTASKOUT,
     .ERROR = 5,
     .AFTER = {{"students.txt", LISTWORKEDINPUT}}},
    {.NAME = "gpasort_SameNameTwice",
     .PROGRAM = "gpasort",
     .BEFORE = {{"students.txt", SORTWORKEDINPUT}},
     .TYPED = "students.txt\nstudents.txt\n",
     .CONSOLE = SORTDIALOGUE("students.txt", "students.txt"),
     .ERROR = 5,
     .AFTER = {{"students.txt", SORTWORKEDINPUT}}},

    // A bad second record: the first is on the console in full, and the
    // output file, never closed, has none of the characters still buffered.
    {.NAME = "gpalist_MalformedAge",
     .PROGRAM = "gpalist",
     .BEFORE = {{"students.txt", LISTBADSECOND("old", "2.75")}},
     .TYPED = "students.txt\nranked.txt\n",
     .CONSOLE = LISTHEAD + LISTASKOUT + LISTFIRSTBLOCK,
     .ERROR = 106,
     .AFTER = {{"ranked.txt", ""}}},
    {.NAME = "gpasort_MalformedAge",
     .PROGRAM = "gpasort",
     .BEFORE = {{"students.txt", SORTBADSECOND("old", "2.50")}},
     .TYPED = "students.txt\nreport.txt\n",
     .CONSOLE = SORTFIRST,
     .ERROR = 106,
     .AFTER = {{"report.txt", ""}}},
    {.NAME = "gpalist_AgeOutOfRange",
     .PROGRAM = "gpalist",
     .BEFORE = {{"students.txt", LISTBADSECOND("32768", "2.75")}},
     .TYPED = "students.txt\nranked.txt\n",
     .CONSOLE = LISTHEAD + LISTASKOUT + LISTFIRSTBLOCK,
     .ERROR = 201,
     .AFTER = {{"ranked.txt", ""}}},
    {.NAME = "gpalist_GpaTooLarge",
     .PROGRAM = "gpalist",
     .BEFORE = {{"students.txt", LISTBADSECOND("19", "1E400")}},
     .TYPED = "students.txt\nranked.txt\n",
     .CONSOLE = LISTHEAD + LISTASKOUT + LISTFIRSTBLOCK,
     .ERROR = 205,
     .AFTER = {{"ranked.txt", ""}}},
    {.NAME = "gpasort_GpaTooLarge",
     .PROGRAM = "gpasort",
     .BEFORE = {{"students.txt", SORTBADSECOND("20", "1E400")}},
     .TYPED = "students.txt\nreport.txt\n",
     .CONSOLE = SORTFIRST,
     .ERROR = 205,
     .AFTER = {{"report.txt", ""}}},

    // An output file that a failure leaves open holds the whole 256-byte
    // blocks written so far and nothing of the rest.
    {.NAME = "gpasort_FailureKeepsWholeBlocks",
     .PROGRAM = "gpasort",
     .BEFORE = {{"students.txt", SORTBADFOURTHINPUT}},
     .TYPED = "students.txt\nreport.txt\n",
     .CONSOLE = SORTDIALOGUE("students.txt", "report.txt") + SORTECHO(ADAMS) +
                SORTSNAPSHOT({ADAMS}) + SORTECHO(BAKER) + SORTSNAPSHOT({ADAMS, BAKER}) +
                SORTECHO(CLARK) + SORTSNAPSHOT({ADAMS, CLARK, BAKER}),
     .ERROR = 205,
     .AFTER = {{"report.txt", SORTTHREESNAPSHOTS.substr(0, 256)}}},

    // Started without a standard input: the first read of it fails as on
    // an invalid handle.
    {.NAME = "gpalist_WithoutStandardInput",
     .PROGRAM = "gpalist",
     .BEFORE = {{"students.txt", LISTWORKEDINPUT}},
     .CONSOLE = LISTHEAD,
     .ERROR = 6,
     .AFTER = {{"ranked.txt", std::nullopt}},
     .STDIN = "none"},
    {.NAME = "gpasort_WithoutStandardInput",
     .PROGRAM = "gpasort",
     .BEFORE = {{"students.txt", SORTWORKEDINPUT}},
     .CONSOLE = SORTDIALOGUE("", "").substr(0, SORTDIALOGUE("", "").find("Please enter the output")),
     .ERROR = 6,
     .AFTER = {{"report.txt", std::nullopt}},
     .STDIN = "none"},

    // The file behind the standard input or output is held by the program
    // like its own files: naming it again is refused, and nothing of it is
    // truncated. The empty first answer reads the records from the
    // standard input.
    {.NAME = "gpalist_OutputIsStandardInput",
     .PROGRAM = "gpalist",
     .BEFORE = {{"held.txt", "\nheld.txt\nAdams\n20\n3.5\n"}},
     .CONSOLE = LISTHEAD + LISTASKOUT,
     .ERROR = 5,
     .AFTER = {{"held.txt", "\nheld.txt\nAdams\n20\n3.5\n"}},
     .STDIN = "held.txt"},
    {.NAME = "gpasort_OutputIsStandardOutput",
     .PROGRAM = "gpasort",
     .BEFORE = {{"students.txt", SORTWORKEDINPUT}},
     .TYPED = "students.txt\nconsole.txt\n",
     .CONSOLE = SORTDIALOGUE("students.txt", "console.txt"),
     .ERROR = 5,
     .AFTER = {{"students.txt", SORTWORKEDINPUT}},
     .STDOUT = "console.txt"},

    // An empty output name is the standard output. Closing that stream
    // writes out its buffer and leaves the handle open for the rest.
    {.NAME = "gpalist_OutputFileIsStandardOutput",
     .PROGRAM = "gpalist",
     .BEFORE = {{"students.txt", LISTWORKEDINPUT}},
     .TYPED = "students.txt\n\n",
     .CONSOLE = INTERLEAVED(LISTWORKEDRECORDS, LISTWORKEDOUTPUT, LISTCLOSING("students.txt", "")),
     .AFTER = {{"students.txt", LISTWORKEDINPUT}}},

    // The command line. An option ends the program before the dialogue:
    // the answers typed are never read and no file is created.
    {.NAME = "gpalist_Help",
     .PROGRAM = "gpalist",
     .ARGS = {"--help"},
     .BEFORE = {{"students.txt", LISTWORKEDINPUT}},
     .TYPED = "students.txt\nranked.txt\n",
     .CONSOLE = LISTUSAGE,
     .AFTER = {{"ranked.txt", std::nullopt}}},
    {.NAME = "gpasort_Help",
     .PROGRAM = "gpasort",
     .ARGS = {"--help"},
     .BEFORE = {{"students.txt", SORTWORKEDINPUT}},
     .TYPED = "students.txt\nreport.txt\n",
     .CONSOLE = SORTUSAGE,
     .AFTER = {{"report.txt", std::nullopt}}},
    {.NAME = "gpalist_Version",
     .PROGRAM = "gpalist",
     .ARGS = {"--version"},
     .BEFORE = {{"students.txt", LISTWORKEDINPUT}},
     .TYPED = "students.txt\nranked.txt\n",
     .CONSOLE = VERSIONLINE("gpalist"),
     .AFTER = {{"ranked.txt", std::nullopt}}},
    {.NAME = "gpasort_Version",
     .PROGRAM = "gpasort",
     .ARGS = {"--version"},
     .CONSOLE = VERSIONLINE("gpasort")},

    // Anything else is refused on the standard error, with exit code 2 and
    // nothing on the standard output. A file name given as an argument
    // must not start a dialogue that would wait for it.
    {.NAME = "gpalist_FileNameAsArgument",
     .PROGRAM = "gpalist",
     .ARGS = {"students.txt"},
     .BEFORE = {{"students.txt", LISTWORKEDINPUT}},
     .TYPED = "students.txt\nranked.txt\n",
     .EXIT = 2,
     .ERRORTEXT = ARGUMENTERROR("gpalist", "students.txt"),
     .AFTER = {{"ranked.txt", std::nullopt}, {"students.txt", LISTWORKEDINPUT}}},
    {.NAME = "gpasort_ShortOption",
     .PROGRAM = "gpasort",
     .ARGS = {"-h"},
     .BEFORE = {{"students.txt", SORTWORKEDINPUT}},
     .TYPED = "students.txt\nreport.txt\n",
     .EXIT = 2,
     .ERRORTEXT = ARGUMENTERROR("gpasort", "-h"),
     .AFTER = {{"report.txt", std::nullopt}}},
    {.NAME = "gpalist_EmptyArgument",
     .PROGRAM = "gpalist",
     .ARGS = {""},
     .EXIT = 2,
     .ERRORTEXT = ARGUMENTERROR("gpalist", "")},
    // An option must stand alone: the extra argument is the one named.
    {.NAME = "gpasort_HelpAndVersion",
     .PROGRAM = "gpasort",
     .ARGS = {"--help", "--version"},
     .EXIT = 2,
     .ERRORTEXT = ARGUMENTERROR("gpasort", "--version")},
    {.NAME = "gpalist_VersionAndFileName",
     .PROGRAM = "gpalist",
     .ARGS = {"--version", "students.txt"},
     .EXIT = 2,
     .ERRORTEXT = ARGUMENTERROR("gpalist", "students.txt")},
    {.NAME = "gpasort_TwoFileNames",
     .PROGRAM = "gpasort",
     .ARGS = {"students.txt", "report.txt"},
     .BEFORE = {{"students.txt", SORTWORKEDINPUT}},
     .TYPED = "students.txt\nreport.txt\n",
     .EXIT = 2,
     .ERRORTEXT = ARGUMENTERROR("gpasort", "students.txt"),
     .AFTER = {{"report.txt", std::nullopt}}},
};

}  // namespace crossplatform
