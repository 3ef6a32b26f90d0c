#!/usr/bin/env bash
# `cmake --install BUILD --prefix /usr` into a scratch DESTDIR: exactly the expected files, the
# programs executable and reporting the release and the licence as LICENSE states it, the manual
# pages and documents intact (the README as its sysop's part), and the installed programs running
# the report on the installed sample directory.
#   install_tree.sh SOURCE_DIR BUILD_DIR RELEASE
set -euo pipefail
src=$1 build=$2 release=$3
. "$src/packaging/tests/installed_files.sh"
dest=$(mktemp -d "${TMPDIR:-/tmp}/doorrpt-destdir.XXXXXX")
trap 'rm -rf "$dest"' EXIT

DESTDIR=$dest cmake --install "$build" --prefix /usr >/dev/null
got=$(cd "$dest" && find . \( -type f -o -type l \) -printf '%P\n' | LC_ALL=C sort)
want=$(installed_files "$src")
[ "$got" = "$want" ] || fail "installed files differ:"$'\n'"$(diff <(echo "$want") <(echo "$got"))"

# The licence as LICENSE states it: its copyright line in both --version texts, its text in the
# copyright file's Expat paragraph (one blank before each line, "." for an empty one).
copyright_line=$(grep -m1 '^Copyright (c) ' "$src/LICENSE") || fail "LICENSE has no copyright line"
licence_text=$(sed -n '/^Permission is hereby granted/,$p' "$src/LICENSE")
expat=$(sed -n '/^License: Expat$/,/^$/p' "$dest/usr/share/doc/doorrpt/copyright" |
  sed -n '/^ /{s/^ \.$//;s/^ //;p}')
[ -n "$licence_text" ] && [ "$expat" = "$licence_text" ] ||
  fail "the copyright file's Expat licence is not LICENSE's text:"$'\n'"$(diff <(echo "$licence_text") <(echo "$expat"))"

for p in doorrpt doscmd; do
  [ -x "$dest/usr/bin/$p" ] || fail "$p is not executable"
  first=$("$dest/usr/bin/$p" --version | head -n 1)
  case "$p" in
    doorrpt) [ "$first" = "doorrpt $release" ] || fail "doorrpt --version says '$first'" ;;
    doscmd) [ "$first" = "doscmd (doorrpt) $release" ] || fail "doscmd --version says '$first'" ;;
  esac
  [ "$("$dest/usr/bin/$p" --version | sed -n 2p)" = "$copyright_line" ] ||
    fail "$p --version does not give LICENSE's '$copyright_line'"
  cmp -s <(gzip -dc "$dest/usr/share/man/man1/$p.1.gz") "$src/packaging/$p.1" ||
    fail "installed $p.1.gz is not packaging/$p.1"
done
# The installed README is the sysop's part of README.md: lines left out, none added or changed,
# nothing of the sources the package does not ship, and its end still there.
readme=$dest/usr/share/doc/doorrpt/README.md
added=$(diff "$src/README.md" "$readme" | grep '^>' || true)
[ -z "$added" ] || fail "the installed README has lines README.md lacks:"$'\n'"$added"
! grep -nE 'scripts/|DEVELOPING|<!-- */?checkout' "$readme" || fail "the installed README speaks of the sources"
grep -qx '## Licence' "$readme" || fail "the installed README lost its end"
for f in "$src"/sample/*; do
  cmp -s "$f" "$dest/usr/share/doc/doorrpt/sample/${f##*/}" || fail "sample/${f##*/} differs"
done

# The installed pair at work, without a terminal, on a copy of the installed sample.
board=$dest/board
cp -r "$dest/usr/share/doc/doorrpt/sample" "$board"
(cd "$board" && env -i PATH=/usr/bin:/bin COMSPEC="$dest/usr/bin/doscmd" \
  "$dest/usr/bin/doorrpt" </dev/null >/dev/null 2>&1) || fail "the installed doorrpt failed ($?)"
for f in log.tmp blt bltg; do [ -s "$board/$f" ] || fail "the installed run left no $f"; done
echo "install tree: $(echo "$want" | wc -l) files as expected"
