#!/usr/bin/env bash
# Builds doorrpt and doscmd when needed and runs the report on a copy of the sample BBS
# directory, so the checkout stays clean. Prints where the bulletins were written.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
cd "$repo"
. scripts/packages.sh
need_packages cmake g++ make
# Configure once; the build itself always runs, so sources changed since the last build
# (after a pull) are never run from a stale binary. An up-to-date build costs a second.
if [ ! -f build/CMakeCache.txt ]; then
  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build build -j"$(nproc 2>/dev/null || echo 2)" --target doorrpt doscmd
board=$(mktemp -d "${TMPDIR:-/tmp}/doorrpt-sample.XXXXXX")
cp -p sample/* "$board"/
cd "$board"
status=0
COMSPEC="$repo/build/doscmd" "$repo/build/doorrpt" || status=$?
printf '\n\ndoorrpt exit status %s; bulletins in %s\n' "$status" "$board"
exit "$status"
