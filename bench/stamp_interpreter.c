/* Stands in as COMSPEC for the wall-time figures: runs the real interpreter named by
   STAMP_INTERPRETER with the same arguments and environment, waits for it, and appends one line
   "START END" (CLOCK_MONOTONIC nanoseconds around the interpreter's run) to the file named by
   STAMP_FILE. The report's own work between two commands is what lies between two lines. */
#include <errno.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

static unsigned long long nanos(void) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (unsigned long long)ts.tv_sec * 1000000000ULL + (unsigned long long)ts.tv_nsec;
}

int main(int argc, char** argv) {
  const char* real = getenv("STAMP_INTERPRETER");
  const char* stamps = getenv("STAMP_FILE");
  if (!real || !stamps || argc < 1) return 127;
  unsigned long long start = nanos();
  argv[0] = (char*)real;
  pid_t pid;
  int status = 0;
  if (posix_spawn(&pid, real, 0, 0, argv, environ) != 0) return 127;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return 127;
  }
  unsigned long long end = nanos();
  char line[64];
  int n = snprintf(line, sizeof line, "%llu %llu\n", start, end);
  int fd = open(stamps, O_WRONLY | O_APPEND | O_CREAT, 0644);
  if (fd < 0 || write(fd, line, (size_t)n) != n) return 127;
  close(fd);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 127;
}
