/* The floor beside a program run: the same bytes, written the way the
 * program's streams write them, with nothing computed.
 *
 *   benchfloor INPUT CONSOLE OUTPUT NAME
 *
 * reads INPUT in 256-byte reads, writes the bytes of CONSOLE to standard
 * output and those of OUTPUT to the created file NAME, each in 256-byte
 * writes, the two interleaved in proportion as the program interleaves
 * them. CONSOLE and OUTPUT are a first run's captures. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

enum { BLOCK = 256 };

struct source {
  const char *bytes;
  size_t size;
  size_t done;
};

static struct source map(const char *path) {
  struct source s = {0, 0, 0};
  int fd = open(path, O_RDONLY);
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0) {
    perror(path);
    exit(2);
  }
  s.size = (size_t)st.st_size;
  if (s.size > 0) {
    /* Populated up front, so that page faults are not counted as writing. */
    s.bytes = mmap(0, s.size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
    if (s.bytes == MAP_FAILED) {
      perror(path);
      exit(2);
    }
  }
  close(fd);
  return s;
}

static void put(int fd, struct source *s) {
  size_t n = s->size - s->done < BLOCK ? s->size - s->done : BLOCK;
  if (write(fd, s->bytes + s->done, n) != (ssize_t)n) {
    perror("write");
    exit(2);
  }
  s->done += n;
}

int main(int argc, char **argv) {
  if (argc != 5) {
    fprintf(stderr, "usage: %s INPUT CONSOLE OUTPUT NAME\n", argv[0]);
    return 2;
  }
  struct source con = map(argv[2]);
  struct source out = map(argv[3]);

  char buf[BLOCK];
  int in = open(argv[1], O_RDONLY);
  if (in < 0) {
    perror(argv[1]);
    return 2;
  }
  while (read(in, buf, sizeof buf) > 0) {
  }
  close(in);

  int fd = open(argv[4], O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (fd < 0) {
    perror(argv[4]);
    return 2;
  }
  /* The stream that is behind in proportion to its size goes next. */
  while (con.done < con.size || out.done < out.size) {
    if (out.done < out.size &&
        (con.done == con.size || (double)out.done * con.size <= (double)con.done * out.size))
      put(fd, &out);
    else put(1, &con);
  }
  close(fd);
  return 0;
}
