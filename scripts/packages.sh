# need_packages PKG...: installs the Debian packages that are missing (as root, with apt-get),
# or says what to install and stops.
#
# Several builds may install at once on one machine (CI jobs, the cross builds of scripts/test.sh):
# each waits for dpkg's lock instead of failing on it, and the package lists are refreshed by
# one of them at a time.
need_packages() {
  local missing=() p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -eq 0 ] && command -v apt-get >/dev/null; then
    echo "Installing ${missing[*]}"
    local apt=(env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600)
    # apt-get update gives up at once when another apt holds the lists' lock: the flock keeps
    # our own runs apart, the retries outlast anybody else's.
    local try
    for try in 1 2 3 4 5 6; do
      flock -w 600 /var/lib/apt/doorrpt-update.lock "${apt[@]}" update -qq && break
      [ "$try" -eq 6 ] && return 1
      sleep 10
    done
    "${apt[@]}" install -y -qq "${missing[@]}" </dev/null
  else
    echo "These Debian packages are needed: ${missing[*]}" >&2
    echo "Install them with: sudo apt-get install ${missing[*]}" >&2
    exit 1
  fi
}

# need_architecture ARCH: adds a foreign architecture to dpkg (as root) so that its multiarch
# libraries can be installed, or says how and stops.
need_architecture() {
  dpkg --print-foreign-architectures | grep -qx "$1" && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "The $1 packages need the $1 architecture: sudo dpkg --add-architecture $1" >&2
    exit 1
  fi
  # Its packages are then missing, so need_packages refreshes the lists.
  flock -w 600 /var/lib/apt/doorrpt-update.lock dpkg --add-architecture "$1"
}

# cross_target ARCH: sets triplet (the cross compiler's), qemu (the emulator, none for i386)
# and cross_packages (what the build for that Debian architecture needs).
cross_target() {
  case $1 in
    arm64) triplet=aarch64-linux-gnu qemu=qemu-aarch64 ;;
    armhf) triplet=arm-linux-gnueabihf qemu=qemu-arm ;;
    i386) triplet=i686-linux-gnu qemu= ;;
    *) echo "unknown architecture: $1 (arm64, armhf or i386)" >&2; return 2 ;;
  esac
  # libstdc++6 of the target in its multiarch place is what lets qemu 7.2 run without -L or
  # QEMU_LD_PREFIX (with either, every forked child spins at full CPU); on i386 it is the
  # run-time the native test programs load.
  cross_packages=("g++-$triplet" "libstdc++6:$1" "libgtest-dev:$1" "libgmock-dev:$1"
    "libvterm-dev:$1" "libpng-dev:$1")
  [ -z "$qemu" ] || cross_packages+=(qemu-user qemu-user-binfmt)
}
