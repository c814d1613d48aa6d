#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the tools need; does nothing when they
# are all there already. Safe to run again.
# Usage: scripts/setup.sh [--fuzz] [--windows] [--screenshot]
#   --fuzz        clang and its fuzzer runtime
#   --windows     the MinGW-w64 cross compiler, zlib for it and Wine: the Windows package and
#                 its tests (scripts/build-windows.sh)
#   --screenshot  a window manager and X tools for pictures of the Windows window under Wine
set -euo pipefail

packages=(
  g++ cmake ninja-build pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev googletest
  zlib1g-dev
  qt6-base-dev fonts-wqy-microhei xvfb xauth
  python3-openpyxl python3-xlwt time bc
)
for option in "$@"; do
  case "$option" in
    --fuzz) packages+=(clang libclang-rt-14-dev) ;;
    --windows) packages+=(g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 libz-mingw-w64-dev wine wine64) ;;
    --screenshot) packages+=(openbox x11-apps imagemagick) ;;
    *) echo "setup.sh: unknown option $option" >&2; exit 64 ;;
  esac
done

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
apt_get() { $sudo apt-get -o DPkg::Lock::Timeout=300 -y -q "$@"; }
if ! apt_get install --no-install-recommends "${missing[@]}"; then
  apt_get update
  apt_get install --no-install-recommends "${missing[@]}"
fi
