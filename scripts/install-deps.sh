#!/usr/bin/env bash
# Installs the Debian packages that are missing, so a machine that has them
# all is left alone.  What is wanted is named by group:
#   install-deps.sh game    what building tavro and tavroset needs
#   install-deps.sh tests   that and the test and benchmark libraries, clang
#                           with its libFuzzer runtime for the fuzz targets, and
#                           clang-format 14 for scripts/format.sh
#   install-deps.sh bench   optional: the tools bench/bench.py runs (strace, valgrind, perf)
#   install-deps.sh package what making and checking the Debian package needs
#   install-deps.sh arm64   the aarch64 cross toolchain, the arm64 libraries
#                           beside the machine's own (multiarch: arm64 is added
#                           to dpkg's architectures) and qemu-user to run them
# (no argument: game and tests).  A package manager busy elsewhere (an update running
# in the background, say) is waited for, up to TAVRO_APT_WAIT seconds
# (default 600), rather than failing at once.
set -euo pipefail
game=(g++ cmake ninja-build pkg-config libncurses-dev)
# libclang-rt-dev holds the fuzzer's runtime, which clang's packages only
# recommend; strace kills the month's rollover at each of its system calls
# in the end-to-end tests.
# libtelnet is the end-to-end tests' caller: a telnet end that is not the
# door's own codec.
tests=(libgtest-dev libgmock-dev libbenchmark-dev libvterm-dev libtelnet-dev python3 clang libclang-rt-dev strace clang-format-14)
bench=(strace valgrind linux-perf python3)
package=(dpkg-dev lintian)
# The arm64 loader, C and C++ libraries are the ones the emulator runs the
# programs with; the cross toolchain's own copies only link them.
arm64=(cmake ninja-build pkg-config python3 g++-aarch64-linux-gnu qemu-user-static
  libc6:arm64 libstdc++6:arm64 libncurses-dev:arm64 libtelnet-dev:arm64
  libgtest-dev:arm64 libgmock-dev:arm64 libvterm-dev:arm64)
# wine64 runs the x64 programs; googletest is GoogleTest's source, built
# with the cross toolchain for the Windows tests.
windows=(cmake ninja-build python3 g++-mingw-w64-x86-64-posix wine wine64 googletest)
groups=("$@")
[ ${#groups[@]} -gt 0 ] || groups=(game tests)
packages=()
for g in "${groups[@]}"; do
  case "$g" in
    game) packages+=("${game[@]}") ;;
    tests) packages+=("${game[@]}" "${tests[@]}") ;;
    bench) packages+=("${bench[@]}") ;;
    package) packages+=("${package[@]}") ;;
    arm64) packages+=("${arm64[@]}") ;;
    windows) packages+=("${windows[@]}") ;;
    *) echo "install-deps.sh: unknown group '$g' (game, tests, bench, package, arm64 or windows)" >&2; exit 2 ;;
  esac
done
missing=()
for p in "${packages[@]}"; do
  [[ " ${missing[*]} " == *" $p "* ]] && continue
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -gt 0 ] || exit 0

echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
wait_s=${TAVRO_APT_WAIT:-600}
deadline=$((SECONDS + wait_s))

# Runs apt-get; while another package manager holds its lock, tries again
# every 5 s until the deadline, saying so once.
apt_waiting() {
  local err said=""
  err=$(mktemp)
  while :; do
    # dpkg's own lock is waited for by apt itself (it says so as it waits);
    # the package lists' lock (apt-get update) is not, hence the loop.  Its
    # refusals are kept out of sight while waiting.
    local rc
    set +e
    $sudo env DEBIAN_FRONTEND=noninteractive \
      apt-get -o "DPkg::Lock::Timeout=$((deadline > SECONDS ? deadline - SECONDS : 0))" "$@" 2>&1 1>&3 |
      tee "$err" | grep -vE '^E: (Could not get lock|Unable to lock|Unable to acquire)' >&2
    rc=${PIPESTATUS[0]}
    set -e
    if [ "$rc" -eq 0 ]; then
      rm -f "$err"
      return 0
    fi
    if ! grep -qE 'Could not get lock|Unable to lock|Unable to acquire' "$err"; then
      rm -f "$err"
      return 1
    fi
    if [ "$SECONDS" -ge "$deadline" ]; then
      grep -E '^E:' "$err" >&2 || true
      echo "The package manager was still busy after $wait_s s (TAVRO_APT_WAIT sets the wait)." >&2
      rm -f "$err"
      return 1
    fi
    if [ -z "$said" ]; then
      echo "Another package manager is running ($(grep -m1 -oE 'held by process [0-9]+( \([^)]*\))?' "$err" ||
        echo 'its lock is taken')): waiting for it, up to $wait_s s." >&2
      said=1
    fi
    sleep 5
  done
}

exec 3>&1
# A package of another architecture needs that architecture known to dpkg
# before the package lists are read.
for p in "${missing[@]}"; do
  [[ "$p" == *:* ]] || continue
  arch=${p##*:}
  dpkg --print-foreign-architectures | grep -qx "$arch" || $sudo dpkg --add-architecture "$arch"
done
apt_waiting update -qq
apt_waiting install -y -qq "${missing[@]}"
