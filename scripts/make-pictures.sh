#!/usr/bin/env bash
# Makes the README's pictures from the sample BBS directory, so that they show what the programs
# of this checkout write for it: doc/bltg.png (bltg as ansilove draws it), doc/doors.png (the web
# page in Chromium, 800 x 800 CSS pixels at a device scale of 1.25) and doc/doors-phone.png (the
# top of the same page on a phone screen of 390 x 420 CSS pixels at a device scale of 3). The
# page states the time of its run, so its pictures change with every run of this script.
#
#   scripts/make-pictures.sh
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
cd "$repo"
. scripts/packages.sh
need_packages cmake g++ make ansilove chromium fonts-dejavu-core
if [ ! -f build/CMakeCache.txt ]; then
  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build build -j"$(nproc 2>/dev/null || echo 2)" --target doorrpt doscmd >/dev/null

work=$(mktemp -d "${TMPDIR:-/tmp}/doorrpt-pictures.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/board"
cp -p sample/* "$work/board"/
# Without a terminal: nothing is drawn, the two seconds of pauses are waited all the same.
(cd "$work/board" && COMSPEC="$repo/build/doscmd" "$repo/build/doorrpt" --html doors.html \
  </dev/null >/dev/null 2>"$work/stderr") || {
  cat "$work/stderr" >&2
  exit 1
}

ansilove -q -t ans -o "$work/bltg.png" "$work/board/bltg" >/dev/null

# A fresh profile each time, nothing fetched, no first-run pages; the sandbox cannot start as root.
sandbox=()
[ "$(id -u)" -ne 0 ] || sandbox=(--no-sandbox)
shoot() { # shoot WIDTH HEIGHT SCALE OUT
  chromium "${sandbox[@]}" --headless --disable-gpu --no-first-run --disable-background-networking \
    --disable-component-update --disable-sync --hide-scrollbars --user-data-dir="$work/profile-$4" \
    --window-size="$1,$2" --force-device-scale-factor="$3" --screenshot="$work/$4" \
    "file://$work/board/doors.html" >/dev/null 2>"$work/chromium.log" </dev/null || {
    cat "$work/chromium.log" >&2
    exit 1
  }
}
shoot 800 800 1.25 doors.png
shoot 390 420 3 doors-phone.png

for picture in bltg.png doors.png doors-phone.png; do
  [ -s "$work/$picture" ] || { echo "make-pictures.sh: no $picture was made" >&2; exit 1; }
  cp "$work/$picture" "doc/$picture"
  echo "doc/$picture"
done
