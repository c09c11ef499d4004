// What gpalist writes, for the tests that run it: its dialogue, a record's
// block, and its worked example (the input from examples/, the console and
// the output file written out once, here).
#pragma once

#include <string>
#include <vector>

#include "texts.h"

namespace gpalist {

using testsupport::LINES;

inline const std::string BANNER =
    "This program is going to retrieve data from an input file that you specify, store the "
    "data in a list of records while displaying the progress, and finally store the data "
    "in an output file that you specify.\r\n\r\n";
inline const std::string ASKIN = "What is the name of the file where the data is stored?\r\n";
inline const std::string ASKOUT = "What name would you like the output file to have?\r\n";
// What a pipe receives before the first record: no echo of the answers.
inline const std::string HEAD = BANNER + ASKIN + ASKOUT;

// The console after one record: its echo, then the whole list.
inline std::string BLOCK(const std::string &record, const std::vector<std::string> &list) {
  return "New Record Is: " + record + "\r\n\r\nArray of data appears as follows.\r\n" +
         LINES(list) + "\r\n";
}

inline std::string CLOSING(const std::string &in, const std::string &out) {
  return "The input file used was \"" + in + "\" and the output file used was \"" + out +
         "\". The program is now successfully finished.\r\n";
}

inline const std::string WORKEDINPUT = testsupport::EXAMPLE("gpalist/students.txt");

inline const std::string ADAMS = "Adams 20 3.500";
inline const std::string BAKER = "Baker 19 2.750";
inline const std::string CLARK = "Clark 22 4.000";
inline const std::string DAVIS = "Davis 21 3.500";
inline const std::string EVANS = "Evans 23 4.000";

// The console from the first record to the end of the last listing.
inline const std::string WORKEDRECORDS =
    BLOCK(ADAMS, {ADAMS}) + BLOCK(BAKER, {ADAMS, BAKER}) + BLOCK(CLARK, {CLARK, ADAMS, BAKER}) +
    BLOCK(DAVIS, {CLARK, DAVIS, ADAMS, BAKER}) + BLOCK(EVANS, {CLARK, EVANS, DAVIS, ADAMS, BAKER});

inline const std::string WORKEDCONSOLE =
    HEAD + WORKEDRECORDS + CLOSING("students.txt", "ranked.txt");

inline const std::string WORKEDOUTPUT = LINES({CLARK, EVANS, DAVIS, ADAMS, BAKER});

}  // namespace gpalist
