// Text streams: binding, opening, closing, the end-of-data test and the
// 256-character buffer that every transfer goes through.
#include "fieldio/detail/streams/streams.h"

#include <cstring>

#include "fieldio/detail/platform/platform.h"

namespace fieldio {

// Whose each piece of the runtime's state is, said once for every file that
// keeps some. The streams, and what their operations leave, are the
// thread's own (thread_local), as the program's own TEXTs are its
// variables: INOUTRES and the standard streams here, and what the
// statements keep beside them (the REAL texts already made, the block the
// thread's records are taken from, the software EXTENDED's flags, as a
// unit's status word is the thread's). Everything else is the process's,
// one for all its threads: the error state and the exit code
// (fieldio/detail/run/runerror.cpp), and what the process holds: its
// standard handles, the handles the platform opened and its record of them,
// whether the standard error was written, the fault and trap handlers, the
// top of the stack, the command line. Nothing is locked: the start-up sets
// the process's state before the program's first statement, the error path
// runs on the one thread that ends the process, files are opened and closed
// by one thread at a time, and what any thread may set at any time is
// atomic.
thread_local constinit uint16_t INOUTRES = 0;
thread_local constinit TEXT INPUT{};
thread_local constinit TEXT OUTPUT{};
thread_local constinit TEXT ERROUTPUT{};
thread_local constinit TEXT STDOUT{};
thread_local constinit TEXT STDERR{};

using streams::ACCESS;
using streams::STREAMALLOWS;

namespace {

// A written file whose release fails may be lost (a network file system
// writes it back then): that is a failed write.
void CLOSEHANDLE(TEXT &T) {
  if (!platform::ISCHARDEVICE(T.HANDLE) && !platform::CLOSEFILE(T.HANDLE) && T.MODE == MODEOUTPUT &&
      INOUTRES == 0)
    INOUTRES = DISKWRITEERROR;
  T.HANDLE = platform::NOHANDLE;
}

bool ISSTANDARDHANDLE(intptr_t h) {
  return h == platform::STDHANDLE(platform::STANDARDINPUT) ||
         h == platform::STDHANDLE(platform::STANDARDOUTPUT) ||
         h == platform::STDHANDLE(platform::STANDARDERROR);
}

// Transfer and flush for a handle that is open; the device test decides
// whether every statement reaches the handle at its end.
void INSTALLTRANSFER(TEXT &T) {
  T.FLUSHFUNC = nullptr;
  if (T.MODE == MODEINPUT) {
    T.TRANSFERFUNC = streams::REFILL;
  } else {
    T.TRANSFERFUNC = streams::WRITEOUT;
    if (INOUTRES == 0 && platform::ISCHARDEVICE(T.HANDLE)) T.FLUSHFUNC = streams::WRITEOUT;
  }
}

void OPENSTREAM(TEXT &T) {
  const char sep = platform::DIRSEPARATOR();
  for (char *p = T.NAME; *p != 0; ++p)
    if (*p == '/') *p = sep;
  T.HANDLE = platform::NOHANDLE;
  const bool writing = T.MODE == MODEOUTPUT;
  if (T.NAME[0] == 0) {
    T.HANDLE = platform::STDHANDLE(writing ? platform::STANDARDOUTPUT : platform::STANDARDINPUT);
  } else {
    intptr_t h = platform::NOHANDLE;
    const uint16_t code = platform::OPENFILE(T.NAME, writing, &h);
    if (code != 0) INOUTRES = code;
    else T.HANDLE = h;
  }
  T.CLOSEFUNC = CLOSEHANDLE;
  INSTALLTRANSFER(T);
}

void OPEN(TEXT &T, uint32_t mode) {
  if (!STREAMALLOWS(T, ACCESS::OPEN)) return;
  if (T.MODE != MODECLOSED) CLOSE(T);
  // A close that failed has left its code; the stream stays closed.
  if (INOUTRES != 0) return;
  T.MODE = mode;
  T.BUFPOS = 0;
  T.BUFEND = 0;
  T.OPENFUNC(T);
  if (INOUTRES != 0) T.MODE = MODECLOSED;
}

// The open of a name that no file can have: one with a code 0 in it, or
// one too long for the stream to keep. Cut at the 0, or at NAMEMAX, it
// would name another file, or the console.
void REFUSENAME(TEXT &) { INOUTRES = INVALIDNAME; }

void SETUPSTANDARD(TEXT &T, intptr_t h, uint32_t mode) {
  ASSIGN(T, "", 0);
  T.HANDLE = h;
  T.MODE = mode;
  T.CLOSEFUNC = CLOSEHANDLE;
  INSTALLTRANSFER(T);
}

}  // namespace

void ASSIGN(TEXT &T, const char *name, size_t len) {
  std::memset(&T, 0, sizeof T);
  T.HANDLE = platform::NOHANDLE;
  T.MODE = MODECLOSED;
  T.LINEEND[0] = '\r';
  T.LINEEND[1] = '\n';
  T.OPENFUNC = len > NAMEMAX || std::memchr(name, 0, len) != nullptr ? REFUSENAME : OPENSTREAM;
  std::memcpy(T.NAME, name, len > NAMEMAX ? NAMEMAX : len);
}

void RESET(TEXT &T) { OPEN(T, MODEINPUT); }

void REWRITE(TEXT &T) { OPEN(T, MODEOUTPUT); }

void CLOSE(TEXT &T) {
  if (!STREAMALLOWS(T, ACCESS::CLOSE)) return;
  if (T.MODE == MODEOUTPUT) streams::WRITEOUT(T);
  if (!ISSTANDARDHANDLE(T.HANDLE)) T.CLOSEFUNC(T);
  T.MODE = MODECLOSED;
  T.BUFPOS = 0;
  T.BUFEND = 0;
}

void FLUSH(TEXT &T) {
  if (!STREAMALLOWS(T, ACCESS::WRITE)) return;
  streams::WRITEOUT(T);
}

bool ATEOF(TEXT &T) {
  if (!STREAMALLOWS(T, ACCESS::READ)) return true;
  if (streams::USEDUP(T)) {
    T.TRANSFERFUNC(T);  // REFILL, through the stream like every reader
    if (streams::USEDUP(T)) return true;
  }
  return streams::ATCTRLZ(T);
}

namespace streams {

void REFILL(TEXT &T) {
  const int32_t n = platform::READFILE(T.HANDLE, T.BUFFER, TEXTBUFSIZE);
  T.BUFPOS = 0;
  if (n < 0) {
    INOUTRES = static_cast<uint16_t>(-n);
    T.BUFEND = 0;
  } else {
    T.BUFEND = static_cast<uint32_t>(n);
  }
}

namespace {
// Whether anything was written to the standard error, which is then
// released at the end like the standard output: the process's, set by any
// thread's write, so read and written atomically. By the compiler's own
// operations: std::atomic, unoptimised, brings the C++ library's exception
// support into a program, and with it an allocation before main.
constinit bool ERRORWRITTEN = false;
}  // namespace

void WRITEOUT(TEXT &T) {
  if (T.BUFPOS == 0) return;
  if (&T == &ERROUTPUT || &T == &STDERR) __atomic_store_n(&ERRORWRITTEN, true, __ATOMIC_RELAXED);
  if (!platform::WRITEFILE(T.HANDLE, T.BUFFER, T.BUFPOS)) INOUTRES = DISKWRITEERROR;
  T.BUFPOS = 0;
}

void SPILL(TEXT &T, const char *chars, size_t n) {
  // A buffer that has just become full waits for the next character.
  while (n > TEXTBUFSIZE - T.BUFPOS) {
    const size_t room = TEXTBUFSIZE - T.BUFPOS;
    COPYSHORT(T.BUFFER + T.BUFPOS, chars, room);
    T.BUFPOS = TEXTBUFSIZE;
    chars += room;
    n -= room;
    T.TRANSFERFUNC(T);
  }
  COPYSHORT(T.BUFFER + T.BUFPOS, chars, n);
  T.BUFPOS += static_cast<uint32_t>(n);
}

void SETUPSTANDARDSTREAMS() {
  const intptr_t in = platform::STDHANDLE(platform::STANDARDINPUT);
  const intptr_t out = platform::STDHANDLE(platform::STANDARDOUTPUT);
  const intptr_t err = platform::STDHANDLE(platform::STANDARDERROR);
  SETUPSTANDARD(INPUT, in, MODEINPUT);
  SETUPSTANDARD(OUTPUT, out, MODEOUTPUT);
  SETUPSTANDARD(ERROUTPUT, err, MODEOUTPUT);
  SETUPSTANDARD(STDOUT, out, MODEOUTPUT);
  SETUPSTANDARD(STDERR, err, MODEOUTPUT);
  INOUTRES = 0;
}

void RELEASESTANDARDOUTPUT() {
  if (INOUTRES != 0) return;
  const intptr_t out = OUTPUT.HANDLE;
  CLOSEHANDLE(OUTPUT);
  if (__atomic_load_n(&ERRORWRITTEN, __ATOMIC_RELAXED) && ERROUTPUT.HANDLE != out)
    CLOSEHANDLE(ERROUTPUT);
}

}  // namespace streams

}  // namespace fieldio
