// Streams for the field tests that need no platform: a reading TEXT fed
// from a string in pieces of a chosen size (or a line at a time, like a
// console), and a writing TEXT whose transfers land in a string.
#pragma once

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "fieldio/detail/errors/errors.h"
#include "fieldio/rtl.h"

// Tests of the runtime: its names, unqualified.
using namespace fieldio;

namespace fieldtest {

// A stream open in mode on a source or sink of the test's own, which its
// transfer finds through the handle; no code is pending, as after a check.
inline TEXT OPENON(void *owner, uint32_t mode, TEXTFUNC transfer) {
  INOUTRES = 0;
  TEXT T{};
  T.HANDLE = reinterpret_cast<intptr_t>(owner);
  T.MODE = mode;
  T.LINEEND[0] = '\r';
  T.LINEEND[1] = '\n';
  T.TRANSFERFUNC = transfer;
  return T;
}

// How the source hands its data to the reader: pieces of `chunk` bytes,
// or, with lines set, up to and including the next LF.
struct FEED {
  size_t CHUNK = TEXTBUFSIZE;
  bool LINES = false;
};

struct SOURCE {
  std::string DATA;
  FEED FEEDING;
  size_t AT = 0;
  int REFILLS = 0;
  int FAILON = 0;  // 1-based refill that fails; 0: none
  uint16_t FAILCODE = 0;

  // A stream open for reading on this source.
  TEXT OPEN() { return OPENON(this, MODEINPUT, TRANSFER); }

  // What the reader has not consumed yet.
  std::string REST(const TEXT &T) const {
    return std::string(T.BUFFER + T.BUFPOS, T.BUFFER + T.BUFEND) + DATA.substr(AT);
  }

  static void TRANSFER(TEXT &T) {
    SOURCE &s = *reinterpret_cast<SOURCE *>(T.HANDLE);
    ++s.REFILLS;
    T.BUFPOS = 0;
    T.BUFEND = 0;
    if (s.REFILLS == s.FAILON) {
      INOUTRES = s.FAILCODE;
      return;
    }
    size_t n = std::min<size_t>(s.DATA.size() - s.AT, TEXTBUFSIZE);
    if (s.FEEDING.LINES) {
      const size_t lf = s.DATA.find('\n', s.AT);
      if (lf != std::string::npos) n = std::min(n, lf + 1 - s.AT);
    } else {
      n = std::min(n, s.FEEDING.CHUNK);
    }
    std::memcpy(T.BUFFER, s.DATA.data() + s.AT, n);
    s.AT += n;
    T.BUFEND = static_cast<uint32_t>(n);
  }
};

struct SINK {
  std::string OUT;                // everything transferred so far
  std::vector<size_t> TRANSFERS;  // size of each transfer
  int FLUSHES = 0;
  bool DEVICE = false;   // statement-end flush present
  bool FAILING = false;  // every transfer fails, as on a full disk

  TEXT OPEN() {
    TEXT T = OPENON(this, MODEOUTPUT, TRANSFER);
    if (DEVICE) T.FLUSHFUNC = FLUSH;
    return T;
  }

  // Transferred characters followed by those still in the buffer.
  std::string ALL(const TEXT &T) const { return OUT + std::string(T.BUFFER, T.BUFPOS); }

  static void TRANSFER(TEXT &T) {
    SINK &s = *reinterpret_cast<SINK *>(T.HANDLE);
    if (T.BUFPOS == 0) return;
    s.TRANSFERS.push_back(T.BUFPOS);
    if (s.FAILING) INOUTRES = DISKWRITEERROR;
    else s.OUT.append(T.BUFFER, T.BUFPOS);
    T.BUFPOS = 0;
  }
  static void FLUSH(TEXT &T) {
    ++reinterpret_cast<SINK *>(T.HANDLE)->FLUSHES;
    TRANSFER(T);
  }
};

// Control characters made visible, for readable expectations.
inline std::string SHOW(const std::string &s) {
  std::string r;
  for (unsigned char c : s) {
    switch (c) {
      case '\r':
        r += "\\r";
        break;
      case '\n':
        r += "\\n";
        break;
      case '\t':
        r += "\\t";
        break;
      case 26:
        r += "^Z";
        break;
      default:
        if (c < 32) {
          static const char hex[] = "0123456789abcdef";
          r += "\\x";
          r += hex[c >> 4];
          r += hex[c & 15];
        } else {
          r += static_cast<char>(c);
        }
    }
  }
  return r;
}

// The feeds every reading case runs under: a file's 256-byte blocks, tiny
// pieces that put a refill inside every field, and a console's lines.
inline const std::vector<FEED> &FEEDS() {
  static const std::vector<FEED> all = {{256, false}, {1, false}, {3, false}, {256, true}};
  return all;
}

inline std::string FEEDNAME(const FEED &f) {
  return f.LINES ? "lines" : "chunk" + std::to_string(f.CHUNK);
}

}  // namespace fieldtest
