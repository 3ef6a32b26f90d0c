#!/usr/bin/env bash
# Builds the Debian package of doorrpt and doscmd in build-deb/, compiled with Debian's build
# flags (hardening included), and prints where the .deb is. Install it with
#   sudo dpkg -i build-deb/doorrpt_*.deb        and remove it with   sudo dpkg -r doorrpt
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/packages.sh
need_packages cmake g++ make dpkg-dev
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
LDFLAGS="$(dpkg-buildflags --get LDFLAGS)"
export CXXFLAGS LDFLAGS
# A fresh configuration each time, so that the flags above are the ones used. The package takes
# the C library from the system (DOORRPT_STATIC_RUNTIME=OFF), so its security updates reach the
# programs and dpkg-shlibdeps can name it.
rm -rf build-deb
cmake -S . -B build-deb -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDOORRPT_TESTS=OFF -DDOORRPT_BENCH=OFF \
  -DDOORRPT_STATIC_RUNTIME=OFF >/dev/null
cmake --build build-deb -j"$(nproc 2>/dev/null || echo 2)"
(cd build-deb && cpack -G DEB >/dev/null)
ls "$PWD"/build-deb/doorrpt_*.deb
