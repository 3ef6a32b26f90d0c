#!/bin/sh
# The layout's rules, read off the sources under $1: only src/host calls the system, and src/pc
# (the PC's and DOS's rules) includes no POSIX header and nothing of src/host. A call is one to
# the global namespace: `::open(`, not a member such as `ChannelTable::openChannel`.
set -u
cd "$1" || exit 2
status=0
calls=$(grep -rnE '(^|[^A-Za-z0-9_])::(open|openat|read|write)[[:space:]]*\(|fstatat|opendir|tcsetattr|posix_spawn' \
  src/pc src/runtime src/report src/doscmd)
if [ -n "$calls" ]; then
  echo "system calls outside src/host:"
  echo "$calls"
  status=1
fi
headers=$(grep -rnE '#include <(sys/[a-z_/]+|unistd|fcntl|dirent|termios|langinfo|spawn|signal|pthread|poll|pty)\.h>|#include "host/' src/pc)
if [ -n "$headers" ]; then
  echo "src/pc includes a POSIX header or src/host:"
  echo "$headers"
  status=1
fi
exit $status
