// The run-time error report at the end of a program's standard output,
// taken apart: every test that meets a report reads it through this.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace testsupport {

struct REPORT {
  int NUMBER = 0;
  std::string ADDRESS;             // the 8 digits of the first two lines
  std::vector<std::string> TRACE;  // the 8 digits of each backtrace line
  std::string BEFORE;              // everything the program wrote before it
};

// The report that ends out, in exactly its form: "Runtime error N at $X",
// "  $X" with the same digits, backtrace lines "  $Y", an empty line; every
// line ends with CR LF. Nothing when out does not end so.
std::optional<REPORT> FINDREPORT(const std::string &out);

// Whether out is `before`, then the report of error `number` with `trace`
// backtrace lines; what differs otherwise.
std::string REPORTDIFFERS(const std::string &out, const std::string &before, int number,
                          size_t trace);

}  // namespace testsupport
