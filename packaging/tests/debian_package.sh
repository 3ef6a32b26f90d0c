#!/usr/bin/env bash
# The Debian package that CPack builds from BUILD: its name, fields and contents (dpkg-deb),
# no lintian error, and an install and a purge with dpkg in a scratch root that leave nothing
# behind.
#   debian_package.sh SOURCE_DIR BUILD_DIR RELEASE
set -euo pipefail
src=$1 build=$2 release=$3
. "$src/packaging/tests/installed_files.sh"
out=$(mktemp -d "${TMPDIR:-/tmp}/doorrpt-deb.XXXXXX")
trap 'rm -rf "$out"' EXIT

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$out" >"$out/cpack.log" 2>&1 ||
  fail "cpack failed: $(cat "$out/cpack.log")"
arch=$(dpkg --print-architecture)
deb=$out/doorrpt_${release}_${arch}.deb
[ -f "$deb" ] || fail "no $deb; cpack made: $(ls "$out")"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = doorrpt ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$release" ] || fail "Version: $(field Version)"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture: $(field Architecture)"
[[ "$(field Maintainer)" =~ ^[^\<]+\ \<[^@\>]+@[^\>]+\>$ ]] || fail "Maintainer: $(field Maintainer)"
[ "$(field Section)" = utils ] || fail "Section: $(field Section)"
[[ "$(field Description)" == "door activity bulletins for BBS sysops"$'\n'* ]] ||
  fail "Description: $(field Description)"
# Computed by dpkg-shlibdeps: at least the C library, with a version, when the programs use the
# shared one; none when they carry the whole run-time (DOORRPT_STATIC_RUNTIME).
if readelf -d "$build/doorrpt" | grep -q 'NEEDED.*libc\.so'; then
  [[ "$(field Depends)" =~ (^|, )libc6\ \(\>=\ [0-9] ]] || fail "Depends: $(field Depends)"
else
  [ -z "$(field Depends)" ] || fail "Depends of static programs: $(field Depends)"
fi

# The contents as dpkg-deb -c lists them: the installed files, owned by root.
listing=$(dpkg-deb -c "$deb")
got=$(echo "$listing" | awk '$1 !~ /^d/ { sub(/^\.\//, "", $6); print $6 }' | LC_ALL=C sort)
want=$(installed_files "$src")
[ "$got" = "$want" ] || fail "package contents differ:"$'\n'"$(diff <(echo "$want") <(echo "$got"))"
echo "$listing" | awk '$2 != "root/root" { bad = 1 } END { exit bad }' ||
  fail "files not owned by root:"$'\n'"$listing"
echo "$listing" | grep -q '^-rwxr-xr-x .* \./usr/bin/doorrpt$' || fail "doorrpt mode: $listing"

# Lintian: errors fail the test; the other tags are shown.
tags=$(lintian --fail-on error "$deb" 2>/dev/null) || fail "lintian errors:"$'\n'"$tags"
[ -z "$tags" ] || echo "lintian: $tags"

# Install and purge in a scratch root with a database of its own (the libraries the package
# depends on are not in that database, hence --force-depends).
root=$out/root admin=$out/admin
mkdir -p "$root" "$admin/updates" "$admin/info"
: >"$admin/status"
dpkg_scratch() {
  dpkg --admindir="$admin" --instdir="$root" --force-depends --force-not-root --log=/dev/null "$@"
}
dpkg_scratch -i "$deb" >"$out/dpkg.log" 2>&1 || fail "dpkg -i: $(cat "$out/dpkg.log")"
[ -x "$root/usr/bin/doorrpt" ] || fail "dpkg -i installed no doorrpt"
dpkg_scratch --purge doorrpt >"$out/dpkg.log" 2>&1 || fail "dpkg --purge: $(cat "$out/dpkg.log")"
left=$(find "$root" -mindepth 1)
[ -z "$left" ] || fail "left after purge:"$'\n'"$left"
echo "package: $(basename "$deb"), $(echo "$want" | wc -l) files, Depends: $(field Depends)"
