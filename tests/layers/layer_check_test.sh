#!/usr/bin/env bash
# The layer check (cmake/layer_check.sh) against code that breaks the layers: it fails and names
# each system call, each header from outside the floors a floor may see, and each call up to a
# floor above; and lets through what the floor may use.
# Usage: layer_check_test.sh SOURCE_DIR NM CALLS_OBJECT HOST_ARCHIVE PC_ARCHIVE
set -u
source_dir=$1 nm=$2 object=$3 host=$4 pc=$5
fixtures=$source_dir/tests/layers
status=0

# check NAME EXPECTED-PATTERNS UNEXPECTED-PATTERNS -- LAYER_CHECK_ARGUMENTS...
check() {
  local name=$1 expected=$2 unexpected=$3 failed=0 out p
  shift 4
  if out=$(bash "$source_dir/cmake/layer_check.sh" --nm "$nm" "$@" 2>&1); then
    echo "FAIL $name: the check passed"
    failed=1
  fi
  for p in $expected; do
    grep -qE -- "$p" <<<"$out" || { echo "FAIL $name: nothing names $p"; failed=1; }
  done
  for p in $unexpected; do
    ! grep -qE -- "$p" <<<"$out" || { echo "FAIL $name: $p is named"; failed=1; }
  done
  if [ $failed -ne 0 ]; then
    printf '%s\n' "$out"
    status=1
  fi
}

# As a floor above the host layer: every system call, and the POSIX header, fail it; the pure
# functions and the host layer's own do not.
call=":.[_a-z0-9]*%s[_a-z0-9]*:.only.src/host"
check "the report calling the system" \
  "$(for c in rename remove stat getc stdin localtime; do printf "$call " $c; done) <sys/stat.h>" \
  "$(printf "$call " memcpy strlen) wallClockSeconds" -- \
  --floor src/report --may-include report runtime host pc \
  --sources "$fixtures/calls_the_system.cc" --objects "$object" --under "$host" "$pc"

# As the PC's rules: the host layer is above, by header and by call.
check "the PC's rules using the host layer" \
  "host/syscalls.h\"?.is.above host/tick_clock.h\"?.is.above host::wallClockSeconds" "" -- \
  --floor src/pc --may-include pc \
  --sources "$fixtures/pc_includes_host.cc" "$fixtures/calls_the_system.cc" \
  --objects "$object" --under "$pc"
exit $status
