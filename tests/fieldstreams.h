// Streams for the field tests that need no platform: a reading TEXT fed
// from a string in pieces of a chosen size (or a line at a time, like a
// console), and a writing TEXT whose transfers land in a string.
#pragma once

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "rtl.h"

namespace fieldtest {

// How the source hands its data to the reader: pieces of `chunk` bytes,
// or, with lines set, up to and including the next LF.
struct FEED {
  size_t chunk = TEXTBUFSIZE;
  bool lines = false;
};

struct SOURCE {
  std::string data;
  FEED feed;
  size_t at = 0;
  int refills = 0;
  int failon = 0;         // 1-based refill that fails; 0: none
  uint16_t failcode = 0;

  // A stream open for reading on this source.
  TEXT open() {
    TEXT T{};
    T.HANDLE = reinterpret_cast<intptr_t>(this);
    T.MODE = MODEINPUT;
    T.LINEEND[0] = '\r';
    T.LINEEND[1] = '\n';
    T.INOUTFUNC = transfer;
    return T;
  }

  // What the reader has not consumed yet.
  std::string rest(const TEXT &T) const {
    return std::string(T.BUFFER + T.BUFPOS, T.BUFFER + T.BUFEND) + data.substr(at);
  }

  static void transfer(TEXT &T) {
    SOURCE &s = *reinterpret_cast<SOURCE *>(T.HANDLE);
    ++s.refills;
    T.BUFPOS = 0;
    T.BUFEND = 0;
    if (s.refills == s.failon) {
      INOUTRES = s.failcode;
      return;
    }
    size_t n = std::min<size_t>(s.data.size() - s.at, TEXTBUFSIZE);
    if (s.feed.lines) {
      const size_t lf = s.data.find('\n', s.at);
      if (lf != std::string::npos) n = std::min(n, lf + 1 - s.at);
    } else {
      n = std::min(n, s.feed.chunk);
    }
    std::memcpy(T.BUFFER, s.data.data() + s.at, n);
    s.at += n;
    T.BUFEND = static_cast<uint32_t>(n);
  }
};

struct SINK {
  std::string out;                 // everything transferred so far
  std::vector<size_t> transfers;   // size of each transfer
  int flushes = 0;
  bool device = false;             // statement-end flush present
  bool failing = false;            // every transfer fails, as on a full disk

  TEXT open() {
    TEXT T{};
    T.HANDLE = reinterpret_cast<intptr_t>(this);
    T.MODE = MODEOUTPUT;
    T.LINEEND[0] = '\r';
    T.LINEEND[1] = '\n';
    T.INOUTFUNC = transfer;
    if (device) T.FLUSHFUNC = flush;
    return T;
  }

  // Transferred characters followed by those still in the buffer.
  std::string all(const TEXT &T) const { return out + std::string(T.BUFFER, T.BUFPOS); }

  static void transfer(TEXT &T) {
    SINK &s = *reinterpret_cast<SINK *>(T.HANDLE);
    if (T.BUFPOS == 0) return;
    s.transfers.push_back(T.BUFPOS);
    if (s.failing) INOUTRES = 101;
    else s.out.append(T.BUFFER, T.BUFPOS);
    T.BUFPOS = 0;
  }
  static void flush(TEXT &T) {
    ++reinterpret_cast<SINK *>(T.HANDLE)->flushes;
    transfer(T);
  }
};

// Control characters made visible, for readable expectations.
inline std::string show(const std::string &s) {
  std::string r;
  for (unsigned char c : s) {
    switch (c) {
      case '\r': r += "\\r"; break;
      case '\n': r += "\\n"; break;
      case '\t': r += "\\t"; break;
      case 26: r += "^Z"; break;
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
inline const std::vector<FEED> &feeds() {
  static const std::vector<FEED> all = {{256, false}, {1, false}, {3, false}, {256, true}};
  return all;
}

inline std::string feedname(const FEED &f) {
  return f.lines ? "lines" : "chunk" + std::to_string(f.chunk);
}

}  // namespace fieldtest
