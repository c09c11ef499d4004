/*
 * Parses a run-time error report off the end of a program's output and compares it with what a
 * test expects. FINDREPORT walks one offset on from the last heading, stepping past a line only
 * once that line has matched. REPORTDIFFERS builds on that parse and returns the first mismatch as
 * a message, empty when everything agrees.
 */
#include "report.h"

#include <string>

namespace testsupport {
namespace {

bool ISADDRESS(const std::string &s, size_t at) {
  if (at + 8 > s.size()) return false;
  for (size_t i = at; i < at + 8; ++i)
    if (!((s[i] >= '0' && s[i] <= '9') || (s[i] >= 'A' && s[i] <= 'F'))) return false;
  return true;
}

// "  $" and an address, then CR LF, at `at`; the address goes to `address`.
bool ADDRESSLINE(const std::string &s, size_t at, std::string &address) {
  // compare throws when its offset lies past the end, so ISADDRESS must first prove that at + 11
  // is within s.
  if (s.compare(at, 3, "  $") != 0 || !ISADDRESS(s, at + 3) || s.compare(at + 11, 2, "\r\n") != 0)
    return false;
  address = s.substr(at + 3, 8);
  return true;
}

}  // namespace

std::optional<REPORT> FINDREPORT(const std::string &out) {
  const std::string head = "Runtime error ";
  const size_t start = out.rfind(head);
  if (start == std::string::npos) return std::nullopt;
  REPORT r;
  r.BEFORE = out.substr(0, start);
  size_t at = start + head.size();
  // At most five digits are taken, so NUMBER cannot overflow; a sixth fails the " at $" check.
  const size_t digits = at;
  while (at < out.size() && out[at] >= '0' && out[at] <= '9' && at - digits < 5)
    r.NUMBER = r.NUMBER * 10 + (out[at++] - '0');
  // No leading zero: 0 itself is one digit.
  if (at == digits || (out[digits] == '0' && at - digits > 1) || out.compare(at, 5, " at $") != 0 ||
      !ISADDRESS(out, at + 5) || out.compare(at + 13, 2, "\r\n") != 0)
    return std::nullopt;
  r.ADDRESS = out.substr(at + 5, 8);
  // " at $" is 5, the address 8, CR LF 2.
  at += 15;
  std::string again;
  if (!ADDRESSLINE(out, at, again) || again != r.ADDRESS) return std::nullopt;
  for (at += 13; ADDRESSLINE(out, at, again); at += 13) r.TRACE.push_back(again);
  // Exactly the empty line may remain: output after it means no report.
  if (out.compare(at, std::string::npos, "\r\n") != 0) return std::nullopt;
  return r;
}

std::string REPORTDIFFERS(const std::string &out, const std::string &before, int number,
                          size_t trace) {
  const auto r = FINDREPORT(out);
  if (!r) return "no report at the end of: " + out;
  if (r->BEFORE != before) return "before the report: " + r->BEFORE + "\nexpected: " + before;
  if (r->NUMBER != number)
    return "error " + std::to_string(r->NUMBER) + ", expected " + std::to_string(number);
  if (r->TRACE.size() != trace)
    return std::to_string(r->TRACE.size()) + " backtrace lines, expected " + std::to_string(trace);
  return "";
}

}  // namespace testsupport
