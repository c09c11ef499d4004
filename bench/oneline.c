/* The least a program can do: write one line and end. The start-up and
 * exit cost of the two programs is measured beside it. */
#include <unistd.h>

int main(void) {
  static const char line[] = "Runtime error 2\r\n";
  return write(1, line, sizeof line - 1) == (ssize_t)(sizeof line - 1) ? 0 : 1;
}
