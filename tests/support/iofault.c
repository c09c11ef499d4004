// Preloaded into a program of this project (LD_PRELOAD), it makes one
// chosen call into the C library fail as a failing disk, a full file
// system, a file-size limit, a signal or a non-blocking descriptor would
// make it fail, and it can log every call it sees. The program itself is
// the one that ships, unchanged.
//
//   IOFAULT_LOG=PATH    appends a line per call: "N CALL FILE ARG", and a
//                       fifth word, the kind, on the call that was failed
//   IOFAULT_AT=N        fails the Nth (1-based) of the calls that match
//   IOFAULT_KIND=K      eio, enospc, efbig, eintr, eagain, or short: a read
//                       or write of half the bytes asked; or rename: an open
//                       or stat that goes ahead just after IOFAULT_RENAME has
//                       been renamed to the name it was given, as another
//                       process may do between two calls
//   IOFAULT_RENAME=PATH what the rename kind renames
//   IOFAULT_CALL=NAME   only calls of this name match
//   IOFAULT_FILE=NAME   only calls on this file match: the last part of the
//                       name it was opened by, or stdin, stdout, stderr
//
// The calls: open, read, write, close, flock, ftruncate, fstat, stat and
// poll. FILE is the file the call is about; ARG is the count asked of a
// read or write, "r" or "w" for an open, "-" otherwise.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

enum { MAXFD = 1024, NAMELEN = 64 };

// What fault() gives for a short transfer, and for the rename kind.
enum { SHORT = -1, RENAMEFIRST = -2 };

static char names[MAXFD][NAMELEN] = {"stdin", "stdout", "stderr"};
static long matched;
static int logfd = -2;  // -2: not opened yet; -1: no log

static const char *envor(const char *name, const char *otherwise) {
  const char *v = getenv(name);
  return v != NULL && *v != 0 ? v : otherwise;
}

static const char *nameof(int fd) {
  return fd >= 0 && fd < MAXFD && names[fd][0] != 0 ? names[fd] : "?";
}

static const char *lastpart(const char *path) {
  const char *slash = strrchr(path, '/');
  return slash != NULL ? slash + 1 : path;
}

// The log is written with the system calls themselves, past the calls it
// logs, and kept clear of the standard descriptors.
static void logline(const char *line) {
  if (logfd == -2) {
    logfd = -1;
    const char *path = getenv("IOFAULT_LOG");
    if (path != NULL) {
      const long fd =
          syscall(SYS_openat, AT_FDCWD, path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
      if (fd >= 0) {
        logfd = (int)syscall(SYS_fcntl, (int)fd, F_DUPFD_CLOEXEC, 100);
        syscall(SYS_close, (int)fd);
      }
    }
  }
  if (logfd >= 0) syscall(SYS_write, logfd, line, strlen(line));
}

// Counts the call, logs it, and says how it is to fail: 0 when it is not,
// otherwise the errno to fail with, SHORT or RENAMEFIRST.
static int fault(const char *call, const char *file, const char *arg, size_t count) {
  const char *want = getenv("IOFAULT_CALL");
  const char *onfile = getenv("IOFAULT_FILE");
  int how = 0;
  const char *kind = "";
  if ((want == NULL || strcmp(want, call) == 0) && (onfile == NULL || strcmp(onfile, file) == 0)) {
    ++matched;
    if (matched == atol(envor("IOFAULT_AT", "0"))) {
      kind = envor("IOFAULT_KIND", "");
      if (strcmp(kind, "eio") == 0) how = EIO;
      else if (strcmp(kind, "enospc") == 0) how = ENOSPC;
      else if (strcmp(kind, "efbig") == 0) how = EFBIG;
      else if (strcmp(kind, "eintr") == 0) how = EINTR;
      else if (strcmp(kind, "eagain") == 0) how = EAGAIN;
      else if (strcmp(kind, "short") == 0 && count >= 2) how = SHORT;
      else if (strcmp(kind, "rename") == 0) how = RENAMEFIRST;
      if (how == 0) kind = "";
    }
  }
  char line[256];
  snprintf(line, sizeof line, "%ld %s %s %s%s%s\n", matched, call, file, arg, *kind != 0 ? " " : "",
           kind);
  logline(line);
  return how;
}

static void *real(const char *name) {
  void *f = dlsym(RTLD_NEXT, name);
  if (f == NULL) abort();
  return f;
}

#define REAL(type, name) ((type)real(#name))

// Returns from the call as failed when fault() says it is to fail.
#define FAILAS(how)    \
  do {                 \
    const int e = how; \
    if (e > 0) {       \
      errno = e;       \
      return -1;       \
    }                  \
  } while (0)

int open(const char *path, int flags, ...) {
  mode_t mode = 0;
  if (flags & (O_CREAT | O_TMPFILE)) {
    va_list ap;
    va_start(ap, flags);
    mode = va_arg(ap, mode_t);
    va_end(ap);
  }
  const int how = fault("open", lastpart(path), (flags & O_ACCMODE) == O_RDONLY ? "r" : "w", 0);
  if (how == RENAMEFIRST) rename(envor("IOFAULT_RENAME", ""), path);
  FAILAS(how);
  const int fd = REAL(int (*)(const char *, int, ...), open)(path, flags, mode);
  if (fd >= 0 && fd < MAXFD) snprintf(names[fd], NAMELEN, "%s", lastpart(path));
  return fd;
}

// How many of the n bytes a read or write is to move: all, half for a
// short transfer, or -1 with errno set when it is to fail.
static long transferring(const char *call, int fd, size_t n) {
  char arg[32];
  snprintf(arg, sizeof arg, "%zu", n);
  const int how = fault(call, nameof(fd), arg, n);
  if (how > 0) {
    errno = how;
    return -1;
  }
  return (long)(how == SHORT ? n / 2 : n);
}

ssize_t read(int fd, void *buf, size_t n) {
  const long ask = transferring("read", fd, n);
  return ask < 0 ? -1 : REAL(ssize_t(*)(int, void *, size_t), read)(fd, buf, (size_t)ask);
}

ssize_t write(int fd, const void *buf, size_t n) {
  const long ask = transferring("write", fd, n);
  return ask < 0 ? -1 : REAL(ssize_t(*)(int, const void *, size_t), write)(fd, buf, (size_t)ask);
}

// A failing close still releases the descriptor, as Linux's does.
int close(int fd) {
  const int how = fault("close", nameof(fd), "-", 0);
  const int r = REAL(int (*)(int), close)(fd);
  if (r == 0 && fd >= 0 && fd < MAXFD) names[fd][0] = 0;
  if (how > 0) {
    errno = how;
    return -1;
  }
  return r;
}

int flock(int fd, int op) {
  FAILAS(fault("flock", nameof(fd), "-", 0));
  return REAL(int (*)(int, int), flock)(fd, op);
}

int ftruncate(int fd, off_t length) {
  FAILAS(fault("ftruncate", nameof(fd), "-", 0));
  return REAL(int (*)(int, off_t), ftruncate)(fd, length);
}

int fstat(int fd, struct stat *st) {
  FAILAS(fault("fstat", nameof(fd), "-", 0));
  return REAL(int (*)(int, struct stat *), fstat)(fd, st);
}

int stat(const char *path, struct stat *st) {
  const int how = fault("stat", lastpart(path), "-", 0);
  if (how == RENAMEFIRST) rename(envor("IOFAULT_RENAME", ""), path);
  FAILAS(how);
  return REAL(int (*)(const char *, struct stat *), stat)(path, st);
}

// The C library declares the descriptors write-only for the callers'
// sake; this reads the ones the caller filled in.
#if !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
int poll(struct pollfd *fds, nfds_t n, int timeout) {
  FAILAS(fault("poll", n > 0 ? nameof(fds[0].fd) : "?", "-", 0));
  return REAL(int (*)(struct pollfd *, nfds_t, int), poll)(fds, n, timeout);
}
#if !defined(__clang__)
#pragma GCC diagnostic pop
#endif
