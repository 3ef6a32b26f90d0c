/* The floor of a whole report run: one program that starts another three times, one after the
   other, waiting for each, as the report waits for each of its three interpreter runs: four
   process starts in all.
   Usage: floor_run PROGRAM */
#include "three_starts.h"

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  return startThreeTimes(argv[1]);
}
