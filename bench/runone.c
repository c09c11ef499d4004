/* Runs one command and measures it.
 *
 *   benchrun STDIN DEST COMMAND [ARGS...]
 *
 * STDIN is a file for the command's standard input; DEST is "pipe" (this
 * program drains the pipe, as a reader would) or a file path for its
 * standard output. Prints the wall time in seconds, the peak resident
 * memory in kilobytes, the exit status and the processor time (user and
 * system) in seconds. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double now(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

int main(int argc, char **argv) {
  if (argc < 4) {
    fprintf(stderr, "usage: %s STDIN pipe|FILE COMMAND [ARGS...]\n", argv[0]);
    return 2;
  }
  const int topipe = strcmp(argv[2], "pipe") == 0;
  int in = open(argv[1], O_RDONLY);
  int out[2] = {-1, -1};
  if (topipe) {
    if (pipe(out) != 0) out[1] = -1;
  } else {
    out[1] = open(argv[2], O_WRONLY | O_CREAT | O_TRUNC, 0666);
  }
  if (in < 0 || out[1] < 0) {
    perror("benchrun");
    return 2;
  }

  const double start = now();
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(in, 0);
    dup2(out[1], 1);
    close(in);
    close(out[1]);
    if (out[0] >= 0) close(out[0]);
    execv(argv[3], argv + 3);
    perror(argv[3]);
    _exit(127);
  }
  close(out[1]);
  if (topipe) {
    static char sink[1 << 16];
    while (read(out[0], sink, sizeof sink) > 0) {
    }
  }
  int status = 0;
  struct rusage ru;
  wait4(pid, &status, 0, &ru);
  const double wall = now() - start;

  const double cpu = (double)(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
                     (double)(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) * 1e-6;
  printf("%.6f %ld %d %.6f\n", wall, ru.ru_maxrss,
         WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), cpu);
  return 0;
}
