// What the platforms with POSIX's file calls share (linux.cpp, and wasi.cpp
// through wasi-libc): the retry of an interrupted call, the mapping of
// their error numbers, the reads and writes, and the same-file rule's
// record of what the program has open. Each program links one platform
// file, which includes this.
#pragma once

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "errors/errors.h"
#include "platform/platform.h"

namespace fieldio::platform::posix {

// Makes the call again for as long as a signal interrupts it.
template <class CALL>
auto RETRY(CALL call) {
  for (;;) {
    const auto r = call();
    if (r != -1 || errno != EINTR) return r;
  }
}

// Whether the directory that would hold name exists: tells a missing file
// from a missing directory, which open() reports alike.
inline bool PARENTEXISTS(const char *name) {
  size_t n = std::strlen(name);
  while (n > 1 && name[n - 1] == '/') --n;
  while (n > 0 && name[n - 1] != '/') --n;
  if (n == 0) return true;  // the current directory
  char dir[4096];
  if (n >= sizeof dir) return false;
  std::memcpy(dir, name, n);
  dir[n] = 0;
  struct stat st;
  return RETRY([&] { return stat(dir, &st); }) == 0 && S_ISDIR(st.st_mode);
}

// The system's own number for an errno value, as the manual pages give
// it: Linux's. wasi-libc numbers the same errors otherwise (ELOOP is 32
// there, ENOSPC 51), and WASI has no numbers of its own for a user to
// look up, so each is given Linux's.
inline uint16_t SYSTEMNUMBER(int e) {
#ifdef __wasi__
  static constexpr struct {
    int WASI;
    uint16_t LINUX;
  } NUMBERS[] = {
      {EPERM, 1},
      {ENOENT, 2},
      {ESRCH, 3},
      {EINTR, 4},
      {EIO, 5},
      {ENXIO, 6},
      {E2BIG, 7},
      {ENOEXEC, 8},
      {EBADF, 9},
      {ECHILD, 10},
      {EAGAIN, 11},
      {ENOMEM, 12},
      {EACCES, 13},
      {EFAULT, 14},
      {EBUSY, 16},
      {EEXIST, 17},
      {EXDEV, 18},
      {ENODEV, 19},
      {ENOTDIR, 20},
      {EISDIR, 21},
      {EINVAL, 22},
      {ENFILE, 23},
      {EMFILE, 24},
      {ENOTTY, 25},
      {ETXTBSY, 26},
      {EFBIG, 27},
      {ENOSPC, 28},
      {ESPIPE, 29},
      {EROFS, 30},
      {EMLINK, 31},
      {EPIPE, 32},
      {EDOM, 33},
      {ERANGE, 34},
      {EDEADLK, 35},
      {ENAMETOOLONG, 36},
      {ENOLCK, 37},
      {ENOSYS, 38},
      {ENOTEMPTY, 39},
      {ELOOP, 40},
      {ENOMSG, 42},
      {EIDRM, 43},
      {ENOLINK, 67},
      {EPROTO, 71},
      {EMULTIHOP, 72},
      {EBADMSG, 74},
      {EOVERFLOW, 75},
      {EILSEQ, 84},
      {ENOTSOCK, 88},
      {EDESTADDRREQ, 89},
      {EMSGSIZE, 90},
      {EPROTOTYPE, 91},
      {ENOPROTOOPT, 92},
      {EPROTONOSUPPORT, 93},
      {ENOTSUP, 95},
      {EAFNOSUPPORT, 97},
      {EADDRINUSE, 98},
      {EADDRNOTAVAIL, 99},
      {ENETDOWN, 100},
      {ENETUNREACH, 101},
      {ENETRESET, 102},
      {ECONNABORTED, 103},
      {ECONNRESET, 104},
      {ENOBUFS, 105},
      {EISCONN, 106},
      {ENOTCONN, 107},
      {ETIMEDOUT, 110},
      {ECONNREFUSED, 111},
      {EHOSTUNREACH, 113},
      {EALREADY, 114},
      {EINPROGRESS, 115},
      {ESTALE, 116},
      {EDQUOT, 122},
      {ECANCELED, 125},
      {EOWNERDEAD, 130},
      {ENOTRECOVERABLE, 131},
  };
  for (const auto &n : NUMBERS)
    if (n.WASI == e) return n.LINUX;
#endif
  return static_cast<uint16_t>(e);
}

// The run-time error number of a failed call's errno; name is the file an
// open was given, which tells a missing file from a missing directory.
inline uint16_t MAPERROR(int e, const char *name) {
  switch (e) {
    case ENOENT:
      return name != nullptr && !PARENTEXISTS(name) ? PATHNOTFOUND : FILENOTFOUND;
    case ENOTDIR:
      return PATHNOTFOUND;
    case ENXIO:  // a device or socket that is not there to open
      return FILENOTFOUND;
    case EMFILE:
    case ENFILE:
      return TOOMANYOPENFILES;
    case EIO:  // an input/output error of the device
    case EACCES:
    case EPERM:
    case EISDIR:
    case ETXTBSY:
    case EBUSY:
    case EWOULDBLOCK:
#ifdef ENOTCAPABLE
    case ENOTCAPABLE:  // WASI: outside every directory the host gave the program
#endif
      return ACCESSDENIED;
    case EBADF:
      return INVALIDHANDLE;
    case EROFS:
      return WRITEPROTECTED;
    default:
      return SYSTEMNUMBER(e);
  }
}

// Waits until a descriptor that whoever started the program left
// non-blocking is ready; false when it cannot be waited for. One that the
// system cannot watch is a file that is always ready, as poll() says of a
// regular file: node's WASI watches through epoll, which refuses such a
// file (EPERM).
inline bool AWAIT(int fd, short events) {
  pollfd pf{fd, events, 0};
  return poll(&pf, 1, -1) >= 0 || errno == EINTR || errno == EPERM;
}

// The standard handles the program has: those it was started with, and
// those the start-up filled. One it could not fill is no standard handle,
// and a named file that later takes its number is a file like any other.
inline bool STANDARDHELD[3] = {true, true, true};

// Each handle the platform has opened and not yet closed, with the object
// it is (device and inode). The first few are kept here, so that a program
// with a file or two takes no heap memory for them before its first
// record; beyond them the array moves to the heap and grows as needed:
// there is no cap on how many files a program may hold.
struct OPENED {
  int FD;
  dev_t DEV;
  ino_t INO;
};
inline OPENED FIRSTOPENED[4];
inline OPENED *OPENEDFILES = FIRSTOPENED;
inline size_t OPENEDCOUNT = 0;
inline size_t OPENEDROOM = std::size(FIRSTOPENED);

// Whether the record can take one more handle, growing it if need be.
inline bool ROOMFORONEMORE() {
  if (OPENEDCOUNT < OPENEDROOM) return true;
  auto *grown = static_cast<OPENED *>(std::malloc(2 * OPENEDROOM * sizeof(OPENED)));
  if (grown == nullptr) return false;
  std::memcpy(grown, OPENEDFILES, OPENEDCOUNT * sizeof(OPENED));
  if (OPENEDFILES != FIRSTOPENED) std::free(OPENEDFILES);
  OPENEDFILES = grown;
  OPENEDROOM *= 2;
  return true;
}

// Records a handle just opened; ROOMFORONEMORE has made the room.
inline void HOLD(int fd, const struct stat &st) {
  OPENEDFILES[OPENEDCOUNT++] = {fd, st.st_dev, st.st_ino};
}

// Forgets a handle that is being closed.
inline void RELEASE(int fd) {
  for (size_t i = 0; i < OPENEDCOUNT; ++i) {
    if (OPENEDFILES[i].FD != fd) continue;
    OPENEDFILES[i] = OPENEDFILES[--OPENEDCOUNT];
    return;
  }
}

// Whether a file, pipe, FIFO or socket is one the program has open
// already: the one behind a standard handle, or one the platform opened,
// under this name or another. Opening it again would share it, and a pipe
// or FIFO of its own would hang the program or feed it its own console. A
// terminal or /dev/null is a device that any number of openers may share.
inline bool ALREADYOPEN(const struct stat &file) {
  if (!S_ISREG(file.st_mode) && !S_ISFIFO(file.st_mode) && !S_ISSOCK(file.st_mode)) return false;
  const auto same = [&](dev_t dev, ino_t ino) { return file.st_dev == dev && file.st_ino == ino; };
  for (int fd = 0; fd <= 2; ++fd) {
    struct stat st;
    if (STANDARDHELD[fd] && RETRY([&] { return fstat(fd, &st); }) == 0 &&
        same(st.st_dev, st.st_ino))
      return true;
  }
  for (size_t i = 0; i < OPENEDCOUNT; ++i)
    if (same(OPENEDFILES[i].DEV, OPENEDFILES[i].INO)) return true;
  return false;
}

}  // namespace fieldio::platform::posix

// The platform's reads, writes and closes, the same on each POSIX system:
// defined here, in the one platform file of a program that includes this.
// A standard handle that is not ready waits, as any reader or writer of it
// does, whoever left it non-blocking.
namespace fieldio::platform {

int32_t READFILE(intptr_t h, void *buf, uint32_t n) {
  const int fd = static_cast<int>(h);
  for (;;) {
    const ssize_t k = read(fd, buf, n);
    if (k >= 0) return static_cast<int32_t>(k);
    if (errno == EINTR) continue;
    if (errno == EAGAIN && posix::AWAIT(fd, POLLIN)) continue;
    return -static_cast<int32_t>(posix::MAPERROR(errno, nullptr));
  }
}

bool WRITEFILE(intptr_t h, const void *buf, uint32_t n) {
  const int fd = static_cast<int>(h);
  const char *p = static_cast<const char *>(buf);
  while (n > 0) {
    const ssize_t k = write(fd, p, n);
    if (k > 0) {
      p += k;
      n -= static_cast<uint32_t>(k);
    } else if (k < 0 && errno == EAGAIN) {
      if (!posix::AWAIT(fd, POLLOUT)) return false;
    } else if (k == 0 || errno != EINTR) {
      return false;
    }
  }
  return true;
}

// The descriptor is released even when close() reports a failure (Linux
// releases it, and so do WASI's hosts), so a close is never made again;
// an interrupted one has released it as well.
bool CLOSEFILE(intptr_t h) {
  const int fd = static_cast<int>(h);
  posix::RELEASE(fd);
  return close(fd) == 0 || errno == EINTR;
}

}  // namespace fieldio::platform
