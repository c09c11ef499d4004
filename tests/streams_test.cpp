// The stream layer on real files: opening and its failures, the codes of
// misuse, end of data, and when buffered characters reach the file.
#include "fieldio/detail/streams/streams.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "child.h"
#include "fieldfixture.h"
#include "fieldio/detail/errors/errors.h"
#include "fieldio/detail/platform/platform.h"
#include "fieldio/rtl.h"

using namespace fieldio;
using namespace fieldio::streams;

namespace {

using testsupport::EXISTS;
using testsupport::READFILE;
using testsupport::TEMPDIR;
using testsupport::WRITEFILE;

// Gives a test its own directory and two streams, and cleans up both. gtest builds a new fixture
// object for each test, so a and b start out never assigned. TearDown knows just these two: a test
// that opens a stream of its own has to close it itself.
class Streams : public fieldtest::FIELDS {
 protected:
  void SetUp() override {
    FIELDS::SetUp();
    dir = TEMPDIR();
  }
  void TearDown() override {
    // Release what a test left open, so the next one starts clean.
    for (TEXT *t : {&a, &b})
      if (t->MODE == MODEINPUT || t->MODE == MODEOUTPUT) {
        // CLOSE does nothing while a code is pending, so a code left by the test would keep the
        // stream open and its file held.
        INOUTRES = 0;
        CLOSE(*t);
      }
    FIELDS::TearDown();
    std::error_code e;
    // The overload with an error code does not throw, so a failed removal is reported by the
    // assertion below.
    std::filesystem::remove_all(dir, e);
    ASSERT_FALSE(e) << e.message();
  }
  std::string PATH(const std::string &name) const { return dir + "/" + name; }
  // Passes the length along, so the name does not have to end at a code 0.
  static void NAMED(TEXT &t, const std::string &name) { ASSIGN(t, name.data(), name.size()); }
  static void PUT(TEXT &t, const std::string &s) { PUTCHARS(t, s.data(), s.size()); }
  // Asks the system, so characters still waiting in a stream's buffer are not counted. That lets
  // tests see when a block is really written. A missing file gives -1, distinct from 0 for an
  // empty one.
  static off_t FILESIZE(const std::string &p) {
    struct stat st;
    return stat(p.c_str(), &st) == 0 ? st.st_size : -1;
  }

  std::string dir;
  TEXT a{};
  TEXT b{};
};

// --- Opening ----------------------------------------------------------

struct OPENFAILURE {
  // Becomes the test's name once other characters are replaced, so two rows must not turn into the
  // same name.
  const char *WHAT;
  // True opens with REWRITE, false with RESET.
  bool WRITING;
  const char *NAME;  // relative to the test's directory; {} marks it
  uint16_t CODE;
};

class OpenFailures : public Streams, public ::testing::WithParamInterface<OPENFAILURE> {};

// Both a plain file and a directory exist before the open, so that a row can name either one, or a
// path beneath it, and get its particular code. A failed open must leave the stream closed,
// without a handle, and still bound to its name.
TEST_P(OpenFailures, LeaveCodeAndClosedStream) {
  const OPENFAILURE &c = GetParam();
  WRITEFILE(PATH("file"), "x");
  ASSERT_EQ(mkdir(PATH("dir").c_str(), 0777), 0);
  std::string name = c.NAME;
  const size_t at = name.find("{}");
  // With {} replaced, {}/none lies in the test's directory. A name without the mark stays relative
  // to the current directory.
  if (at != std::string::npos) name.replace(at, 2, dir);
  NAMED(a, name);
  if (c.WRITING) REWRITE(a);
  else RESET(a);
  EXPECT_EQ(INOUTRES, c.CODE);
  EXPECT_EQ(a.MODE, MODECLOSED);
  EXPECT_EQ(a.HANDLE, platform::NOHANDLE);
  EXPECT_EQ(std::string(a.NAME), name);
  // A REWRITE that fails must not have emptied the file on its way.
  EXPECT_EQ(READFILE(PATH("file")), "x");
}

INSTANTIATE_TEST_SUITE_P(
    Table, OpenFailures,
    ::testing::Values(
        OPENFAILURE{"missing file", false, "{}/none", FILENOTFOUND},
        OPENFAILURE{"missing directory", false, "{}/nodir/none", PATHNOTFOUND},
        OPENFAILURE{"missing directory, writing", true, "{}/nodir/none", PATHNOTFOUND},
        OPENFAILURE{"a file used as a directory", false, "{}/file/none", PATHNOTFOUND},
        OPENFAILURE{"a file used as a directory, writing", true, "{}/file/none", PATHNOTFOUND},
        OPENFAILURE{"reading a directory", false, "{}/dir", ACCESSDENIED},
        OPENFAILURE{"writing a directory", true, "{}/dir", ACCESSDENIED},
        OPENFAILURE{"missing file in the current directory", false, "gpa-no-such-file",
                    FILENOTFOUND}),
    [](const auto &info) {
      // gtest accepts just letters, digits and underscores here, so "missing directory, writing"
      // becomes missing_directory__writing. The cast matters because isalnum is undefined for a
      // negative char.
      std::string s = info.param.WHAT;
      for (char &ch : s)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return s;
    });

// A name that no file can have is refused by the open with 123, and no
// file is made or opened: one longer than NAMEMAX characters, which cut
// there would name another file, or one with a code 0 in it, however the
// name is given. A name of NAMEMAX characters is a name like any other.
struct NAMECASE {
  const char *WHAT;
  // Picks the form of ASSIGN under test, so that the same checks run on each way of giving a name.
  void (*BIND)(TEXT &, const std::string &);
  // Counts the whole path, not just the part after the slash.
  size_t LENGTH;  // the directory, a slash, then as many x as it takes
  bool WRITING;
  uint16_t CODE;
};

void BYLENGTH(TEXT &t, const std::string &name) { ASSIGN(t, name.data(), name.size()); }
void BYCSTRING(TEXT &t, const std::string &name) { ASSIGN(t, name.c_str()); }
void BYSTRING(TEXT &t, const std::string &name) { ASSIGN(t, name); }
// The array is larger than the longest name in the table, 300. copy writes no terminator; the
// zeros from the initialiser end the name.
void BYARRAY(TEXT &t, const std::string &name) {
  char array[400] = {};
  name.copy(array, sizeof array - 1);
  ASSIGN(t, array);
}
// The name with a code 0 where its last x was.
void WITHZERO(TEXT &t, const std::string &name) {
  std::string zero = name;
  // The length stays the same, so the code 0 lies inside the name that ASSIGN is given, not after
  // it.
  zero.back() = 0;
  ASSIGN(t, zero.data(), zero.size());
}

// Keeps gtest from printing the row as bytes, function pointer included.
void PrintTo(const NAMECASE &c, std::ostream *os) { *os << c.WHAT; }

class Names : public Streams, public ::testing::WithParamInterface<NAMECASE> {};

TEST_P(Names, TooLongOrWithACodeZeroIsRefused) {
  const NAMECASE &c = GetParam();
  // Leaves room for the slash and at least one x within NAMEMAX.
  ASSERT_LT(dir.size() + 2, NAMEMAX);
  // With a directory of 20 characters and LENGTH 300, this adds a slash and 279 x, which makes
  // 300.
  const std::string name = dir + "/" + std::string(c.LENGTH - dir.size() - 1, 'x');
  // The file that the name cut at NAMEMAX, or at its code 0, would name.
  const std::string cut = name.substr(0, std::min(c.LENGTH, NAMEMAX));
  // For a name that is too long, the file under the cut name really exists. If the name were
  // silently cut, RESET would succeed and the code would be 0.
  if (!c.WRITING) WRITEFILE(cut, "kept");
  c.BIND(a, name);
  if (c.WRITING) REWRITE(a);
  else RESET(a);
  EXPECT_EQ(INOUTRES, c.CODE);
  // The longest allowed name must open and be kept in full. The checks after this block are for
  // refused names, hence the return.
  if (c.CODE == 0) {
    EXPECT_EQ(std::string(a.NAME), name);
    CLOSE(a);
    EXPECT_EQ(INOUTRES, 0);
    // REWRITE leaves a new, empty file; RESET leaves the contents alone.
    EXPECT_EQ(READFILE(name), c.WRITING ? "" : "kept");
    return;
  }
  EXPECT_EQ(a.MODE, MODECLOSED);
  EXPECT_EQ(a.HANDLE, platform::NOHANDLE);
  if (c.WRITING) EXPECT_FALSE(EXISTS(cut)) << "a file was made under the cut name";
  else EXPECT_EQ(READFILE(cut), "kept");
}

INSTANTIATE_TEST_SUITE_P(
    Table, Names,
    ::testing::Values(
        NAMECASE{"chars and length, the longest", BYLENGTH, NAMEMAX, true, 0},
        NAMECASE{"chars and length, one more", BYLENGTH, NAMEMAX + 1, true, INVALIDNAME},
        NAMECASE{"chars and length, 300", BYLENGTH, 300, true, INVALIDNAME},
        NAMECASE{"chars and length, reading", BYLENGTH, 300, false, INVALIDNAME},
        NAMECASE{"C string, the longest", BYCSTRING, NAMEMAX, false, 0},
        NAMECASE{"C string, one more", BYCSTRING, NAMEMAX + 1, true, INVALIDNAME},
        NAMECASE{"std::string, 300", BYSTRING, 300, true, INVALIDNAME},
        NAMECASE{"character array, one more", BYARRAY, NAMEMAX + 1, true, INVALIDNAME},
        NAMECASE{"character array, reading", BYARRAY, 300, false, INVALIDNAME},
        NAMECASE{"code 0 last", WITHZERO, 40, true, INVALIDNAME},
        NAMECASE{"code 0 last, reading", WITHZERO, 40, false, INVALIDNAME}),
    [](const auto &info) {
      std::string s = info.param.WHAT;
      for (char &ch : s)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return s;
    });

// A fixed name: a literal, or a character array whose name ends before
// the array does.
TEST_F(Streams, FixedNamesEndAtTheirFirstCodeZero) {
  // Nine characters, then 23 zeros. Taking the array's full size as the length would put codes 0
  // into the name.
  char name[32] = "fixed.txt";
  ASSIGN(a, name);
  EXPECT_EQ(std::string(a.NAME), "fixed.txt");
  ASSIGN(b, "literal.txt");
  EXPECT_EQ(std::string(b.NAME), "literal.txt");
  // ASSIGN by itself brings a stream to MODECLOSED; nothing has been opened here.
  EXPECT_EQ(b.MODE, MODECLOSED);
}

TEST_F(Streams, NeverAssignedCannotBeOpened) {
  // RESET and REWRITE have the same signature, so one loop can run both through a function
  // pointer.
  for (auto open : {RESET, REWRITE}) {
    INOUTRES = 0;
    TEXT t{};
    open(t);
    EXPECT_EQ(INOUTRES, FILENOTASSIGNED);
    EXPECT_EQ(t.MODE, 0u) << "the stream is left as it was";
  }
}

TEST_F(Streams, SlashSeparatesDirectories) {
  ASSERT_EQ(mkdir(PATH("sub").c_str(), 0777), 0);
  WRITEFILE(PATH("sub/f"), "in sub");
  // The doubled slash is deliberate: the system treats it as a single one.
  NAMED(a, dir + "/sub//f");
  RESET(a);
  ASSERT_EQ(INOUTRES, 0);
  // Fetches the first block directly. BUFEND then tells how many characters of BUFFER are valid.
  REFILL(a);
  EXPECT_EQ(std::string(a.BUFFER, a.BUFEND), "in sub");
}

TEST_F(Streams, TooManyOpenFilesIs4) {
  WRITEFILE(PATH("f"), "x");
  // The lowered limit and the used-up descriptors stay in the child, so the test program itself
  // can go on opening files.
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // Every descriptor below the limit taken: the next open is refused.
    rlimit r{};
    getrlimit(RLIMIT_NOFILE, &r);
    r.rlim_cur = 16;
    setrlimit(RLIMIT_NOFILE, &r);
    // dup takes the lowest free descriptor and fails once 0 to 15 are in use.
    while (dup(0) >= 0) {
    }
    TEXT t{};
    const std::string name = PATH("f");
    ASSIGN(t, name.data(), name.size());
    RESET(t);
    // Hands the code to the parent as the exit status, which carries 8 bits, so this works for
    // codes below 256. _exit skips the exit handlers and buffers that the child inherited from the
    // test program.
    _exit(INOUTRES);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  // An exit status has meaning just for a child that ended by itself, not for one killed by a
  // signal.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), TOOMANYOPENFILES);
}

TEST_F(Streams, RewriteTruncatesAnExistingFile) {
  // Far longer than the new text, so old characters left behind would show at the end.
  WRITEFILE(PATH("f"), std::string(1000, 'o'));
  NAMED(a, PATH("f"));
  REWRITE(a);
  ASSERT_EQ(INOUTRES, 0);
  // The file is already empty before anything is written: the open truncates it, not the first
  // block.
  EXPECT_EQ(FILESIZE(PATH("f")), 0);
  PUT(a, "new");
  CLOSE(a);
  EXPECT_EQ(INOUTRES, 0);
  EXPECT_EQ(READFILE(PATH("f")), "new");
}

TEST_F(Streams, RewriteCreatesAMissingFile) {
  NAMED(a, PATH("new"));
  REWRITE(a);
  ASSERT_EQ(INOUTRES, 0);
  EXPECT_EQ(a.MODE, MODEOUTPUT);
  EXPECT_TRUE(EXISTS(PATH("new")));
  EXPECT_EQ(a.FLUSHFUNC, nullptr) << "a disk file waits for whole blocks";
}

// --- Exclusive opening ------------------------------------------------

struct SECONDOPENER {
  // Used unchanged as the test's name, so it may hold just letters, digits and underscores.
  const char *WHAT;
  bool FIRSTWRITING;
  bool SECONDWRITING;
};

class Exclusive : public Streams, public ::testing::WithParamInterface<SECONDOPENER> {};

// Opens the same file through two streams. The second open must fail without harm to the file or
// to the first stream, and succeed once the first has closed.
TEST_P(Exclusive, SecondOpenerIsRefusedAndFileKept) {
  const SECONDOPENER &c = GetParam();
  const std::string contents = "line one\r\nline two\r\n";
  WRITEFILE(PATH("f"), contents);
  NAMED(a, PATH("f"));
  if (c.FIRSTWRITING) REWRITE(a);
  else RESET(a);
  ASSERT_EQ(INOUTRES, 0);
  // Taken after the first open, because REWRITE has emptied the file by then: held is empty in the
  // Write rows and the full 20 characters in the Read rows.
  const std::string held = READFILE(PATH("f"));

  NAMED(b, PATH("f"));
  if (c.SECONDWRITING) REWRITE(b);
  else RESET(b);
  EXPECT_EQ(INOUTRES, ACCESSDENIED);
  EXPECT_EQ(b.MODE, MODECLOSED);
  EXPECT_EQ(b.HANDLE, platform::NOHANDLE);
  // In the ReadThenWrite row this shows that the refusal comes before the truncation.
  EXPECT_EQ(READFILE(PATH("f")), held) << "the refused opener changed the file";

  // The first stream still works, and once it lets go the second may open.
  INOUTRES = 0;
  if (!c.FIRSTWRITING) {
    EXPECT_FALSE(ATEOF(a));
    // The 20 characters fit into one block, so a single fill of the buffer holds the whole file.
    EXPECT_EQ(std::string(a.BUFFER, a.BUFEND), contents);
  }
  CLOSE(a);
  ASSERT_EQ(INOUTRES, 0);
  // No new ASSIGN is needed, since a failed open leaves the name in place.
  if (c.SECONDWRITING) REWRITE(b);
  else RESET(b);
  EXPECT_EQ(INOUTRES, 0);
}

INSTANTIATE_TEST_SUITE_P(Table, Exclusive,
                         ::testing::Values(SECONDOPENER{"ReadThenWrite", false, true},
                                           SECONDOPENER{"ReadThenRead", false, false},
                                           SECONDOPENER{"WriteThenRead", true, false},
                                           SECONDOPENER{"WriteThenWrite", true, true}),
                         [](const auto &info) { return std::string(info.param.WHAT); });

// Every file the program holds counts, however many it holds: a FIFO
// opened first is still refused under another name after many more files,
// and free again once it is closed.
TEST_F(Streams, EveryHeldFileCountsHoweverMany) {
  const std::string fifo = PATH("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // A second path to the same FIFO. Refusing it means recognising the file itself, as the two
  // names differ.
  ASSERT_EQ(symlink(fifo.c_str(), PATH("link").c_str()), 0);
  // Both of its ends held here, and a byte in it, so that no open of it
  // waits.
  const int ends = open(fifo.c_str(), O_RDWR);
  ASSERT_GE(ends, 0);
  ASSERT_EQ(write(ends, "x", 1), 1);
  NAMED(a, fifo);
  RESET(a);
  ASSERT_EQ(INOUTRES, 0);
  // These streams are unknown to TearDown, so the loop further down closes them.
  std::vector<TEXT> more(12);
  for (size_t i = 0; i < more.size(); ++i) {
    // The name built in place: "f" + std::to_string(i) trips g++ 12's
    // -Wrestrict at -O3 (a false report in its string inlining).
    std::string name = std::to_string(i);
    name.insert(name.begin(), 'f');
    NAMED(more[i], PATH(name));
    REWRITE(more[i]);
    ASSERT_EQ(INOUTRES, 0);
  }
  NAMED(b, PATH("link"));
  REWRITE(b);
  EXPECT_EQ(INOUTRES, ACCESSDENIED);
  // The refusal has left a code pending, and the CLOSE calls that follow would do nothing with it.
  INOUTRES = 0;
  for (TEXT &t : more) CLOSE(t);
  CLOSE(a);
  ASSERT_EQ(INOUTRES, 0);
  REWRITE(b);
  EXPECT_EQ(INOUTRES, 0);
  // Kept until now because opening a FIFO for writing waits for a reader, and after CLOSE(a) this
  // descriptor is the one that serves as such.
  close(ends);
}

// --- Codes of misuse, and a pending code ------------------------------

TEST_F(Streams, MisuseCodes) {
  WRITEFILE(PATH("f"), "data");
  struct CASE {
    const char *WHAT;
    int STATE;  // 0 never assigned, 1 assigned, 2 reading, 3 writing
    // The lambdas below capture nothing, so they convert to this plain function pointer.
    void (*OP)(TEXT &);
    uint16_t CODE;
  };
  const CASE cases[] = {
      {"close unassigned", 0, [](TEXT &t) { CLOSE(t); }, FILENOTOPEN},
      {"flush unassigned", 0, [](TEXT &t) { FLUSH(t); }, FILENOTOPEN},
      {"eof unassigned", 0, [](TEXT &t) { EXPECT_TRUE(ATEOF(t)); }, FILENOTOPEN},
      {"close never opened", 1, [](TEXT &t) { CLOSE(t); }, FILENOTOPEN},
      {"eof never opened", 1, [](TEXT &t) { EXPECT_TRUE(ATEOF(t)); }, FILENOTOPEN},
      {"second close", 2, [](TEXT &t) { CLOSE(t), CLOSE(t); }, FILENOTOPEN},
      {"flush reading", 2, [](TEXT &t) { FLUSH(t); }, NOTOPENFOROUTPUT},
      {"eof writing", 3, [](TEXT &t) { EXPECT_TRUE(ATEOF(t)); }, NOTOPENFORINPUT},
  };
  for (const CASE &c : cases) {
    SCOPED_TRACE(c.WHAT);
    INOUTRES = 0;
    TEXT t{};
    // Writing goes to a separate file, so that REWRITE does not empty the one that the reading
    // rows open.
    if (c.STATE >= 1) NAMED(t, PATH(c.STATE == 3 ? "out" : "f"));
    if (c.STATE == 2) RESET(t);
    if (c.STATE == 3) REWRITE(t);
    // Makes sure that the code checked next comes from OP and not from the preparation.
    ASSERT_EQ(INOUTRES, 0);
    c.OP(t);
    EXPECT_EQ(INOUTRES, c.CODE);
    // Flushing a reader and asking a writer for its end both leave the stream open. t is local, so
    // it has to be closed before it goes out of scope.
    if (t.MODE == MODEINPUT || t.MODE == MODEOUTPUT) {
      INOUTRES = 0;
      CLOSE(t);
    }
  }
}

// While INOUTRES is not 0, opening, flushing and closing have no effect, and buffered characters
// survive until the code is cleared.
TEST_F(Streams, PendingCodeStopsEveryOperation) {
  WRITEFILE(PATH("f"), "data");
  NAMED(a, PATH("f"));
  NAMED(b, PATH("out"));
  REWRITE(b);
  PUT(b, "kept");
  INOUTRES = 7;
  RESET(a);
  EXPECT_EQ(a.MODE, MODECLOSED);
  // The answer is true although a was never opened, so a loop that reads until the end stops on an
  // error.
  EXPECT_TRUE(ATEOF(a));
  FLUSH(b);
  CLOSE(b);
  EXPECT_EQ(b.MODE, MODEOUTPUT);
  // The four characters are still in b's buffer: neither FLUSH nor CLOSE wrote them.
  EXPECT_EQ(FILESIZE(PATH("out")), 0);
  EXPECT_EQ(INOUTRES, 7) << "no operation clears or replaces a pending code";
  INOUTRES = 0;
  CLOSE(b);
  // With the code cleared, the same CLOSE writes what was held back.
  EXPECT_EQ(READFILE(PATH("out")), "kept");
}

TEST_F(Streams, ClosedStreamReopensUnderItsName) {
  WRITEFILE(PATH("f"), "first");
  NAMED(a, PATH("f"));
  RESET(a);
  EXPECT_FALSE(ATEOF(a));
  a.BUFPOS = 3;  // partly read
  RESET(a);      // closes and starts again at the beginning
  ASSERT_EQ(INOUTRES, 0);
  EXPECT_FALSE(ATEOF(a));
  // Reading from BUFPOS shows that the position went back to 0. Had it stayed at 3, this would
  // give st.
  EXPECT_EQ(std::string(a.BUFFER + a.BUFPOS, a.BUFEND - a.BUFPOS), "first");
  CLOSE(a);
  REWRITE(a);  // the same name, no new ASSIGN
  PUT(a, "second");
  REWRITE(a);  // writes out, then truncates again
  PUT(a, "third");
  CLOSE(a);
  EXPECT_EQ(INOUTRES, 0);
  // The second REWRITE emptied the file after second was written out, so just the last text
  // remains.
  EXPECT_EQ(READFILE(PATH("f")), "third");
}

// --- End of data ------------------------------------------------------

struct EOFCASE {
  const char *WHAT;
  // A std::string, not a pointer, because one row holds a code 0, at which a C string would end.
  std::string CONTENTS;
  bool ATEND;
};

class EndOfData : public Streams, public ::testing::WithParamInterface<EOFCASE> {};

TEST_P(EndOfData, AtFirstCallAndConsumesNothing) {
  const EOFCASE &c = GetParam();
  WRITEFILE(PATH("f"), c.CONTENTS);
  NAMED(a, PATH("f"));
  RESET(a);
  ASSERT_EQ(INOUTRES, 0);
  // Asking again must give the same answer, so the question may fill the buffer but not move past
  // a character.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(ATEOF(a), c.ATEND) << "call " << i;
  EXPECT_EQ(a.BUFPOS, 0u);
  EXPECT_EQ(INOUTRES, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Table, EndOfData,
    ::testing::Values(EOFCASE{"Empty", "", true}, EOFCASE{"LastLineWithoutLineEnd", "Smith", false},
                      EOFCASE{"LineEndOnly", "\r\n", false}, EOFCASE{"CtrlZ", "\x1a", true},
                      EOFCASE{"CtrlZBeforeMoreData", std::string("\x1a") + "more\r\n", true},
                      EOFCASE{"NulIsData", std::string(1, '\0'), false}),
    [](const auto &info) { return std::string(info.param.WHAT); });

TEST_F(Streams, CtrlZInsideTheDataEndsItWhenReached) {
  // Split into two literals because a hex escape takes in the hex digits that follow it: c and d
  // would otherwise become part of it.
  WRITEFILE(PATH("f"), std::string("ab\x1a"
                                   "cd"));
  NAMED(a, PATH("f"));
  RESET(a);
  EXPECT_FALSE(ATEOF(a));
  // Position 2 is the Ctrl-Z itself, after a and b. The data ends there although c and d follow in
  // the buffer.
  a.BUFPOS = 2;
  EXPECT_TRUE(ATEOF(a));
  EXPECT_TRUE(ATEOF(a));
  EXPECT_EQ(a.BUFPOS, 2u);
}

TEST_F(Streams, EofRefillsOnlyWhenTheBufferIsUsedUp) {
  // 300 characters make one full block of 256 and a rest of 44.
  WRITEFILE(PATH("f"), std::string(300, 'r'));
  NAMED(a, PATH("f"));
  RESET(a);
  EXPECT_FALSE(ATEOF(a));
  EXPECT_EQ(a.BUFEND, 256u);
  // 156 characters are still unread, so the buffer must stay as it is.
  a.BUFPOS = 100;
  EXPECT_FALSE(ATEOF(a));
  EXPECT_EQ(a.BUFEND, 256u) << "refilled with characters left";
  a.BUFPOS = 256;
  EXPECT_FALSE(ATEOF(a));
  // The second block replaces the first, so BUFEND counts from the start of the buffer again and
  // is not 300.
  EXPECT_EQ(a.BUFEND, 44u);
  // With the rest used up, the next read finds nothing, and that is what makes the end true.
  a.BUFPOS = 44;
  EXPECT_TRUE(ATEOF(a));
}

TEST_F(Streams, FailedReadLeavesCodeAndEmptyBuffer) {
  WRITEFILE(PATH("f"), "data");
  NAMED(a, PATH("f"));
  RESET(a);
  ASSERT_EQ(INOUTRES, 0);
  // The handle goes bad under the stream; the platform forgets it, so
  // that a later file given the same inode is not taken for it.
  platform::CLOSEFILE(a.HANDLE);
  EXPECT_TRUE(ATEOF(a));
  EXPECT_EQ(INOUTRES, INVALIDHANDLE);
  EXPECT_EQ(a.BUFEND, 0u);
  // The handle is already closed. Marking the stream closed by hand keeps TearDown from calling
  // CLOSE on it.
  a.HANDLE = platform::NOHANDLE;
  a.MODE = MODECLOSED;
}

// --- Writing: blocks and failures -------------------------------------

TEST_F(Streams, FullBufferWaitsForTheNextCharacter) {
  NAMED(a, PATH("f"));
  REWRITE(a);
  PUT(a, std::string(256, 'x'));
  EXPECT_EQ(FILESIZE(PATH("f")), 0) << "256 characters must not be written yet";
  PUT(a, "y");
  EXPECT_EQ(FILESIZE(PATH("f")), 256) << "the 257th character writes one block";
  // The y is already waiting, so 255 more fill the buffer to exactly 256, and once again nothing
  // is written.
  PUT(a, std::string(255, 'z'));
  EXPECT_EQ(FILESIZE(PATH("f")), 256);
  FLUSH(a);
  EXPECT_EQ(FILESIZE(PATH("f")), 512);
  EXPECT_EQ(INOUTRES, 0);
}

// A full buffer goes out when one more character arrives, so what is on disk before CLOSE is the
// largest multiple of 256 below the total. 100 + 156 = 256 writes nothing, 100 + 157 = 257 writes
// 256, and 255 + 258 = 513 writes 512.
TEST_F(Streams, LongWriteGoesOutInWholeBlocks) {
  struct CASE {
    size_t ALREADY, N;
    off_t WRITTEN;
  };
  const CASE cases[] = {
      {0, 600, 512}, {0, 512, 256}, {100, 156, 0}, {100, 157, 256}, {255, 258, 512}};
  for (const CASE &c : cases) {
    SCOPED_TRACE(std::to_string(c.ALREADY) + "+" + std::to_string(c.N));
    NAMED(a, PATH("f"));
    REWRITE(a);
    // Where ALREADY is 0 this passes an empty string, which must change nothing.
    PUT(a, std::string(c.ALREADY, 'a'));
    PUT(a, std::string(c.N, 'b'));
    EXPECT_EQ(FILESIZE(PATH("f")), c.WRITTEN);
    CLOSE(a);
    // CLOSE writes the rest: for 0 + 600 that is the last 88 characters.
    EXPECT_EQ(FILESIZE(PATH("f")), static_cast<off_t>(c.ALREADY + c.N));
    EXPECT_EQ(INOUTRES, 0);
  }
}

TEST_F(Streams, DeviceGetsTheStatementEndFlush) {
  NAMED(a, "/dev/null");
  REWRITE(a);
  ASSERT_EQ(INOUTRES, 0);
  // The opposite of a disk file, whose FLUSHFUNC stays null after REWRITE.
  EXPECT_NE(a.FLUSHFUNC, nullptr);
  CLOSE(a);
  EXPECT_EQ(a.MODE, MODECLOSED);
  NAMED(a, "/dev/null");  // a device is not held against a second opener
  REWRITE(a);
  EXPECT_EQ(INOUTRES, 0);
}

TEST_F(Streams, FailedWriteIs101AndTheStreamStillCloses) {
  // This device opens normally, but a write to it fails as if the disk were full.
  NAMED(a, "/dev/full");
  REWRITE(a);
  ASSERT_EQ(INOUTRES, 0);
  // Four characters just wait in the buffer, so the failure comes from the write inside CLOSE.
  PUT(a, "lost");
  CLOSE(a);
  EXPECT_EQ(INOUTRES, DISKWRITEERROR);
  // The stream must not stay open with text that can never be written, or a later CLOSE would fail
  // in the same way.
  EXPECT_EQ(a.MODE, MODECLOSED);
  EXPECT_EQ(a.BUFPOS, 0u);
}

TEST_F(Streams, FailedWriteDropsTheBuffer) {
  NAMED(a, "/dev/full");
  REWRITE(a);
  // The first 256 fill the buffer, and the 257th forces the write that fails.
  PUT(a, std::string(257, 'x'));
  EXPECT_EQ(INOUTRES, DISKWRITEERROR);
  EXPECT_EQ(a.BUFPOS, 1u) << "the block is dropped, the 257th character waits";
  // A failed write during output does not close the stream, unlike a failure in CLOSE, so here
  // TearDown does that.
  EXPECT_EQ(a.MODE, MODEOUTPUT);
}

}  // namespace
