#!/usr/bin/env bash
# Usage: scripts/test-cross.sh arm64|armhf|i386
#
# Cross-builds doorrpt, doscmd and the test suite for another Debian architecture as a Release
# build (-O3) and runs the suite there: arm64 (64-bit ARM) under qemu-aarch64, armhf (32-bit
# ARM) under qemu-arm, i386 natively (an x86-64 kernel runs 32-bit x86 programs). Installs the
# cross compiler, qemu-user and the target's multiarch libraries when they are missing (adding
# the architecture to dpkg first).
#
# Under qemu, tests that start the suite's own programs (doscmd, the e2e tests) need the kernel
# to run the target's binaries through qemu: its binfmt_misc entry, registered here when it is
# missing and the machine allows it. Without it those tests are skipped, said so, and the other
# test programs run under qemu directly.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/packages.sh

arch=${1:?usage: scripts/test-cross.sh arm64|armhf|i386}
cross_target "$arch" || exit 2
build=build-$arch
need_architecture "$arch"
need_packages "${cross_packages[@]}"

jobs=$(nproc 2>/dev/null || echo 2)

# Registers Debian's entry for $qemu with binfmt_misc unless it is there; false when it is
# switched off or the machine does not allow it (not root, no binfmt_misc, missing rights).
qemu_binfmt() {
  local dir=/proc/sys/fs/binfmt_misc
  usable() { grep -qsx enabled "$dir/status" && grep -qsx enabled "$dir/$qemu"; }
  usable && return 0
  [ "$(id -u)" -eq 0 ] || return 1
  [ -e "$dir/register" ] || mount -t binfmt_misc binfmt_misc "$dir" 2>/dev/null || return 1
  [ -e "$dir/$qemu" ] ||
    cat "/usr/lib/binfmt.d/$qemu.conf" >"$dir/register" 2>/dev/null || return 1
  usable
}

echo "== $arch cross build, Release ($build/)"
cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE="cmake/$triplet.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DDOORRPT_SANITIZE=OFF -DDOORRPT_BENCH=OFF >/dev/null
cmake --build "$build" -j"$jobs"
if [ -z "$qemu" ]; then
  ctest --test-dir "$build" --output-on-failure --no-tests=error -j"$jobs"
  exit 0
fi

# Tests that meet limits of qemu-user, not of the programs; they run on x86-64 and i386.
qemu_limits=(
  # qemu's own 128 MB translation buffer does not fit under the test's address-space limit
  'DoscmdType\.AFileLargerThanTheAddressSpaceLimitIsShown'
  # qemu cannot deliver the highest real-time signals
  'DoorrptOnATerminal\.EverySignalThatEndsTheRunGivesTheTerminalBackAndEndsByThatSignal'
  # qemu runs posix_spawn's vfork as a fork, so an exec that fails is not reported to the parent
  'DoorrptWithoutATerminal\.AFailureIsTheExitStatusAndOneLineOnStandardError'
  'DoorrptOnATerminal\.AnInterpreterThatCannotBeLoadedIsToldWithTheFixBelow'
  'ProcessRunner\.AProgramThatCannotBeLoadedGivesItsErrno'
  # the machine's strace would trace qemu's system calls, not those of the program qemu runs
  'DoorrptDays\.ARunKilledAtAnyStepOfPublishingLeavesTheBulletinsAndHistoryAllOldOrAllNew'
)
left_out="^($(IFS='|'; echo "${qemu_limits[*]}"))\$"
if qemu_binfmt; then
  echo "== SKIPPED under $qemu for limits of qemu-user: ${qemu_limits[*]//\\/}"
  ctest --test-dir "$build" --output-on-failure --no-tests=error -j"$jobs" -E "$left_out"
else
  echo "== SKIPPED under $qemu: the e2e tests, which start $arch programs; binfmt_misc has"
  echo "   no usable $qemu entry and none can be registered on this machine"
  for suite in pc host runtime report doscmd; do
    "$qemu" "$build/tests/${suite}_tests" --gtest_brief=1 \
      --gtest_filter="-$(IFS=':'; echo "${qemu_limits[*]//\\/}")"
  done
fi
