/* The least a report run must do, done by one static program in the board directory, as the
   reference whole runs are measured against:
     - four process starts: this program and the three it starts and waits for, one after the
       other, as the report waits for each of its three interpreter runs;
     - one pass over the directory, with a stat (following links) of each entry whose extension
       is LOG, writing one 45-byte listing line for each into the listing file;
     - reading the listing back in 128-byte blocks, keeping the 20 greatest sizes;
     - the two bulletins: about 460 unbuffered writes between them, each file synced, then
       renamed into place, in directory OUTPUT (the board directory itself without it).
   It sorts nothing, makes no aliases, formats no dates and draws nothing: each of those is work
   a run does on top of this.
   With OUTPUT elsewhere the board's entries stay as a run leaves them (the listing file is
   rewritten in place), as they do between two runs on a board.
   Usage: least_work PROGRAM [OUTPUT] */
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "three_starts.h"

enum { kShown = 20, kBlock = 128, kLine = 45 };

static int isLogName(const char* name) {
  const char* point = strrchr(name, '.');
  return name[0] != '.' && point && (point[1] | 32) == 'l' && (point[2] | 32) == 'o' &&
         (point[3] | 32) == 'g' && point[4] == 0;
}

/* "NAME     LOG     1,234,567 12-24-26  10:26p\r\n" */
static void formatLine(char* line, const char* name, unsigned long long size) {
  memset(line, ' ', kLine);
  for (int i = 0; i < 8 && name[i] && name[i] != '.'; ++i)
    line[i] = name[i] >= 'a' && name[i] <= 'z' ? (char)(name[i] - 32) : name[i];
  memcpy(line + 9, "LOG", 3);
  char* at = line + 26;
  int digits = 0;
  do {
    if (digits && digits % 3 == 0) *--at = ',';
    *--at = (char)('0' + size % 10);
    size /= 10;
    ++digits;
  } while (size);
  memcpy(line + 27, "12-24-26  10:26p\r\n", 18);
}

static int writeListing(void) {
  DIR* d = opendir(".");
  int out = open("log.tmp", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (!d || out < 0) return 1;
  static char buffer[65536];
  size_t used = 0;
  struct dirent* e;
  while ((e = readdir(d))) {
    if (!isLogName(e->d_name)) continue;
    struct stat st;
    if (fstatat(dirfd(d), e->d_name, &st, 0) != 0 || S_ISDIR(st.st_mode)) continue;
    if (used + kLine > sizeof buffer) {
      if (write(out, buffer, used) != (ssize_t)used) return 1;
      used = 0;
    }
    formatLine(buffer + used, e->d_name, (unsigned long long)st.st_size);
    used += kLine;
  }
  closedir(d);
  if (write(out, buffer, used) != (ssize_t)used) return 1;
  return close(out);
}

struct Ranked {
  char name[8];
  unsigned long long size;
};

/* Keeps the greatest sizes of the listing, earlier lines first among equals. */
static int rankListing(struct Ranked* top, int* count) {
  int in = open("log.tmp", O_RDONLY | O_CLOEXEC);
  if (in < 0) return 1;
  char block[kBlock], line[256];
  size_t length = 0;
  ssize_t got;
  *count = 0;
  while ((got = read(in, block, kBlock)) > 0) {
    for (ssize_t i = 0; i < got; ++i) {
      if (block[i] != '\n') {
        if (length < sizeof line) line[length++] = block[i];
        continue;
      }
      if (length >= 27 && memcmp(line + 9, "LOG", 3) == 0) {
        unsigned long long size = 0;
        for (int c = 13; c < 26; ++c)
          if (line[c] >= '0' && line[c] <= '9') size = size * 10 + (unsigned)(line[c] - '0');
        int at = *count < kShown ? (*count)++ : kShown;
        while (at > 0 && top[at - 1].size < size) {
          if (at < kShown) top[at] = top[at - 1];
          --at;
        }
        if (at < kShown) {
          memcpy(top[at].name, line, 8);
          top[at].size = size;
        }
      }
      length = 0;
    }
  }
  return close(in);
}

/* One bulletin: `writes` unbuffered writes of `piece` bytes each, synced, renamed. */
static int writeBulletin(int dir, const char* temp, const char* target, int writes, size_t piece,
                         const struct Ranked* top, int count) {
  int fd = openat(dir, temp, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return 1;
  char bytes[64];
  for (int i = 0; i < writes; ++i) {
    const struct Ranked* r = &top[count ? i % count : 0];
    memset(bytes, count ? r->name[i % 8] : ' ', piece);
    if (write(fd, bytes, piece) != (ssize_t)piece) return 1;
  }
  if (fsync(fd) != 0 || close(fd) != 0) return 1;
  return renameat(dir, temp, dir, target);
}

int main(int argc, char** argv) {
  if (argc < 2 || startThreeTimes(argv[1])) return argc < 2 ? 2 : 1;
  int output = open(argc > 2 ? argv[2] : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  struct Ranked top[kShown];
  int count = 0;
  if (output < 0 || writeListing() || rankListing(top, &count)) return 1;
  /* The sizes of the two bulletins of a run: about 1,100 and 2,800 bytes. */
  if (writeBulletin(output, ".blt.000000000000", "blt", 140, 8, top, count) ||
      writeBulletin(output, ".bltg.000000000000", "bltg", 320, 9, top, count))
    return 1;
  return 0;
}
