// What the platforms with POSIX's file calls share (linux.cpp, and wasi.cpp
// through wasi-libc): the retry of an interrupted call, the mapping of
// their error numbers, the reads and writes, and the open of a named file
// under the same-file rule, with its record of what the program has open.
// Each program links one platform file, which includes this.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/sysmacros.h>
#endif

#include <cerrno>
#include <climits>
#include <cstring>

#include "fieldio/detail/errors/errors.h"
#include "fieldio/detail/platform/held.h"
#include "fieldio/detail/platform/platform.h"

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

// ---------------------------------------------------------------------
// The same-file rule: a named file that is something the program has open
// already is refused, under whatever name it is reached.

// Which devices any number of openers may share. A terminal (a console, a
// serial line, a pseudo-terminal) is a stream each way: what is written
// goes to the other side, never into what is read. The memory driver's
// null, zero, full, random and urandom keep nothing that is written to
// them. Every other device is compared, as a file is: what it does with
// what is written is its own, and a disk, a partition, a loop device, a
// tape or /dev/mem keeps it, so that a write through one name changes what
// a read through another finds.
inline bool SHAREABLEDEVICE(const struct stat &st, int fd) {
  if (!S_ISCHR(st.st_mode)) return false;
  if (isatty(fd)) return true;
#if defined(__linux__)
  constexpr unsigned MEMORYDRIVER = 1;  // the devices' major number
  for (unsigned minor : {3u, 5u, 7u, 8u, 9u})
    if (st.st_rdev == makedev(MEMORYDRIVER, minor)) return true;
#endif
  return false;
}

// What the rule compares. A file, FIFO or socket is the object it is
// (device and inode), whatever name or link leads to it. A device is the
// device it is, whatever node names it (two nodes of one disk are two
// inodes); WASI gives no device number, so there a device is its node.
// KIND 0: something any number of openers may share, never compared.
struct OBJECT {
  mode_t KIND = 0;
  dev_t DEV = 0;
  ino_t INO = 0;
  bool operator==(const OBJECT &) const = default;
};

// The object behind st, the status of descriptor fd (or of a name, with fd
// -1, for anything but a character device).
inline OBJECT OBJECTOF(const struct stat &st, int fd) {
  const mode_t kind = st.st_mode & S_IFMT;
  if (kind == S_IFDIR || SHAREABLEDEVICE(st, fd)) return {};
#if !defined(__wasi__)
  if (kind == S_IFBLK || kind == S_IFCHR) return {kind, st.st_rdev, 0};
#endif
  return {kind, st.st_dev, st.st_ino};
}

// Each handle the platform has opened and not yet closed, with its object.
struct OPENED {
  int FD;
  OBJECT BEHIND;
};
inline constinit HELDRECORD<OPENED> OPENEDFILES;

// Forgets a handle that is being closed.
inline void RELEASE(int fd) {
  OPENEDFILES.FORGET([fd](const OPENED &o) { return o.FD == fd; });
}

// Why the object may not be opened once more: EBUSY when the program has
// it open already, behind a standard handle or opened here; the error of a
// look at a standard handle that failed, which leaves that unknown; 0 when
// it may. Opening it again would share it: a pipe or FIFO of its own
// would hang the program or feed it its own console, a file or device
// would be truncated or written under its own reads.
inline int ALREADYOPEN(const OBJECT &object) {
  if (object.KIND == 0) return 0;
  for (int fd = 0; fd <= 2; ++fd) {
    if (!STANDARDHELD[fd]) continue;
    struct stat st;
    if (RETRY([&] { return fstat(fd, &st); }) != 0) return errno;
    if (OBJECTOF(st, fd) == object) return EBUSY;
  }
  for (const OPENED &o : OPENEDFILES)
    if (o.BEHIND == object) return EBUSY;
  return 0;
}

// No open of a name waits (O_NONBLOCK): not for a FIFO's other end, not
// for a serial line's carrier. What was opened is compared first, and only
// then waited for, if at all.
constexpr int NOWAIT = O_NONBLOCK | O_NOCTTY;

// Linux claims a block device opened with O_EXCL (and no O_CREAT; for
// anything else the flag is then ignored): a second claim of the device,
// through any node, is refused, and so are a partition of a claimed disk,
// the disk of a claimed partition, and a mounted device. So a device is
// held against every other opener, as a file is by its lock.
#if defined(__linux__)
constexpr int CLAIM = O_EXCL;
#else
constexpr int CLAIM = 0;
#endif

// Opens name for writing, creating it when it does not exist; *created
// tells whether this open made it.
inline int OPENFORWRITING(const char *name, bool *created) {
  // No O_TRUNC: a file is truncated only once this opener holds it.
  constexpr int FLAGS = O_WRONLY | NOWAIT;
  int fd = RETRY([&] { return open(name, FLAGS | O_CREAT | O_EXCL, 0666); });
  *created = fd >= 0;
  if (fd < 0 && errno == EEXIST) {
    fd = RETRY([&] { return open(name, FLAGS | CLAIM); });
    // A symbolic link whose target is missing: the target is created
    // through the link.
    if (fd < 0 && errno == ENOENT) {
      fd = RETRY([&] { return open(name, FLAGS | O_CREAT, 0666); });
      *created = fd >= 0;
    }
  }
  return fd;
}

// Removes the file that a refused open created: at the end of the chain
// of links that name starts (none, where the open made the name itself),
// so that every link stays as it was. A WASI host may follow a link even
// for an open that must create its name, and create the link's target.
inline void REMOVECREATED(const char *name) {
  char at[PATH_MAX], target[PATH_MAX];
  const size_t n = std::strlen(name);
  if (n >= sizeof at) return;
  std::memcpy(at, name, n + 1);
  for (int links = 0; links < 40; ++links) {
    const ssize_t read = readlink(at, target, sizeof target);
    if (read < 0) {
      if (errno == EINVAL) unlink(at);  // no link: the file created
      return;
    }
    const auto k = static_cast<size_t>(read);
    // A relative target is read from the link's directory.
    const char *slash = std::strrchr(at, '/');
    const size_t dir =
        target[0] == '/' || slash == nullptr ? 0 : static_cast<size_t>(slash - at) + 1;
    if (dir + k >= sizeof at) return;
    std::memcpy(at + dir, target, k);
    at[dir + k] = 0;
  }
}

// An open that would not wait found no one at the far end (ENXIO): a FIFO
// that has no reader yet, or a socket or device that is not there. Gives
// 0 to try again after a moment, for a FIFO that may be waited for (so a
// writer waits for its reader, each try an open that cannot wait); or why
// not: the rule's refusal, a look that failed, or ENXIO itself.
inline int FARENDMISSING(const char *name) {
  struct stat st;
  if (RETRY([&] { return stat(name, &st); }) != 0) return errno;
  if (!S_ISFIFO(st.st_mode) && !S_ISSOCK(st.st_mode)) return ENXIO;
  if (const int e = ALREADYOPEN(OBJECTOF(st, -1))) return e;
  if (!S_ISFIFO(st.st_mode)) return ENXIO;
  timespec pause{0, 10'000'000};
  nanosleep(&pause, nullptr);
  return 0;
}

// A FIFO opened for reading without waiting: waits for its writer, until
// the first data or the writer's going (before a writer has come, the
// system reports no hang-up). A writer that has opened it and not yet
// written is waited for too: a reader is shown no such writer, and an open
// of the FIFO again that waits as a blocking open does (through /proc)
// would wait for ever after a writer that came, wrote all and went while
// it was being compared.
inline int AWAITWRITER(int fd) {
  pollfd p{fd, POLLIN, 0};
  return RETRY([&] { return poll(&p, 1, -1); }) >= 0 ? 0 : errno;
}

// Opens a named file without sharing: the core of each POSIX platform's
// OPENFILE. The name is opened without waiting, and what was opened is
// compared with what the program holds: so what is compared is what is
// used, and no rename between a look and the open can slip past the
// rule. Only then is a FIFO of its own waited for, and the descriptor made
// blocking. lock(fd) takes the platform's lock on a regular file (0, or
// the errno of the refusal); a file is emptied only once this opener
// holds it. Returns 0 with the descriptor in *h, or a run-time error
// number with nothing left open and no file left that this open created.
template <class LOCK>
uint16_t OPENNAMED(const char *name, bool forwriting, LOCK lock, int *h) {
  *h = -1;
  if (!OPENEDFILES.ROOMFORONEMORE()) return MEMORYEXHAUSTED;
  bool created = false;
  int fd;
  for (;;) {
    fd = forwriting ? OPENFORWRITING(name, &created)
                    : RETRY([&] { return open(name, O_RDONLY | NOWAIT | CLAIM); });
    if (fd >= 0 || errno != ENXIO) break;
    if (const int e = FARENDMISSING(name)) return MAPERROR(e, name);
  }
  if (fd < 0) return MAPERROR(errno, name);
  const auto refuse = [&](int e) {
    if (created) REMOVECREATED(name);
    close(fd);
    return MAPERROR(e, nullptr);
  };
  struct stat st;
  if (RETRY([&] { return fstat(fd, &st); }) != 0) return refuse(errno);
  if (S_ISDIR(st.st_mode)) return refuse(EISDIR);
  const OBJECT object = OBJECTOF(st, fd);
  if (const int e = ALREADYOPEN(object)) return refuse(e);
  if (S_ISREG(st.st_mode)) {
    if (const int e = lock(fd)) return refuse(e);
    if (forwriting && RETRY([&] { return ftruncate(fd, 0); }) != 0) return refuse(errno);
  } else {
    if (S_ISFIFO(st.st_mode) && !forwriting)
      if (const int e = AWAITWRITER(fd)) return refuse(e);
    const int flags = fcntl(fd, F_GETFL);
    if (flags == -1 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == -1) return refuse(errno);
  }
  OPENEDFILES.ADD({fd, object});
  *h = fd;
  return 0;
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
