#!/usr/bin/env bash
# Installs the Debian packages that are missing, and nothing when all are there.
# Usage: scripts/install-deps.sh run|test|bench|windows
set -Eeuo pipefail
trap 'echo "$0: line $LINENO: \"$BASH_COMMAND\" failed with exit code $?" >&2' ERR

run_packages=(g++ make cmake pkg-config qtbase5-dev libqt5x11extras5-dev libxcb1-dev fonts-liberation)
# The Windows saver is built by scripts/build-windows.sh from Debian's Qt source with MinGW-w64
# (dpkg-dev for apt-get source) and run under Wine.
windows_packages=(g++ make cmake perl dpkg-dev xz-utils util-linux
                  g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 wine64 wine)

# The fresh-machine check (tests/setup/) makes a Debian root with debootstrap, checked against
# Debian's archive keyring.
test_packages=(xvfb xauth xdotool x11-utils imagemagick libx11-dev libxfixes-dev valgrind
               libbenchmark-dev debootstrap debian-archive-keyring "${windows_packages[@]}")

# The benchmarks and their scripts (bench/): Google Benchmark, and the tools of the valgrind run.
bench_packages=(libbenchmark-dev libx11-dev libxfixes-dev xvfb xauth xdotool x11-utils valgrind procps)

case "${1:-}" in
run) wanted=("${run_packages[@]}") ;;
test) wanted=("${run_packages[@]}" "${test_packages[@]}") ;;
bench) wanted=("${run_packages[@]}" "${bench_packages[@]}") ;;
windows) wanted=("${windows_packages[@]}") ;;
*) echo "usage: $0 run|test|bench|windows" >&2; exit 2 ;;
esac

missing=()
for package in "${wanted[@]}"; do
    status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
    [[ "$status" == "install ok installed" ]] || missing+=("$package")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

sudo=()
[[ $(id -u) -eq 0 ]] || sudo=(sudo)
echo "Installing: ${missing[*]}"
"${sudo[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
