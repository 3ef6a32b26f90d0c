#!/usr/bin/env bash
# Builds the Debian package of doorrpt and doscmd in BUILD_DIR (build-deb/ when none is given),
# compiled with Debian's build flags (hardening included), and prints where the .deb is. Install
# it with
#   sudo dpkg -i build-deb/doorrpt_*.deb        and remove it with   sudo dpkg -r doorrpt
#
#   scripts/build-deb.sh [BUILD_DIR]
#
# Two builds of the same commit give the same .deb byte for byte, wherever they are built and
# whenever:
# - SOURCE_DATE_EPOCH (kept when the caller sets it) is the time of the last commit, or outside a
#   git checkout the date of the changelog's latest entry; CPack stamps the ar members and every
#   entry of the tar archives with it, and lists the entries in order of their names;
# - the build folder is written as "." into the debug information, as dpkg-buildflags does for
#   the source folder: the programs are stripped, but their build ID is a hash over it;
# - the umask is 022: CPack makes the package's directories with the builder's umask, and one of
#   077 would give 0700 directories (an unreadable /usr/share/doc/doorrpt once installed).
set -euo pipefail
umask 022
cd "$(dirname "$0")/.."
build=${1:-build-deb}
. scripts/packages.sh
need_packages cmake g++ make dpkg-dev

if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  if [ -e .git ] && SOURCE_DATE_EPOCH=$(git log -1 --format=%ct 2>/dev/null); then
    :
  else
    SOURCE_DATE_EPOCH=$(dpkg-parsechangelog -l packaging/changelog -STimestamp)
  fi
fi
export SOURCE_DATE_EPOCH

# A fresh configuration each time, so that the flags below are the ones used. A folder that is
# not a build folder is left alone rather than emptied.
if [ -e "$build" ] && [ ! -e "$build/CMakeCache.txt" ] && [ -n "$(ls -A "$build")" ]; then
  echo "build-deb.sh: $build is not a build folder; give an empty or new one" >&2
  exit 2
fi
rm -rf "$build"
mkdir -p "$build"
build=$(cd "$build" && pwd)

export DEB_BUILD_MAINT_OPTIONS=hardening=+all
CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
CXXFLAGS+=" -ffile-prefix-map=$build=."
LDFLAGS="$(dpkg-buildflags --get LDFLAGS)"
export CXXFLAGS LDFLAGS
# The package takes the C library from the system (DOORRPT_STATIC_RUNTIME=OFF), so its security
# updates reach the programs and dpkg-shlibdeps can name it.
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDOORRPT_TESTS=OFF -DDOORRPT_BENCH=OFF \
  -DDOORRPT_STATIC_RUNTIME=OFF >/dev/null
cmake --build "$build" -j"$(nproc 2>/dev/null || echo 2)"
(cd "$build" && cpack -G DEB >/dev/null)
ls "$build"/doorrpt_*.deb
