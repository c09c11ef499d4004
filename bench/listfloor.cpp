// The second floor beside a gpalist run: the plain floor's bytes and
// writes, and the list that gpalist is given, walked as gpalist walks it.
//
//   benchlistfloor INPUT CONSOLE OUTPUT NAME
//
// reads INPUT in 256-byte reads and takes its records, then for each one
// takes a record from the runtime's allocator, inserts it into a list in
// descending order of GPA, and walks the whole list, reading each
// record's listed fields and copying the record's line of CONSOLE (a
// first run's capture) into a 256-byte buffer, written when full; at the
// end it walks the list once more for the lines of OUTPUT, written to the
// created file NAME. The text of a line is copied, not made, and its
// length is kept in the record just behind the name, in the cache line
// that gpalist reads: the program's distance from this floor is what its
// runtime costs, and this floor's distance from the plain one is what the
// list costs.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fieldio/rtl.h"

using namespace fieldio;
using namespace fieldio::memory;

namespace {

// As gpalist declares it.
struct STUDENT {
  STUDENT *NEXT;
  REAL GPA;
  SMALLINT AGE;
  SHORTSTRING<255> SURNAME;
};

constexpr size_t BLOCK = 256;

struct SOURCE {
  const char *BYTES = nullptr;
  size_t SIZE = 0;
  size_t DONE = 0;
};

SOURCE MAP(const char *path) {
  SOURCE s;
  const int fd = open(path, O_RDONLY);
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0) {
    std::perror(path);
    std::exit(2);
  }
  s.SIZE = static_cast<size_t>(st.st_size);
  if (s.SIZE > 0) {
    // Populated up front, so that page faults are not counted as writing.
    void *p = mmap(nullptr, s.SIZE, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
    if (p == MAP_FAILED) {
      std::perror(path);
      std::exit(2);
    }
    s.BYTES = static_cast<const char *>(p);
  }
  close(fd);
  return s;
}

// A stream's 256-byte buffer, written out when full.
struct SINK {
  int FD;
  size_t POS = 0;
  char BUF[BLOCK + 32] = {};  // a short line is copied in one 32-byte move
};

void OUT(SINK &k) {
  if (k.POS == 0) return;
  if (write(k.FD, k.BUF, k.POS) != static_cast<ssize_t>(k.POS)) {
    std::perror("write");
    std::exit(2);
  }
  k.POS = 0;
}

void PUT(SINK &k, const char *p, size_t n) {
  if (n <= BLOCK - k.POS) [[likely]] {
    std::memcpy(k.BUF + k.POS, p, n);
    k.POS += n;
    return;
  }
  while (n > 0) {
    if (k.POS == BLOCK) OUT(k);
    const size_t m = n < BLOCK - k.POS ? n : BLOCK - k.POS;
    std::memcpy(k.BUF + k.POS, p, m);
    k.POS += m;
    p += m;
    n -= m;
  }
}

// The next line of a capture, its line end included.
size_t LINE(const SOURCE &s) {
  const void *nl = std::memchr(s.BYTES + s.DONE, '\n', s.SIZE - s.DONE);
  return nl == nullptr
             ? s.SIZE - s.DONE
             : static_cast<size_t>(static_cast<const char *>(nl) - (s.BYTES + s.DONE)) + 1;
}

void COPYLINE(SINK &k, SOURCE &s) {
  const size_t n = LINE(s);
  PUT(k, s.BYTES + s.DONE, n);
  s.DONE += n;
}

// What gpalist reads of a record for its line, kept so that the reads stay.
unsigned long SEEN = 0;

// The length of a record's line, kept behind its name.
uint8_t &LINELEN(STUDENT *r) { return reinterpret_cast<uint8_t &>(r->SURNAME.CH[r->SURNAME.LEN]); }

void LIST(STUDENT *book, SINK &k, SOURCE &s) {
  for (STUDENT *r = book; r != nullptr; r = r->NEXT) {
    unsigned long bits;
    std::memcpy(&bits, &r->GPA, sizeof bits);
    SEEN += static_cast<unsigned char>(r->SURNAME.CH[0]) + r->AGE + bits;
    const size_t n = LINELEN(r) + size_t{r->SURNAME.LEN};
    if (n <= 32 && n <= BLOCK - k.POS && s.DONE + 32 <= s.SIZE) [[likely]] {
      std::memcpy(k.BUF + k.POS, s.BYTES + s.DONE, 32);
      k.POS += n;
    } else {
      PUT(k, s.BYTES + s.DONE, n);
    }
    s.DONE += n;
  }
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: %s INPUT CONSOLE OUTPUT NAME\n", argv[0]);
    return 2;
  }
  SOURCE con = MAP(argv[2]);
  SOURCE out = MAP(argv[3]);

  std::string text;
  char buf[BLOCK];
  const int in = open(argv[1], O_RDONLY);
  if (in < 0) {
    std::perror(argv[1]);
    return 2;
  }
  for (ssize_t n; (n = read(in, buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(n));
  close(in);

  SINK screen{1};
  SINK file{open(argv[4], O_WRONLY | O_CREAT | O_TRUNC, 0666)};
  if (file.FD < 0) {
    std::perror(argv[4]);
    return 2;
  }

  // The questions, up to the first record.
  const char *first = static_cast<const char *>(memmem(con.BYTES, con.SIZE, "New Record Is: ", 15));
  const size_t head = first == nullptr ? con.SIZE : static_cast<size_t>(first - con.BYTES);
  PUT(screen, con.BYTES, head);
  con.DONE = head;

  STUDENT *book = nullptr;
  const char *p = text.data();
  const char *const end = p + text.size();
  auto field = [&] {
    const char *nl = static_cast<const char *>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
    std::string f(p, nl == nullptr ? end : nl);
    p = nl == nullptr ? end : nl + 1;
    if (!f.empty() && f.back() == '\r') f.pop_back();
    return f;
  };
  while (p < end) {
    STUDENT *e = static_cast<STUDENT *>(GETMEM(sizeof(STUDENT)));
    const std::string name = field();
    e->SURNAME.LEN = static_cast<uint8_t>(name.size() < 254 ? name.size() : 254);
    std::memcpy(e->SURNAME.CH, name.data(), e->SURNAME.LEN);
    e->AGE = static_cast<SMALLINT>(std::atoi(field().c_str()));
    e->GPA = std::strtod(field().c_str(), nullptr);

    // The new record's line, then the list as gpalist inserts into it.
    constexpr size_t NEWRECORD = sizeof "New Record Is: " - 1;
    LINELEN(e) = static_cast<uint8_t>(LINE(con) - NEWRECORD - e->SURNAME.LEN);
    COPYLINE(screen, con);
    if (book == nullptr) {
      book = e;
    } else if (e->GPA > book->GPA) {
      e->NEXT = book;
      book = e;
    } else {
      STUDENT *t = book;
      while (t->NEXT != nullptr && e->GPA < t->NEXT->GPA) t = t->NEXT;
      e->NEXT = t->NEXT;
      t->NEXT = e;
    }
    COPYLINE(screen, con);
    COPYLINE(screen, con);
    LIST(book, screen, con);
    COPYLINE(screen, con);
  }

  LIST(book, file, out);
  OUT(file);
  close(file.FD);
  PUT(screen, con.BYTES + con.DONE, con.SIZE - con.DONE);
  OUT(screen);
  return SEEN == 1 ? 1 : 0;
}
