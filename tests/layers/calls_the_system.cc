// Code that calls the system, in every way the layer check must catch above the host layer,
// beside calls it must let through: pure library functions and, for a floor above it, the host
// layer.
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <ctime>

#include "host/tick_clock.h"

int callsTheSystem(char* to, const char* from) {
  std::memcpy(to, from, std::strlen(from) + 1);
  struct stat st;
  const std::time_t now = host::wallClockSeconds();
  return std::rename(from, to) + std::remove(to) + ::stat(from, &st) + std::getc(stdin) +
         std::localtime(&now)->tm_year;
}
