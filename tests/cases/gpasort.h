// What gpasort writes, for the tests that run it: its dialogue, a record's
// echo and snapshot, and its worked example (the input from examples/, the
// console and the output file written out once, here).
#pragma once

#include <string>
#include <vector>

#include "texts.h"

namespace gpasort {

using testsupport::LINES;

inline const std::string BANNER =
    "\r\nSTARTING PROGRAM\r\n\r\n"
    "This program reads a given file of Student Records and sorts and prints them to\r\n"
    "the screen and an output file.  A Student Record includes Last name, age, and GPA.\r\n";
inline const std::string ASKIN = "Please enter the input file name (Ex. file.txt): ";
inline const std::string ASKOUT = "Please enter the output file name (Ex. file.txt): ";

inline std::string NAMES(const std::string &in, const std::string &out) {
  return "The input file is: " + in + "\r\nThe output file is: " + out + "\r\n";
}

// What a pipe receives before the first record: no echo of the answers.
inline std::string DIALOGUE(const std::string &in, const std::string &out) {
  return BANNER + ASKIN + ASKOUT + NAMES(in, out) + "\r\n";
}

inline std::string CLOSING(const std::string &in, const std::string &out) {
  return "Just a reminder that:\r\n" + NAMES(in, out) + "\r\nEND OF PROGRAM\r\n";
}

inline std::string ECHO(const std::string &in, const std::string &line) {
  return "Reading in from " + in + ": " + line + "\r\n";
}

inline std::string SNAPSHOT(const std::vector<std::string> &list) {
  return "Current contents of linked list: \r\n" + LINES(list) + "\r\n";
}

// A name filled with blanks to the 20-character column.
inline std::string COL(const std::string &name) {
  return name + std::string(20 - name.size(), ' ');
}

inline const std::string WORKEDINPUT = testsupport::EXAMPLE("gpasort/students.txt");

inline const std::string ADAMS = "Adams                19 3.00";
inline const std::string BAKER = "Baker                20 2.50";
inline const std::string CLARK = "Clark                22 3.75";
inline const std::string DIAZ = "Diaz                 21 4.00";

// The snapshots of the first three records, then the fourth's.
inline const std::string THREESNAPSHOTS =
    SNAPSHOT({ADAMS}) + SNAPSHOT({ADAMS, BAKER}) + SNAPSHOT({ADAMS, CLARK, BAKER});
inline const std::string WORKEDOUTPUT = THREESNAPSHOTS + SNAPSHOT({CLARK, ADAMS, DIAZ, BAKER});

// The console up to the third record's snapshot, and to the end.
inline const std::string THREERECORDS =
    DIALOGUE("students.txt", "report.txt") + ECHO("students.txt", ADAMS) + SNAPSHOT({ADAMS}) +
    ECHO("students.txt", BAKER) + SNAPSHOT({ADAMS, BAKER}) + ECHO("students.txt", CLARK) +
    SNAPSHOT({ADAMS, CLARK, BAKER});
inline const std::string WORKEDCONSOLE = THREERECORDS + ECHO("students.txt", DIAZ) +
                                         SNAPSHOT({CLARK, ADAMS, DIAZ, BAKER}) +
                                         CLOSING("students.txt", "report.txt");

}  // namespace gpasort
