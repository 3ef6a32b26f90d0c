#!/usr/bin/env bash
# Both manual pages render without a warning: groff with all warnings (what man -l runs) and
# mandoc's lint down to style messages.
#   man_lint.sh SOURCE_DIR
set -euo pipefail
src=$1
. "$src/packaging/tests/installed_files.sh"
for page in "$src"/packaging/doorrpt.1 "$src"/packaging/doscmd.1; do
  out=$(LC_ALL=C.UTF-8 groff -ww -z -man -Tutf8 "$page" 2>&1) || fail "groff failed on $page: $out"
  [ -z "$out" ] || fail "groff on $page:"$'\n'"$out"
  out=$(mandoc -T lint -W style "$page" 2>&1) || fail "mandoc lint on $page:"$'\n'"$out"
  [ -z "$out" ] || fail "mandoc lint on $page:"$'\n'"$out"
done
echo "manual pages: lint clean"
