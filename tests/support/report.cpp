#include "report.h"

#include <regex>

namespace testsupport {

bool split_report(const std::string &out, Report &r) {
  static const std::regex form(
      "Runtime error ([1-9][0-9]*) at \\$([0-9A-F]{8})\r\n"
      "  \\$\\2\r\n"
      "((?:  \\$[0-9A-F]{8}\r\n)+)"
      "\r\n");
  const size_t at = out.rfind("Runtime error ");
  if (at == std::string::npos) return false;
  std::smatch m;
  const std::string tail = out.substr(at);
  if (!std::regex_match(tail, m, form)) return false;
  r.number = std::stoi(m[1]);
  r.address = m[2];
  r.trace.clear();
  const std::string lines = m[3];
  for (size_t i = 0; i < lines.size(); i += 13) r.trace.push_back(lines.substr(i + 3, 8));
  r.before = out.substr(0, at);
  return true;
}

}  // namespace testsupport
