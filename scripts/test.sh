#!/usr/bin/env bash
# Builds doorrpt and doscmd three times — plainly with g++, with AddressSanitizer and
# UndefinedBehaviorSanitizer halting on the first report with clang, and cross-built for aarch64
# as a Release build — and runs the whole test suite in each (the aarch64 one under qemu).
# Installs the Debian packages the build and the tests need when they are missing.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/packages.sh
# The last four serve the install, Debian package and manual page tests (packaging/tests).
need_packages cmake g++ clang libclang-rt-dev make pkg-config libgtest-dev libgmock-dev \
  libbenchmark-dev libvterm-dev libpng-dev chromium fonts-dejavu-core \
  dpkg-dev lintian groff-base mandoc

jobs=$(nproc 2>/dev/null || echo 2)
export ASAN_OPTIONS="halt_on_error=1:abort_on_error=1:detect_leaks=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"

echo "== plain build (build/)"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDOORRPT_SANITIZE=OFF >/dev/null
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs"

echo "== sanitizer build, clang (build-asan/)"
# A tree configured with another compiler starts afresh.
grep -qs '^CMAKE_CXX_COMPILER:.*clang++' build-asan/CMakeCache.txt || rm -rf build-asan
cmake -S . -B build-asan -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug -DDOORRPT_SANITIZE=ON -DDOORRPT_BENCH=OFF >/dev/null
cmake --build build-asan -j"$jobs"
ctest --test-dir build-asan --output-on-failure -j"$jobs"

scripts/test-aarch64.sh
