// The addresses a program's run-time error report may name: its image, as
// the executable's own headers give it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace testsupport {

// [LOW, HIGH), in the offsets a report prints; BASE is the address the
// linker gave offset 0, which addr2line adds back.
struct SPAN {
  uint64_t LOW = 0;
  uint64_t HIGH = 0;
  uint64_t BASE = 0;
};

// The image of the executable file at path: for ELF, from the lowest
// loaded address to the end of the highest loaded segment (the report
// prints the addresses the linker gave); for PE, from 0 to SizeOfImage
// (the report prints offsets from ImageBase). Nothing when the file
// is neither, or is cut short.
std::optional<SPAN> IMAGESPAN(const std::string &path);

}  // namespace testsupport
