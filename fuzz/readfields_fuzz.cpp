// The field readers on arbitrary bytes, in the read-line statements of both
// programs, until the end of the data or the first code. Every read must
// leave the position inside the buffer, consume exactly what its field
// allows, give 0 or an empty string when it fails, and leave no code but
// 106 (or the failure of the platform read). The same data fed in file
// blocks, in tiny pieces or a line at a time must give the same fields.
//
// Input: first byte bit 0 picks the program (0 gpalist, 1 gpasort), the
// other bits the refill that fails (0: none); the rest is the file.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fieldstreams.h"
#include "fuzzcheck.h"
#include "inttext.h"
#include "realtext.h"
#include "streams.h"

#include <sys/mman.h>
#include <unistd.h>

namespace {

using fieldtest::FEED;
using fieldtest::SOURCE;

constexpr uint16_t READFAILURE = 154;  // a read fault, as a platform maps it

bool ISLINEEND(char c) { return c == '\r' || c == '\n' || c == 26; }

// One pass over the data with one feed; the log names every field read.
struct RUN {
  SOURCE src;
  TEXT T{};
  std::vector<std::string> log;
  std::string before;
  bool ended = false;  // a code, a range error or an overflow ends the program

  int fd = -1;  // a real file when the feed is the platform's own

  RUN(const std::string &data, FEED feed, int failon) {
    src.DATA = data;
    src.FEEDING = feed;
    src.FAILON = failon;
    src.FAILCODE = READFAILURE;
    T = src.OPEN();
    INOUTRES = 0;
  }

  // The data in a file of its own, opened and read by the runtime itself.
  explicit RUN(const std::string &data) {
    src.DATA = data;
    fd = memfd_create("input", 0);
    FUZZCHECK(fd >= 0);
    FUZZCHECK(write(fd, data.data(), data.size()) == static_cast<ssize_t>(data.size()));
    const std::string name = "/proc/self/fd/" + std::to_string(fd);
    INOUTRES = 0;
    ASSIGN(T, name.data(), name.size());
    RESET(T);
    FUZZCHECK(INOUTRES == 0 && T.MODE == MODEINPUT);
  }

  ~RUN() {
    if (fd < 0) return;
    close(static_cast<int>(T.HANDLE));
    close(fd);
  }

  std::string rest() const {
    if (fd < 0) return src.REST(T);
    const off_t at = lseek(static_cast<int>(T.HANDLE), 0, SEEK_CUR);
    return std::string(T.BUFFER + T.BUFPOS, T.BUFFER + T.BUFEND) + src.DATA.substr(at);
  }

  void pre() { before = rest(); }

  // What the operation just made took from the stream.
  std::string consumed() {
    const std::string after = rest();
    FUZZCHECK(T.BUFPOS <= T.BUFEND && T.BUFEND <= TEXTBUFSIZE);
    FUZZCHECK(after.size() <= before.size());
    FUZZCHECK(before.compare(before.size() - after.size(), std::string::npos, after) == 0);
    return before.substr(0, before.size() - after.size());
  }

  bool failedread() const { return INOUTRES == READFAILURE; }

  // The code the program's IOCHECK would meet; only these may appear.
  bool checked() {
    FUZZCHECK(INOUTRES == 0 || INOUTRES == 106 || INOUTRES == READFAILURE);
    if (INOUTRES == 0) return true;
    log.push_back("code " + std::to_string(INOUTRES));
    ended = true;
    return false;
  }

  bool string(int capacity) {
    pre();
    SHORTSTRING<255> s;
    READSTRING(T, s.CH, s.LEN, capacity);
    const std::string got(s.CH, s.LEN);
    FUZZCHECK(consumed() == got);
    FUZZCHECK(static_cast<int>(got.size()) <= capacity);
    for (char c : got) FUZZCHECK(!ISLINEEND(c));
    if (INOUTRES == 0 && static_cast<int>(got.size()) < capacity) {
      const std::string left = rest();
      FUZZCHECK(left.empty() || ISLINEEND(left[0]));
    }
    if (INOUTRES != 0) FUZZCHECK(failedread());
    log.push_back("s " + got);
    return checked();
  }

  // The blanks and the token a number reader took.
  std::string token(const std::string &c) {
    size_t b = 0;
    while (b < c.size() && static_cast<uint8_t>(c[b]) <= 32) FUZZCHECK(c[b++] != 26);
    const std::string tok = c.substr(b);
    FUZZCHECK(tok.size() <= 255);
    for (char ch : tok) FUZZCHECK(static_cast<uint8_t>(ch) > 32);
    if (INOUTRES == 0 && tok.size() < 255 && !tok.empty()) {
      const std::string left = rest();
      FUZZCHECK(left.empty() || static_cast<uint8_t>(left[0]) <= 32);
    }
    return tok;
  }

  // gpasort and gpalist read the age into a SMALLINT after this check.
  bool integer() {
    pre();
    const LONGINT v = READINTEGER(T);
    const std::string tok = token(consumed());
    if (INOUTRES == 106 || tok.empty()) FUZZCHECK(v == 0);
    if (!tok.empty() && !failedread()) {
      LONGINT pos;
      const LONGINT w = PARSEINTEGER(tok.data(), static_cast<uint8_t>(tok.size()), pos);
      FUZZCHECK((pos == 0) == (INOUTRES == 0));
      if (pos == 0) FUZZCHECK(v == w);
    }
    log.push_back("i " + std::to_string(v));
    if (!checked()) return false;
    if (!FITS<SMALLINT>(v)) {
      log.push_back("range error");
      ended = true;
      return false;
    }
    return true;
  }

  bool real() {
    pre();
    CLEARFLAGS();
    const EXTENDED v = READREAL(T);
    const uint16_t flags = RAISEDFLAGS();
    const std::string tok = token(consumed());
    if (flags & TRAPOVERFLOW) {
      // The program traps here: run-time error 205.
      log.push_back("overflow");
      ended = true;
      return false;
    }
    FUZZCHECK((flags & (TRAPINVALID | TRAPZERODIVIDE)) == 0);
    if (INOUTRES == 106) FUZZCHECK(v == 0);
    if (!failedread()) {
      LONGINT pos;
      const EXTENDED w = PARSEREAL(tok.data(), static_cast<uint8_t>(tok.size()), pos);
      if (tok.empty() && INOUTRES == 0) {
        FUZZCHECK(v == 0);  // blanks up to the end of the data
      } else {
        FUZZCHECK((pos == 0) == (INOUTRES == 0));
        if (pos == 0) FUZZCHECK(SAMEBITS(v, w));
      }
    }
    if (!checked()) return false;
    CLEARFLAGS();
    const REAL r = TOREAL(v);
    if (RAISEDFLAGS() & TRAPOVERFLOW) {
      log.push_back("overflow");
      ended = true;
      return false;
    }
    log.push_back("r " + HEXBITS(r));
    return true;
  }

  bool skipline() {
    pre();
    SKIPLINE(T);
    const std::string c = consumed();
    // Characters up to one line end: LF, CR LF or a lone CR.
    size_t n = c.size();
    bool ended_line = false;
    if (n >= 1 && c[n - 1] == '\n') {
      n -= n >= 2 && c[n - 2] == '\r' ? 2 : 1;
      ended_line = true;
    } else if (n >= 1 && c[n - 1] == '\r') {
      --n;
      ended_line = true;
      const std::string left = rest();
      if (INOUTRES == 0) FUZZCHECK(left.empty() || left[0] != '\n');
    }
    for (size_t i = 0; i < n; ++i) FUZZCHECK(!ISLINEEND(c[i]));
    if (!ended_line && INOUTRES == 0) {
      const std::string left = rest();
      FUZZCHECK(left.empty() || left[0] == 26);
    }
    log.push_back("l");
    return checked();
  }

  bool eof() {
    pre();
    const bool e = EOF(T);
    FUZZCHECK(consumed().empty() || failedread());
    if (e && INOUTRES == 0) {
      const std::string left = rest();
      FUZZCHECK(left.empty() || left[0] == 26);
    }
    return e;
  }

  // The end-of-file test and its check: true when the loop ends.
  bool finished() {
    const bool e = eof();
    return !checked() || e;
  }

  void gpalist() {
    size_t records = 0;
    do {
      FUZZCHECK(++records <= src.DATA.size() + 1);  // every record consumes
      if (!(string(255) && skipline() && integer() && skipline() && real() && skipline()))
        return;
    } while (!finished());
  }

  void gpasort() {
    size_t records = 0;
    while (!finished()) {
      FUZZCHECK(++records <= src.DATA.size() + 1);
      if (!(string(20) && integer() && real() && skipline())) return;
    }
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0) return 0;
  const bool sort = data[0] & 1;
  const int failon = data[0] >> 1;
  const std::string file(reinterpret_cast<const char *>(data) + 1, size - 1);
  // The traps masked, an overflow (205 in a program) shows as a flag.
  MASKTRAPS();

  std::vector<std::string> first;
  {
    RUN run(file);
    sort ? run.gpasort() : run.gpalist();
    first = run.log;
  }
  for (const FEED &feed : fieldtest::FEEDS()) {
    RUN run(file, feed, 0);
    sort ? run.gpasort() : run.gpalist();
    FUZZCHECK(run.log == first);
  }
  if (failon != 0) {
    // A read that fails is the end of the data, with its code: what was
    // read before it is what every feed read.
    RUN run(file, FEED{3, false}, failon);
    sort ? run.gpasort() : run.gpalist();
    FUZZCHECK(run.log.size() <= first.size() + 1);
    for (size_t i = 0; i + 2 < run.log.size(); ++i) FUZZCHECK(run.log[i] == first[i]);
  }
  INOUTRES = 0;
  return 0;
}
