#!/usr/bin/env bash
# Builds doorrpt and doscmd five times and runs the whole test suite in each: plainly with g++;
# with AddressSanitizer and UndefinedBehaviorSanitizer halting on the first report with clang;
# and cross-built as Release builds for aarch64 and armhf (run under qemu) and for i386 (run
# natively). The plain build goes first; the other four then build and run side by side, each
# into its own log, shown whole once it is done.
# Installs the Debian packages the build and the tests need when they are missing.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/packages.sh
cross=(arm64 armhf i386)
all_cross_packages=()
for arch in "${cross[@]}"; do
  need_architecture "$arch"
  cross_target "$arch"
  all_cross_packages+=("${cross_packages[@]}")
done
# strace stops a run at each step of its publishing (tests/e2e); the last four serve the install,
# Debian package and manual page tests (packaging/tests).
need_packages cmake g++ clang libclang-rt-dev make pkg-config libgtest-dev libgmock-dev \
  libbenchmark-dev libvterm-dev libpng-dev chromium fonts-dejavu-core fonts-noto-mono strace \
  dpkg-dev lintian groff-base mandoc "${all_cross_packages[@]}"

jobs=$(nproc 2>/dev/null || echo 2)
export ASAN_OPTIONS="halt_on_error=1:abort_on_error=1:detect_leaks=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"

echo "== plain build (build/)"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDOORRPT_SANITIZE=OFF >/dev/null
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs"

sanitizer_build() {
  echo "== sanitizer build, clang (build-asan/)"
  # A tree configured with another compiler starts afresh.
  grep -qs '^CMAKE_CXX_COMPILER:.*clang++' build-asan/CMakeCache.txt || rm -rf build-asan
  cmake -S . -B build-asan -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug \
    -DDOORRPT_SANITIZE=ON -DDOORRPT_BENCH=OFF >/dev/null
  cmake --build build-asan -j"$jobs"
  ctest --test-dir build-asan --output-on-failure -j"$jobs"
}

# Much of each suite waits (pauses, child processes, qemu), so the four share the processors
# well. Each runs in its own process group, ended with the script.
logs=$(mktemp -d)
pids=()
trap 'for p in "${pids[@]}"; do kill -- "-$p" 2>/dev/null || true; done; rm -rf "$logs"' EXIT
set -m
(sanitizer_build) >"$logs/asan" 2>&1 &
pids+=($!)
for arch in "${cross[@]}"; do
  scripts/test-cross.sh "$arch" >"$logs/$arch" 2>&1 &
  pids+=($!)
done
set +m
failed=()
for i in "${!pids[@]}"; do
  name=$([ "$i" -eq 0 ] && echo asan || echo "${cross[i - 1]}")
  status=0
  wait "${pids[i]}" || status=$?
  cat "$logs/$name"
  [ "$status" -eq 0 ] || failed+=("$name")
done
pids=()
if [ ${#failed[@]} -ne 0 ]; then
  echo "== FAILED: ${failed[*]}" >&2
  exit 1
fi
echo "== all five builds passed"
