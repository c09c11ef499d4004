// End-to-end cases that every platform build must pass byte for byte: the
// worked examples, the command line, and the ways a run fails that a
// platform decides (files missing, held or standing in for the console, a
// standard handle missing or naming a file). One table, so that a
// behaviour cannot drift between the platforms; crossplatform_test.cpp
// runs it against each build.
#pragma once

#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include "case.h"
#include "fieldio/detail/errors/errors.h"
#include "fieldio/detail/run/arguments.h"
#include "fieldio/options.h"
#include "gpalist.h"
#include "gpasort.h"

// Tests of the runtime: its names, unqualified.
using namespace fieldio;

namespace crossplatform {

using cases::CASE;
using cases::FILEKIND;

inline const std::string LISTTYPED = "students.txt\nranked.txt\n";
inline const std::string SORTTYPED = "students.txt\nreport.txt\n";

// A good first record, then the one that fails.
inline std::string LISTBADSECOND(const std::string &age, const std::string &gpa) {
  return "Adams\n20\n3.5\nBaker\n" + age + "\n" + gpa + "\n";
}
inline const std::string LISTFIRST =
    gpalist::HEAD + gpalist::BLOCK("Adams 20 3.500", {"Adams 20 3.500"});

inline std::string SORTBADSECOND(const std::string &age, const std::string &gpa) {
  return "adams               19 3.00\r\nbaker               " + age + " " + gpa + "\r\n";
}
inline const std::string SORTFIRST = gpasort::DIALOGUE("students.txt", "report.txt") +
                                     gpasort::ECHO("students.txt", gpasort::ADAMS) +
                                     gpasort::SNAPSHOT({gpasort::ADAMS});

// The worked example's first line alone.
inline const std::string SORTFIRSTLINE =
    gpasort::WORKEDINPUT.substr(0, gpasort::WORKEDINPUT.find('\n') + 1);

// The worked example's first three lines, then a fourth whose GPA is too
// large.
inline std::string SORTBADFOURTH() {
  const std::string &in = gpasort::WORKEDINPUT;
  size_t third = 0;
  for (int i = 0; i < 3; ++i) third = in.find('\n', third) + 1;
  return in.substr(0, third) + "Diaz                21 1E400\n";
}

// An answer with a character 0 inside it.
inline std::string WITHZERO(const std::string &before, const std::string &after) {
  return before + '\0' + after;
}

// The platforms whose names resolve by Linux's rules: each folder on the
// way must exist, links are followed where they stand, and the system's
// own error numbers are Linux's.
inline const std::vector<testsupport::PLATFORM> LINUXRULES = {
    testsupport::PLATFORM::NATIVE, testsupport::PLATFORM::ARM64, testsupport::PLATFORM::WASM};

inline const std::string LONGAGE = "adams               " + std::string(256, '0') + "20 3.00\r\n";
inline const std::string LONGAGEREAD = "Adams                0 20.00";

// ---------------------------------------------------------------------
// The command line

inline const std::string LISTUSAGE = testsupport::LINES({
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

inline const std::string SORTUSAGE = testsupport::LINES({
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
     .BEFORE = {{"students.txt", gpalist::WORKEDINPUT}},
     .TYPED = LISTTYPED,
     .CONSOLE = gpalist::WORKEDCONSOLE,
     .AFTER = {{"ranked.txt", gpalist::WORKEDOUTPUT}, {"students.txt", gpalist::WORKEDINPUT}}},
    {.NAME = "gpasort_WorkedExample",
     .PROGRAM = "gpasort",
     .BEFORE = {{"students.txt", gpasort::WORKEDINPUT}},
     .TYPED = SORTTYPED,
     .CONSOLE = gpasort::WORKEDCONSOLE,
     .AFTER = {{"report.txt", gpasort::WORKEDOUTPUT}, {"students.txt", gpasort::WORKEDINPUT}}},

    // The input file cannot be opened: the output file is never created.
    {.NAME = "gpalist_MissingFile",
     .PROGRAM = "gpalist",
     .TYPED = LISTTYPED,
     .CONSOLE = gpalist::BANNER + gpalist::ASKIN,
     .ERROR = FILENOTFOUND,
     .AFTER = {{"ranked.txt", std::nullopt}}},
    {.NAME = "gpasort_MissingFile",
     .PROGRAM = "gpasort",
     .TYPED = SORTTYPED,
     .CONSOLE = gpasort::DIALOGUE("students.txt", "report.txt"),
     .ERROR = FILENOTFOUND,
     .AFTER = {{"report.txt", std::nullopt}}},
    {.NAME = "gpalist_MissingDirectory",
     .PROGRAM = "gpalist",
     .TYPED = "nodir/students.txt\nranked.txt\n",
     .CONSOLE = gpalist::BANNER + gpalist::ASKIN,
     .ERROR = PATHNOTFOUND,
     .AFTER = {{"ranked.txt", std::nullopt}}},
    {.NAME = "gpasort_MissingDirectory",
     .PROGRAM = "gpasort",
     .TYPED = "nodir/students.txt\nreport.txt\n",
     .CONSOLE = gpasort::DIALOGUE("nodir/students.txt", "report.txt"),
     .ERROR = PATHNOTFOUND,
     .AFTER = {{"report.txt", std::nullopt}}},
    // The output file's directory is missing: the input was opened first.
    {.NAME = "gpalist_MissingOutputDirectory",
     .PROGRAM = "gpalist",
     .BEFORE = {{"students.txt", gpalist::WORKEDINPUT}},
     .TYPED = "students.txt\nnodir/ranked.txt\n",
     .CONSOLE = gpalist::HEAD,
     .ERROR = PATHNOTFOUND,
     .AFTER = {{"students.txt", gpalist::WORKEDINPUT}}},
    {.NAME = "gpasort_MissingOutputDirectory",
     .PROGRAM = "gpasort",
     .BEFORE = {{"students.txt", gpasort::WORKEDINPUT}},
     .TYPED = "students.txt\nnodir/report.txt\n",
     .CONSOLE = gpasort::DIALOGUE("students.txt", "nodir/report.txt"),
     .ERROR = PATHNOTFOUND,
     .AFTER = {{"students.txt", gpasort::WORKEDINPUT}}},

    // A name resolves as Linux resolves it: each folder on the way must
    // exist, also one that ".." leaves again, and ".." after a link leaves
    // the folder that the link leads to. (WebAssembly's hosts take ".." by
    // the name's text alone; Windows does, by its own rule.)
    {.NAME = "gpasort_OutputThroughMissingFolder",
     .PROGRAM = "gpasort",
     .BEFORE = {{"students.txt", gpasort::WORKEDINPUT}},
     .TYPED = "students.txt\nnodir/../report.txt\n",
     .CONSOLE = gpasort::DIALOGUE("students.txt", "nodir/../report.txt"),
     .ERROR = PATHNOTFOUND,
     .AFTER = {{"students.txt", gpasort::WORKEDINPUT}, {"report.txt", std::nullopt}},
     .ONLYON = LINUXRULES},
    {.NAME = "gpalist_OutputThroughLinkAndBack",
     .PROGRAM = "gpalist",
     .BEFORE = {{"students.txt", gpalist::WORKEDINPUT},
                {"c", std::nullopt, FILEKIND::DIRECTORY},
                {"c/d", std::nullopt, FILEKIND::DIRECTORY},
                {"a", "c/d", FILEKIND::LINK}},
     .TYPED = "students.txt\na/../ranked.txt\n",
     .CONSOLE = gpalist::HEAD + gpalist::WORKEDRECORDS +
                gpalist::CLOSING("students.txt", "a/../ranked.txt"),
     .AFTER = {{"c/ranked.txt", gpalist::WORKEDOUTPUT}, {"ranked.txt", std::nullopt}},
     .ONLYON = LINUXRULES},
    // A loop of links: the system's own number, Linux's ELOOP.
    {.NAME = "gpalist_OutputIsALinkLoop",
     .PROGRAM = "gpalist",
     .BEFORE = {{"students.txt", gpalist::WORKEDINPUT},
                {"loop1", "loop2", FILEKIND::LINK},
                {"loop2", "loop1", FILEKIND::LINK}},
     .TYPED = "students.txt\nloop1\n",
     .CONSOLE = gpalist::HEAD,
     .ERROR = ELOOP,
     .AFTER = {{"students.txt", gpalist::WORKEDINPUT}, {"loop1", "loop2", FILEKIND::LINK}},
     .ONLYON = LINUXRULES},
    // A WebAssembly module reaches only the folder its host gave it: a link
    // that leads out of it, absolute or by "..", is refused with 5, one
    // number for every way out, and stays as it was.
    {.NAME = "gpalist_OutputLinksOutByItsPath",
     .PROGRAM = "gpalist",
     .BEFORE = {{"students.txt", gpalist::WORKEDINPUT},
                {"out.txt", "/gpa-nowhere/ranked.txt", FILEKIND::LINK}},
     .TYPED = "students.txt\nout.txt\n",
     .CONSOLE = gpalist::HEAD,
     .ERROR = ACCESSDENIED,
     .AFTER = {{"out.txt", "/gpa-nowhere/ranked.txt", FILEKIND::LINK}},
     .ONLYON = {testsupport::PLATFORM::WASM}},
    {.NAME = "gpasort_OutputLinksOutAbove",
     .PROGRAM = "gpasort",
     .BEFORE = {{"students.txt", gpasort::WORKEDINPUT},
                {"out.txt", "../gpa-nowhere/report.txt", FILEKIND::LINK}},
     .TYPED = "students.txt\nout.txt\n",
     .CONSOLE = gpasort::DIALOGUE("students.txt", "out.txt"),
     .ERROR = ACCESSDENIED,
     .AFTER = {{"out.txt", "../gpa-nowhere/report.txt", FILEKIND::LINK}},
     .ONLYON = {testsupport::PLATFORM::WASM}},

    // The input file is held open without sharing, so the output file of
    // the same name cannot be opened, and the input stays as it was.
    {.NAME = "gpalist_SameNameTwice",
     .PROGRAM = "gpalist",
     .BEFORE = {{"students.txt", gpalist::WORKEDINPUT}},
     .TYPED = "students.txt\nstudents.txt\n",
     .CONSOLE = gpalist::HEAD,
     .ERROR = ACCESSDENIED,
     .AFTER = {{"students.txt", gpalist::WORKEDINPUT}}},
    {.NAME = "gpasort_SameNameTwice",
     .PROGRAM = "gpasort",
     .BEFORE = {{"students.txt", gpasort::WORKEDINPUT}},
     .TYPED = "students.txt\nstudents.txt\n",
     .CONSOLE = gpasort::DIALOGUE("students.txt", "students.txt"),
     .ERROR = ACCESSDENIED,
     .AFTER = {{"students.txt", gpasort::WORKEDINPUT}}},

    // A name with a character 0 in it names no file, not the file or the
    // console that the name cut there would name: refused, and nothing is
    // created.
    {.NAME = "gpalist_OutputNameStartsWithZero",
     .PROGRAM = "gpalist",
     .BEFORE = {{"students.txt", gpalist::WORKEDINPUT}},
     .TYPED = "students.txt\n" + WITHZERO("", "o.txt") + "\n",
     .CONSOLE = gpalist::HEAD,
     .ERROR = INVALIDNAME,
     .AFTER = {{"students.txt", gpalist::WORKEDINPUT}, {"o.txt", std::nullopt}}},
    {.NAME = "gpasort_InputNameWithZero",
     .PROGRAM = "gpasort",
     .BEFORE = {{"students.txt", gpasort::WORKEDINPUT}},
     .TYPED = WITHZERO("students.txt", "x") + "\nreport.txt\n",
     .CONSOLE = gpasort::DIALOGUE(WITHZERO("students.txt", "x"), "report.txt"),
     .ERROR = INVALIDNAME,
     .AFTER = {{"students.txt", gpasort::WORKEDINPUT}, {"report.txt", std::nullopt}}},

    // A bad second record: the first is on the console in full, and the
    // output file, never closed, has none of the characters still buffered.
    {.NAME = "gpalist_MalformedAge",
     .PROGRAM = "gpalist",
     .BEFORE = {{"students.txt", LISTBADSECOND("old", "2.75")}},
     .TYPED = LISTTYPED,
     .CONSOLE = LISTFIRST,
     .ERROR = INVALIDNUMBER,
     .AFTER = {{"ranked.txt", ""}}},
    {.NAME = "gpasort_MalformedAge",
     .PROGRAM = "gpasort",
     .BEFORE = {{"students.txt", SORTBADSECOND("old", "2.50")}},
     .TYPED = SORTTYPED,
     .CONSOLE = SORTFIRST,
     .ERROR = INVALIDNUMBER,
     .AFTER = {{"report.txt", ""}}},
    {.NAME = "gpalist_AgeOutOfRange",
     .PROGRAM = "gpalist",
     .BEFORE = {{"students.txt", LISTBADSECOND("32768", "2.75")}},
     .TYPED = LISTTYPED,
     .CONSOLE = LISTFIRST,
     .ERROR = OUTOFRANGE,
     .AFTER = {{"ranked.txt", ""}}},
    // A GPA beyond REAL's range fails where it is rounded, in the read-line
    // statement of the main body.
    {.NAME = "gpalist_GpaTooLarge",
     .PROGRAM = "gpalist",
     .BEFORE = {{"students.txt", LISTBADSECOND("19", "1E400")}},
     .TYPED = LISTTYPED,
     .CONSOLE = LISTFIRST,
     .ERROR = FLOATOVERFLOW,
     .AFTER = {{"ranked.txt", ""}}},
    {.NAME = "gpasort_GpaTooLarge",
     .PROGRAM = "gpasort",
     .BEFORE = {{"students.txt", SORTBADSECOND("20", "1E400")}},
     .TYPED = SORTTYPED,
     .CONSOLE = SORTFIRST,
     .ERROR = FLOATOVERFLOW,
     .AFTER = {{"report.txt", ""}}},
    {.NAME = "gpalist_GpaJustBeyondReal",
     .PROGRAM = "gpalist",
     .BEFORE = {{"students.txt", LISTBADSECOND("19", "1.8e308")}},
     .TYPED = LISTTYPED,
     .CONSOLE = LISTFIRST,
     .ERROR = FLOATOVERFLOW,
     .AFTER = {{"ranked.txt", ""}}},
    {.NAME = "gpasort_GpaJustBeyondReal",
     .PROGRAM = "gpasort",
     .BEFORE = {{"students.txt", SORTBADSECOND("20", "1.8e308")}},
     .TYPED = SORTTYPED,
     .CONSOLE = SORTFIRST,
     .ERROR = FLOATOVERFLOW,
     .AFTER = {{"report.txt", ""}}},
    // Beyond even EXTENDED's range the reader's scaling faults, two calls
    // deeper: the walk starts from the faulting function's frame, with the
    // number parser's return into the field reader, then the reader's
    // into the main body.
    {.NAME = "gpalist_GpaBeyondExtended",
     .PROGRAM = "gpalist",
     .BEFORE = {{"students.txt", LISTBADSECOND("19", "1e5000")}},
     .TYPED = LISTTYPED,
     .CONSOLE = LISTFIRST,
     .ERROR = FLOATOVERFLOW,
     .AFTER = {{"ranked.txt", ""}},
     .RUNTIMECALLS = 2},
    {.NAME = "gpasort_GpaBeyondExtended",
     .PROGRAM = "gpasort",
     .BEFORE = {{"students.txt", SORTBADSECOND("20", "1e5000")}},
     .TYPED = SORTTYPED,
     .CONSOLE = SORTFIRST,
     .ERROR = FLOATOVERFLOW,
     .AFTER = {{"report.txt", ""}},
     .RUNTIMECALLS = 2},

    // An output file that a failure leaves open holds the whole 256-byte
    // blocks written so far and nothing of the rest.
    {.NAME = "gpasort_FailureKeepsWholeBlocks",
     .PROGRAM = "gpasort",
     .BEFORE = {{"students.txt", SORTBADFOURTH()}},
     .TYPED = SORTTYPED,
     .CONSOLE = gpasort::THREERECORDS,
     .ERROR = FLOATOVERFLOW,
     .AFTER = {{"report.txt", gpasort::THREESNAPSHOTS.substr(0, 256)}}},

    // A number is read as at most 255 characters, the rest as the next
    // field: 256 zeros and then 20 as the age are the age 0 and the GPA 20.
    {.NAME = "gpasort_LongNumberSplits",
     .PROGRAM = "gpasort",
     .BEFORE = {{"students.txt", LONGAGE}},
     .TYPED = SORTTYPED,
     .CONSOLE = gpasort::DIALOGUE("students.txt", "report.txt") +
                gpasort::ECHO("students.txt", LONGAGEREAD) + gpasort::SNAPSHOT({LONGAGEREAD}) +
                gpasort::CLOSING("students.txt", "report.txt"),
     .AFTER = {{"report.txt", gpasort::SNAPSHOT({LONGAGEREAD})}}},

    // Started without a standard input: the first read of it fails as on
    // an invalid handle.
    {.NAME = "gpalist_WithoutStandardInput",
     .PROGRAM = "gpalist",
     .BEFORE = {{"students.txt", gpalist::WORKEDINPUT}},
     .CONSOLE = gpalist::BANNER + gpalist::ASKIN,
     .ERROR = INVALIDHANDLE,
     .AFTER = {{"ranked.txt", std::nullopt}},
     .STDIN = "none"},
    {.NAME = "gpasort_WithoutStandardInput",
     .PROGRAM = "gpasort",
     .BEFORE = {{"students.txt", gpasort::WORKEDINPUT}},
     .CONSOLE = gpasort::BANNER + gpasort::ASKIN,
     .ERROR = INVALIDHANDLE,
     .AFTER = {{"report.txt", std::nullopt}},
     .STDIN = "none"},

    // The file behind the standard input or output is held by the program
    // like its own files: naming it again is refused, and nothing of it is
    // truncated. The empty first answer reads the records from the
    // standard input.
    {.NAME = "gpalist_OutputIsStandardInput",
     .PROGRAM = "gpalist",
     .BEFORE = {{"held.txt", "\nheld.txt\nAdams\n20\n3.5\n"}},
     .CONSOLE = gpalist::HEAD,
     .ERROR = ACCESSDENIED,
     .AFTER = {{"held.txt", "\nheld.txt\nAdams\n20\n3.5\n"}},
     .STDIN = "held.txt"},
    {.NAME = "gpasort_OutputIsStandardOutput",
     .PROGRAM = "gpasort",
     .BEFORE = {{"students.txt", gpasort::WORKEDINPUT}},
     .TYPED = "students.txt\nconsole.txt\n",
     .CONSOLE = gpasort::DIALOGUE("students.txt", "console.txt"),
     .ERROR = ACCESSDENIED,
     .AFTER = {{"students.txt", gpasort::WORKEDINPUT}},
     .STDOUT = "console.txt"},

    // An empty output name is the standard output. Closing that stream
    // writes out its buffer and leaves the handle open for the rest.
    {.NAME = "gpalist_OutputFileIsStandardOutput",
     .PROGRAM = "gpalist",
     .BEFORE = {{"students.txt", gpalist::WORKEDINPUT}},
     .TYPED = "students.txt\n\n",
     .CONSOLE =
         testsupport::INTERLEAVED(gpalist::HEAD + gpalist::WORKEDRECORDS, gpalist::WORKEDOUTPUT,
                                  gpalist::CLOSING("students.txt", "")),
     .AFTER = {{"students.txt", gpalist::WORKEDINPUT}}},
    {.NAME = "gpasort_OutputFileIsStandardOutput",
     .PROGRAM = "gpasort",
     .BEFORE = {{"students.txt", SORTFIRSTLINE}},
     .TYPED = "students.txt\n\n",
     .CONSOLE = testsupport::INTERLEAVED(
         gpasort::DIALOGUE("students.txt", "") + gpasort::ECHO("students.txt", gpasort::ADAMS) +
             gpasort::SNAPSHOT({gpasort::ADAMS}) + gpasort::CLOSING("students.txt", ""),
         gpasort::SNAPSHOT({gpasort::ADAMS}), ""),
     .AFTER = {{"students.txt", SORTFIRSTLINE}}},

    // The command line. An option ends the program before the dialogue:
    // the answers typed are never read and no file is created.
    {.NAME = "gpalist_Help",
     .PROGRAM = "gpalist",
     .ARGS = {"--help"},
     .BEFORE = {{"students.txt", gpalist::WORKEDINPUT}},
     .TYPED = LISTTYPED,
     .CONSOLE = LISTUSAGE,
     .AFTER = {{"ranked.txt", std::nullopt}}},
    {.NAME = "gpasort_Help",
     .PROGRAM = "gpasort",
     .ARGS = {"--help"},
     .BEFORE = {{"students.txt", gpasort::WORKEDINPUT}},
     .TYPED = SORTTYPED,
     .CONSOLE = SORTUSAGE,
     .AFTER = {{"report.txt", std::nullopt}}},
    {.NAME = "gpalist_Version",
     .PROGRAM = "gpalist",
     .ARGS = {"--version"},
     .BEFORE = {{"students.txt", gpalist::WORKEDINPUT}},
     .TYPED = LISTTYPED,
     .CONSOLE = VERSIONLINE("gpalist"),
     .AFTER = {{"ranked.txt", std::nullopt}}},
    {.NAME = "gpasort_Version",
     .PROGRAM = "gpasort",
     .ARGS = {"--version"},
     .CONSOLE = VERSIONLINE("gpasort")},

    // Anything else is refused on the standard error, with the usage exit
    // code and nothing on the standard output. A file name given as an argument
    // must not start a dialogue that would wait for it.
    {.NAME = "gpalist_FileNameAsArgument",
     .PROGRAM = "gpalist",
     .ARGS = {"students.txt"},
     .BEFORE = {{"students.txt", gpalist::WORKEDINPUT}},
     .TYPED = LISTTYPED,
     .EXIT = run::USAGEEXIT,
     .ERRORTEXT = ARGUMENTERROR("gpalist", "students.txt"),
     .AFTER = {{"ranked.txt", std::nullopt}, {"students.txt", gpalist::WORKEDINPUT}}},
    {.NAME = "gpasort_ShortOption",
     .PROGRAM = "gpasort",
     .ARGS = {"-h"},
     .BEFORE = {{"students.txt", gpasort::WORKEDINPUT}},
     .TYPED = SORTTYPED,
     .EXIT = run::USAGEEXIT,
     .ERRORTEXT = ARGUMENTERROR("gpasort", "-h"),
     .AFTER = {{"report.txt", std::nullopt}}},
    {.NAME = "gpalist_EmptyArgument",
     .PROGRAM = "gpalist",
     .ARGS = {""},
     .EXIT = run::USAGEEXIT,
     .ERRORTEXT = ARGUMENTERROR("gpalist", "")},
    // An option must stand alone: the extra argument is the one named.
    {.NAME = "gpasort_HelpAndVersion",
     .PROGRAM = "gpasort",
     .ARGS = {"--help", "--version"},
     .EXIT = run::USAGEEXIT,
     .ERRORTEXT = ARGUMENTERROR("gpasort", "--version")},
    {.NAME = "gpalist_VersionAndFileName",
     .PROGRAM = "gpalist",
     .ARGS = {"--version", "students.txt"},
     .EXIT = run::USAGEEXIT,
     .ERRORTEXT = ARGUMENTERROR("gpalist", "students.txt")},
    {.NAME = "gpasort_TwoFileNames",
     .PROGRAM = "gpasort",
     .ARGS = {"students.txt", "report.txt"},
     .BEFORE = {{"students.txt", gpasort::WORKEDINPUT}},
     .TYPED = SORTTYPED,
     .EXIT = run::USAGEEXIT,
     .ERRORTEXT = ARGUMENTERROR("gpasort", "students.txt"),
     .AFTER = {{"report.txt", std::nullopt}}},
};

}  // namespace crossplatform
