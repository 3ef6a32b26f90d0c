/* The floor of a whole report run: one program that starts another three times, one after the
   other, waiting for each, as the report waits for each of its three interpreter runs.
   Usage: floor_run PROGRAM */
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  char* args[] = {argv[1], 0};
  for (int i = 0; i < 3; ++i) {
    pid_t pid;
    int status;
    if (posix_spawn(&pid, argv[1], 0, 0, args, environ) != 0) return 1;
    if (waitpid(pid, &status, 0) != pid || status != 0) return 1;
  }
  return 0;
}
