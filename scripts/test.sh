#!/usr/bin/env bash
# Builds doorrpt and doscmd twice — plainly, and with AddressSanitizer and
# UndefinedBehaviorSanitizer halting on the first report — and runs the whole test suite in each.
# Installs the Debian packages the build and the tests need when they are missing.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/packages.sh
need_packages cmake g++ make pkg-config libgtest-dev libgmock-dev libbenchmark-dev libvterm-dev \
  libpng-dev chromium fonts-dejavu-core
# The install, Debian package and manual page tests (packaging/tests).
need_packages dpkg-dev lintian groff-base mandoc

jobs=$(nproc 2>/dev/null || echo 2)
export ASAN_OPTIONS="halt_on_error=1:abort_on_error=1:detect_leaks=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"

echo "== plain build (build/)"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDOORRPT_SANITIZE=OFF >/dev/null
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs"

echo "== sanitizer build (build-asan/)"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DDOORRPT_SANITIZE=ON -DDOORRPT_BENCH=OFF >/dev/null
cmake --build build-asan -j"$jobs"
ctest --test-dir build-asan --output-on-failure -j"$jobs"
