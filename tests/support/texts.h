// Texts that the end-to-end tests build their expectations from.
#pragma once

#include <string>
#include <vector>

#include "child.h"

namespace testsupport {

// The lines, each ended by CR LF as the programs end theirs.
inline std::string LINES(const std::vector<std::string> &lines) {
  std::string s;
  for (const auto &l : lines) s += l + "\r\n";
  return s;
}

// A text written with LF line ends, as the programs write it: CR LF.
inline std::string CRLF(const std::string &lf) {
  std::string s;
  for (char c : lf) {
    if (c == '\n') s += '\r';
    s += c;
  }
  return s;
}

// What of n characters written to a file stream has reached the file when
// the program ends without closing it: the whole 256-byte blocks, each
// written when the character after it arrived.
inline size_t WHOLEBLOCKS(size_t n) { return n == 0 ? 0 : (n - 1) / 256 * 256; }

// Two writing streams on the standard output, each with its own buffer:
// when the second is closed, the first has sent only its whole blocks, and
// the rest follows at the end of the program.
inline std::string INTERLEAVED(const std::string &first, const std::string &second,
                               const std::string &rest) {
  const size_t sent = WHOLEBLOCKS(first.size());
  return first.substr(0, sent) + second + first.substr(sent) + rest;
}

// A file of examples/, such as "gpalist/students.txt".
inline std::string EXAMPLE(const std::string &name) {
  return READFILE(std::string(EXAMPLES_DIR) + "/" + name);
}

}  // namespace testsupport
