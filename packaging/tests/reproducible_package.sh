#!/usr/bin/env bash
# scripts/build-deb.sh run twice with the same SOURCE_DATE_EPOCH, in two build folders of
# different paths and under different umasks, gives the same .deb byte for byte: every time
# stamp of it (the ar members, the entries of both tar archives) is SOURCE_DATE_EPOCH, the
# programs carry no .comment section, and lintian, with every tag shown down to the pedantic
# ones, reports none but those explained below.
#   reproducible_package.sh SOURCE_DIR
set -euo pipefail
src=$1
. "$src/packaging/tests/installed_files.sh"
out=$(mktemp -d "${TMPDIR:-/tmp}/doorrpt-repro.XXXXXX")
trap 'rm -rf "$out"' EXIT

export SOURCE_DATE_EPOCH=1798761600 # 2027-01-01 00:00:00 UTC, not the time of any build
build() { # build FOLDER UMASK
  (umask "$2" && bash "$src/scripts/build-deb.sh" "$1") >"$out/build.log" 2>&1 ||
    fail "build-deb.sh $1 failed: $(tail -n 20 "$out/build.log")"
  ls "$1"/doorrpt_*.deb
}
one=$(build "$out/one" 022)
two=$(build "$out/second/build" 077)
cmp "$one" "$two" >/dev/null ||
  fail "two builds differ: $(cmp "$one" "$two"); contents:"$'\n'"$(diff <(dpkg-deb -c "$one") <(dpkg-deb -c "$two"))"

# The stamps, in UTC as ar and tar list them.
export TZ=UTC
members=$(ar tv "$one" | awk '{ print $4, $5, $6, $7 }' | sort -u)
[ "$members" = "$(date -d "@$SOURCE_DATE_EPOCH" '+%b %-d %H:%M %Y')" ] ||
  fail "ar member stamps: $(ar tv "$one")"
entries=$( (dpkg-deb --fsys-tarfile "$one" && dpkg-deb --ctrl-tarfile "$one") |
  tar -tv --ignore-zeros | awk '{ print $4, $5 }' | sort -u)
[ "$entries" = "$(date -d "@$SOURCE_DATE_EPOCH" '+%Y-%m-%d %H:%M')" ] ||
  fail "tar entry stamps: $entries"

dpkg-deb -x "$one" "$out/root"
for p in doorrpt doscmd; do
  ! readelf -S "$out/root/usr/bin/$p" | grep -q '\.comment' || fail "$p keeps its .comment section"
done

# The tags lintian may report, each for a reason:
# - repeated-path-segment (pedantic): the README's pictures are in doc/ beside the README, where
#   its links (doc/bltg.png) find them, so the path holds doc/ twice.
explained='P: doorrpt: repeated-path-segment doc [usr/share/doc/doorrpt/doc/]'
tags=$(lintian -EvIL +pedantic "$one" 2>"$out/lintian.err" | grep -v '^N: ') ||
  fail "lintian failed: $(cat "$out/lintian.err")"$'\n'"$tags"
[ "$tags" = "$explained" ] || fail "lintian tags beyond the explained ones:"$'\n'"$tags"
echo "reproducible package: $(basename "$one"), $(sha256sum <"$one" | cut -c1-16)... twice"
