#include "image.h"

#include <elf.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "child.h"

namespace testsupport {
namespace {

// A little-endian field of the file; false when it lies beyond the end.
template <class T>
bool FIELD(const std::string &file, uint64_t at, T &v) {
  if (at > file.size() || file.size() - at < sizeof v) return false;
  std::memcpy(&v, file.data() + at, sizeof v);
  return true;
}

std::optional<SPAN> ELFSPAN(const std::string &file) {
  Elf64_Ehdr eh;
  if (!FIELD(file, 0, eh) || eh.e_ident[EI_CLASS] != ELFCLASS64) return std::nullopt;
  std::optional<SPAN> span;
  for (int i = 0; i < eh.e_phnum; ++i) {
    Elf64_Phdr ph;
    if (!FIELD(file, eh.e_phoff + uint64_t{eh.e_phentsize} * i, ph)) return std::nullopt;
    if (ph.p_type != PT_LOAD) continue;
    if (!span) span = SPAN{ph.p_vaddr, ph.p_vaddr, 0};
    if (ph.p_vaddr < span->LOW) span->LOW = ph.p_vaddr;
    if (ph.p_vaddr + ph.p_memsz > span->HIGH) span->HIGH = ph.p_vaddr + ph.p_memsz;
  }
  return span;
}

// Where the PE header's offset is kept in the DOS header, and where
// ImageBase and SizeOfImage lie in a 64-bit optional header.
constexpr uint64_t PEOFFSETAT = 0x3C;
constexpr uint64_t COFFHEADERSIZE = 20;
constexpr uint16_t PE32PLUS = 0x20B;
constexpr uint64_t IMAGEBASEAT = 24;
constexpr uint64_t SIZEOFIMAGEAT = 56;

std::optional<SPAN> PESPAN(const std::string &file) {
  uint32_t pe = 0, signature = 0, size = 0;
  uint16_t magic = 0;
  uint64_t base = 0;
  if (!FIELD(file, PEOFFSETAT, pe) || !FIELD(file, pe, signature) ||
      signature != 0x00004550)  // "PE\0\0"
    return std::nullopt;
  const uint64_t header = uint64_t{pe} + sizeof signature + COFFHEADERSIZE;
  if (!FIELD(file, header, magic) || magic != PE32PLUS ||
      !FIELD(file, header + IMAGEBASEAT, base) || !FIELD(file, header + SIZEOFIMAGEAT, size))
    return std::nullopt;
  return SPAN{0, size, base};
}

// A LEB128 number of the file at `at`, which moves past it.
bool LEB128(const std::string &file, uint64_t &at, uint64_t &v) {
  v = 0;
  for (int shift = 0; at < file.size() && shift < 64; shift += 7) {
    const auto b = static_cast<uint8_t>(file[at++]);
    v |= uint64_t{b & 0x7Fu} << shift;
    if ((b & 0x80) == 0) return true;
  }
  return false;
}

// A WebAssembly module's sections follow its 8-byte header, each its id,
// its size and its contents; the code section's id is 10.
constexpr uint64_t WASMHEADERSIZE = 8;
constexpr uint8_t WASMCODESECTION = 10;

std::optional<SPAN> WASMSPAN(const std::string &file) {
  for (uint64_t at = WASMHEADERSIZE, size = 0; at < file.size(); at += size) {
    const auto id = static_cast<uint8_t>(file[at++]);
    if (!LEB128(file, at, size)) return std::nullopt;
    if (id == WASMCODESECTION) return SPAN{0, size, 0};
  }
  return std::nullopt;
}

}  // namespace

std::optional<SPAN> IMAGESPAN(const std::string &path) {
  const std::string file = READFILE(path);
  if (file.starts_with("\x7f"
                       "ELF"))
    return ELFSPAN(file);
  if (file.starts_with("MZ")) return PESPAN(file);
  if (file.starts_with(std::string("\0asm", 4))) return WASMSPAN(file);
  return std::nullopt;
}

std::string SOURCELINE(const std::string &addr2line, const std::string &path,
                       const std::string &address, bool outermost) {
  const auto image = IMAGESPAN(path);
  if (!image) return "no image in " + path;
  char at[32];
  std::snprintf(at, sizeof at, "0x%llx",
                static_cast<unsigned long long>(std::stoull(address, nullptr, 16) + image->BASE));
  const std::string cmd = addr2line + (outermost ? " -i" : "") + " -e '" + path + "' " + at;
  FILE *p = popen(cmd.c_str(), "r");
  if (p == nullptr) return "popen failed";
  char buf[4096] = {};
  std::string s;
  while (std::fgets(buf, sizeof buf, p) != nullptr && (s.empty() || outermost)) s = buf;
  pclose(p);
  if (s.empty()) return "no output";
  s = s.substr(0, s.find_first_of(" \n"));
  const size_t slash = s.rfind('/');
  return slash == std::string::npos ? s : s.substr(slash + 1);
}

}  // namespace testsupport
