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
// (the report prints offsets from ImageBase); for a WebAssembly module,
// its code section's contents (the report prints offsets in them).
// Nothing when the file is none of these, or is cut short.
std::optional<SPAN> IMAGESPAN(const std::string &path);

// "file:line" (the file's name without its folder) that addr2line, the
// target's one, gives for an address of a report of the executable at
// path; what went wrong otherwise. outermost: where the code at the
// address was inlined into a function that is not, if it was.
std::string SOURCELINE(const std::string &addr2line, const std::string &path,
                       const std::string &address, bool outermost = false);

}  // namespace testsupport
