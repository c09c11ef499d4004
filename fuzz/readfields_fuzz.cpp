// The field readers on arbitrary bytes, in the read-line statements of both
// programs, until the end of the data or the first code. Every read must
// leave the position inside the buffer, consume exactly what its field
// allows, give 0 or an empty string when it fails, and leave no code but
// 106 (or the failure of the platform read). The same data fed in file
// blocks, in tiny pieces or a line at a time must give the same fields.
//
// Input: first byte bit 0 picks the program (0 gpalist, 1 gpasort), the
// other bits the refill that fails (0: none); the rest is the file.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "fieldio/checks.h"
#include "fieldio/detail/conversions/inttext.h"
#include "fieldio/detail/conversions/realtext.h"
#include "fieldio/detail/streams/streams.h"
#include "fieldstreams.h"
#include "fuzzcheck.h"

using namespace fieldio;
using namespace fieldio::conversions;
using namespace fieldio::extended;

namespace {

using fieldtest::FEED;
using fieldtest::SOURCE;

constexpr uint16_t READFAILURE = 154;  // a read fault, as a platform maps it

bool ISLINEEND(char c) { return c == '\r' || c == '\n' || c == 26; }

// One pass over the data with one feed; the log names every field read.
struct RUN {
  SOURCE SRC;
  TEXT T{};
  std::vector<std::string> LOG;
  size_t BEFORE = 0;   // the position before the operation
  bool ENDED = false;  // a code, a range error or an overflow ends the program

  int FD = -1;  // a real file when the feed is the platform's own

  RUN(const std::string &data, FEED feed, int failon) {
    SRC.DATA = data;
    SRC.FEEDING = feed;
    SRC.FAILON = failon;
    SRC.FAILCODE = READFAILURE;
    T = SRC.OPEN();
    INOUTRES = 0;
  }

  // The data in a file of its own, opened and read by the runtime itself.
  explicit RUN(const std::string &data) {
    SRC.DATA = data;
    FD = memfd_create("input", 0);
    FUZZCHECK(FD >= 0);
    FUZZCHECK(write(FD, data.data(), data.size()) == static_cast<ssize_t>(data.size()));
    const std::string name = "/proc/self/fd/" + std::to_string(FD);
    INOUTRES = 0;
    ASSIGN(T, name.data(), name.size());
    RESET(T);
    FUZZCHECK(INOUTRES == 0 && T.MODE == MODEINPUT);
  }

  ~RUN() {
    if (FD < 0) return;
    close(static_cast<int>(T.HANDLE));
    close(FD);
  }

  // How much of the data the reader has consumed: what has reached its
  // buffer, less what waits there. The waiting characters must be the
  // data's own, in place.
  size_t POSITION() const {
    FUZZCHECK(T.BUFPOS <= T.BUFEND && T.BUFEND <= TEXTBUFSIZE);
    const size_t delivered =
        FD < 0 ? SRC.AT : static_cast<size_t>(lseek(static_cast<int>(T.HANDLE), 0, SEEK_CUR));
    const size_t waiting = T.BUFEND - T.BUFPOS;
    FUZZCHECK(waiting <= delivered && delivered <= SRC.DATA.size());
    FUZZCHECK(SRC.DATA.compare(delivered - waiting, waiting, T.BUFFER + T.BUFPOS, waiting) == 0);
    return delivered - waiting;
  }

  // What the reader has not consumed yet. A view, not a copy: the
  // operations are checked after every field, and copying the rest of the
  // data each time made a run quadratic in its length.
  std::string_view REST() const { return std::string_view(SRC.DATA).substr(POSITION()); }

  void PRE() { BEFORE = POSITION(); }

  // What the operation just made took from the stream.
  std::string CONSUMED() {
    const size_t after = POSITION();
    FUZZCHECK(BEFORE <= after);
    return SRC.DATA.substr(BEFORE, after - BEFORE);
  }

  bool FAILEDREAD() const { return INOUTRES == READFAILURE; }

  // The code the program's IOCHECK would meet; only these may appear.
  bool CHECKED() {
    FUZZCHECK(INOUTRES == 0 || INOUTRES == INVALIDNUMBER || INOUTRES == READFAILURE);
    if (INOUTRES == 0) return true;
    LOG.push_back("code " + std::to_string(INOUTRES));
    ENDED = true;
    return false;
  }

  bool STRINGFIELD(int capacity) {
    PRE();
    SHORTSTRING<255> s;
    READSTRING(T, s.CH, s.LEN, capacity);
    const std::string got(s.CH, s.LEN);
    FUZZCHECK(CONSUMED() == got);
    FUZZCHECK(static_cast<int>(got.size()) <= capacity);
    for (char c : got) FUZZCHECK(!ISLINEEND(c));
    if (INOUTRES == 0 && static_cast<int>(got.size()) < capacity) {
      const std::string_view left = REST();
      FUZZCHECK(left.empty() || ISLINEEND(left[0]));
    }
    if (INOUTRES != 0) FUZZCHECK(FAILEDREAD());
    LOG.push_back("s " + got);
    return CHECKED();
  }

  // The blanks and the token a number reader took.
  std::string TOKEN(const std::string &c) {
    size_t b = 0;
    while (b < c.size() && static_cast<uint8_t>(c[b]) <= 32) FUZZCHECK(c[b++] != 26);
    const std::string tok = c.substr(b);
    FUZZCHECK(tok.size() <= 255);
    for (char ch : tok) FUZZCHECK(static_cast<uint8_t>(ch) > 32);
    if (INOUTRES == 0 && tok.size() < 255 && !tok.empty()) {
      const std::string_view left = REST();
      FUZZCHECK(left.empty() || static_cast<uint8_t>(left[0]) <= 32);
    }
    return tok;
  }

  // gpasort and gpalist read the age into a SMALLINT after this check.
  bool INTEGERFIELD() {
    PRE();
    const LONGINT v = READINTEGER(T);
    const std::string tok = TOKEN(CONSUMED());
    if (INOUTRES == INVALIDNUMBER || tok.empty()) FUZZCHECK(v == 0);
    if (!tok.empty() && !FAILEDREAD()) {
      LONGINT pos;
      const LONGINT w = PARSEINTEGER(tok.data(), static_cast<uint8_t>(tok.size()), pos);
      FUZZCHECK((pos == 0) == (INOUTRES == 0));
      if (pos == 0) FUZZCHECK(v == w);
    }
    LOG.push_back("i " + std::to_string(v));
    if (!CHECKED()) return false;
    if (!FITS<SMALLINT>(v)) {
      LOG.push_back("range error");
      ENDED = true;
      return false;
    }
    return true;
  }

  bool REALFIELD() {
    PRE();
    CLEARFLAGS();
    const EXTENDED v = READREAL(T);
    const uint16_t flags = RAISEDFLAGS();
    const std::string tok = TOKEN(CONSUMED());
    if (flags & TRAPOVERFLOW) {
      // The program traps here: run-time error 205.
      LOG.push_back("overflow");
      ENDED = true;
      return false;
    }
    FUZZCHECK((flags & (TRAPINVALID | TRAPZERODIVIDE)) == 0);
    if (INOUTRES == INVALIDNUMBER) FUZZCHECK(v == 0);
    if (!FAILEDREAD()) {
      LONGINT pos;
      const EXTENDED w = PARSEREAL(tok.data(), static_cast<uint8_t>(tok.size()), pos);
      if (tok.empty() && INOUTRES == 0) {
        FUZZCHECK(v == 0);  // blanks up to the end of the data
      } else {
        FUZZCHECK((pos == 0) == (INOUTRES == 0));
        if (pos == 0) FUZZCHECK(SAMEBITS(v, w));
      }
    }
    if (!CHECKED()) return false;
    CLEARFLAGS();
    const REAL r = TOREAL(v);
    if (RAISEDFLAGS() & TRAPOVERFLOW) {
      LOG.push_back("overflow");
      ENDED = true;
      return false;
    }
    LOG.push_back("r " + HEXBITS(r));
    return true;
  }

  bool SKIP() {
    PRE();
    SKIPLINE(T);
    const std::string c = CONSUMED();
    // Characters up to one line end: LF, CR LF or a lone CR.
    size_t n = c.size();
    bool ended_line = false;
    if (n >= 1 && c[n - 1] == '\n') {
      n -= n >= 2 && c[n - 2] == '\r' ? 2 : 1;
      ended_line = true;
    } else if (n >= 1 && c[n - 1] == '\r') {
      --n;
      ended_line = true;
      const std::string_view left = REST();
      if (INOUTRES == 0) FUZZCHECK(left.empty() || left[0] != '\n');
    }
    for (size_t i = 0; i < n; ++i) FUZZCHECK(!ISLINEEND(c[i]));
    if (!ended_line && INOUTRES == 0) {
      const std::string_view left = REST();
      FUZZCHECK(left.empty() || left[0] == 26);
    }
    LOG.push_back("l");
    return CHECKED();
  }

  bool ENDTEST() {
    PRE();
    const bool e = ATEOF(T);
    FUZZCHECK(CONSUMED().empty() || FAILEDREAD());
    if (e && INOUTRES == 0) {
      const std::string_view left = REST();
      FUZZCHECK(left.empty() || left[0] == 26);
    }
    return e;
  }

  // The end-of-file test and its check: true when the loop ends.
  bool FINISHED() {
    const bool e = ENDTEST();
    return !CHECKED() || e;
  }

  void GPALIST() {
    size_t records = 0;
    do {
      FUZZCHECK(++records <= SRC.DATA.size() + 1);  // every record consumes
      if (!(STRINGFIELD(255) && SKIP() && INTEGERFIELD() && SKIP() && REALFIELD() && SKIP()))
        return;
    } while (!FINISHED());
  }

  void GPASORT() {
    size_t records = 0;
    while (!FINISHED()) {
      FUZZCHECK(++records <= SRC.DATA.size() + 1);
      if (!(STRINGFIELD(20) && INTEGERFIELD() && REALFIELD() && SKIP())) return;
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
    sort ? run.GPASORT() : run.GPALIST();
    first = run.LOG;
  }
  for (const FEED &feed : fieldtest::FEEDS()) {
    RUN run(file, feed, 0);
    sort ? run.GPASORT() : run.GPALIST();
    FUZZCHECK(run.LOG == first);
  }
  if (failon != 0) {
    // A read that fails is the end of the data, with its code: what was
    // read before it is what every feed read.
    RUN run(file, FEED{3, false}, failon);
    sort ? run.GPASORT() : run.GPALIST();
    FUZZCHECK(run.LOG.size() <= first.size() + 1);
    for (size_t i = 0; i + 2 < run.LOG.size(); ++i) FUZZCHECK(run.LOG[i] == first[i]);
  }
  INOUTRES = 0;
  return 0;
}
