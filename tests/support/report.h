// The run-time error report that ends a program's standard output.
#pragma once

#include <string>
#include <vector>

namespace testsupport {

struct Report {
  int number = -1;
  std::string address;             // the eight digits of the first two lines
  std::vector<std::string> trace;  // the backtrace lines' digits
  std::string before;              // everything the output held before it
};

// True when out ends with one well-formed report; fills r.
bool split_report(const std::string &out, Report &r);

}  // namespace testsupport
