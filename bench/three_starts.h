/* The process starts of a whole report run besides its own: `program` started three times, one
   after the other, each waited for, as the report waits for each of its three interpreter runs.
   0 when each ended with status 0. */
#pragma once

#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

static inline int startThreeTimes(char* program) {
  char* args[] = {program, 0};
  for (int i = 0; i < 3; ++i) {
    pid_t pid;
    int status;
    if (posix_spawn(&pid, program, 0, 0, args, environ) != 0) return 1;
    if (waitpid(pid, &status, 0) != pid || status != 0) return 1;
  }
  return 0;
}
