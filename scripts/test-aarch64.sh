#!/usr/bin/env bash
# Cross-builds doorrpt, doscmd and the test suite for 64-bit ARM as a Release build (-O3) and runs
# the suite under qemu-aarch64. Installs the cross compiler, qemu-user and the arm64 multiarch
# libraries when they are missing (adding the arm64 architecture to dpkg first).
#
# Tests that start the suite's own programs (doscmd, the e2e tests) need the kernel to run
# aarch64 binaries through qemu: the binfmt_misc entry qemu-aarch64, registered here when it is
# missing and the machine allows it. Without it those tests are skipped, said so, and the other
# test programs run under qemu-aarch64 directly.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/packages.sh

if ! dpkg --print-foreign-architectures | grep -qx arm64; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "The arm64 packages need the arm64 architecture: sudo dpkg --add-architecture arm64" >&2
    exit 1
  fi
  dpkg --add-architecture arm64  # the arm64 packages below are then missing: need_packages updates
fi
# libstdc++6:arm64 in its multiarch place is what lets qemu 7.2 run without -L or
# QEMU_LD_PREFIX (with either, every forked child spins at full CPU).
need_packages g++-aarch64-linux-gnu qemu-user qemu-user-binfmt libstdc++6:arm64 \
  libgtest-dev:arm64 libgmock-dev:arm64 libvterm-dev:arm64 libpng-dev:arm64

jobs=$(nproc 2>/dev/null || echo 2)

# Registers Debian's qemu-aarch64 entry with binfmt_misc unless it is there; false when it is
# switched off or the machine does not allow it (not root, no binfmt_misc, missing rights).
qemu_binfmt() {
  local dir=/proc/sys/fs/binfmt_misc
  usable() { grep -qsx enabled "$dir/status" && grep -qsx enabled "$dir/qemu-aarch64"; }
  usable && return 0
  [ "$(id -u)" -eq 0 ] || return 1
  [ -e "$dir/register" ] || mount -t binfmt_misc binfmt_misc "$dir" 2>/dev/null || return 1
  [ -e "$dir/qemu-aarch64" ] ||
    cat /usr/lib/binfmt.d/qemu-aarch64.conf >"$dir/register" 2>/dev/null || return 1
  usable
}

echo "== aarch64 cross build, Release (build-aarch64/)"
cmake -S . -B build-aarch64 -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake \
  -DCMAKE_BUILD_TYPE=Release -DDOORRPT_SANITIZE=OFF -DDOORRPT_BENCH=OFF >/dev/null
cmake --build build-aarch64 -j"$jobs"
# Tests that meet limits of qemu-user, not of the programs; they run on x86-64.
qemu_limits=(
  # qemu's own 128 MB translation buffer does not fit under the test's address-space limit
  'DoscmdType\.AFileLargerThanTheAddressSpaceLimitIsShown'
  # qemu cannot deliver the highest real-time signals
  'DoorrptOnATerminal\.EverySignalThatEndsTheRunGivesTheTerminalBackAndEndsByThatSignal'
  # qemu runs posix_spawn's vfork as a fork, so an exec that fails is not reported to the parent
  'DoorrptWithoutATerminal\.AFailureIsTheExitStatusAndOneLineOnStandardError'
)
left_out="^($(IFS='|'; echo "${qemu_limits[*]}"))\$"
if qemu_binfmt; then
  echo "== SKIPPED under qemu-aarch64 for limits of qemu-user: ${qemu_limits[*]//\\/}"
  ctest --test-dir build-aarch64 --output-on-failure --no-tests=error -j"$jobs" -E "$left_out"
else
  echo "== SKIPPED under qemu-aarch64: the doscmd and e2e tests, which start aarch64 programs;"
  echo "   binfmt_misc has no usable qemu-aarch64 entry and none can be registered on this machine"
  for suite in platform runtime report; do
    qemu-aarch64 "build-aarch64/tests/${suite}_tests" --gtest_brief=1
  done
fi
