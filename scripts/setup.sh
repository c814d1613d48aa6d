#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the tools need; does nothing when they
# are all there already. Safe to run again.
# Usage: scripts/setup.sh [--fuzz] [--bench] [--desktop] [--windows] [--fixtures]
#   --fuzz      clang and its fuzzing runtime
#   --bench     FreeXL (the .xls reader the benchmarks compare with) and valgrind (instruction counts)
#   --fixtures  msoffcrypto-tool, which tests/fixtures/make_encrypted.py uses to make and
#               cross-check the encrypted test workbooks
#   --desktop   a window manager, input and screenshot tools for tools/try-window.sh and
#               tools/windows-screenshot.sh
#   --windows   the MinGW-w64 cross compiler, zlib and libgcrypt for it, GoogleTest's sources and Wine: the
#               Windows package and its tests (scripts/build-windows.sh)
set -euo pipefail

windows=""
packages=(
  g++ cmake ninja-build pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  zlib1g-dev libgcrypt20-dev
  qt6-base-dev qt6-translations-l10n fonts-wqy-microhei xvfb xauth
  python3-openpyxl python3-xlwt time bc
)
for option in "$@"; do
  case "$option" in
    --fuzz) packages+=(clang libclang-rt-14-dev) ;;
    --bench) packages+=(libfreexl-dev valgrind) ;;
    --desktop) packages+=(openbox xdotool x11-utils imagemagick) ;;
    --fixtures) packages+=(python3-msoffcrypto-tool) ;;
    --windows) packages+=(g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 libz-mingw-w64-dev libgcrypt-mingw-w64-dev googletest wine wine64
                          locales); windows=1 ;;
    *) echo "setup.sh: unknown option $option" >&2; exit 64 ;;
  esac
done

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt_get() { $sudo apt-get -o DPkg::Lock::Timeout=300 -y -q "$@"; }
  if ! apt_get install --no-install-recommends "${missing[@]}"; then
    apt_get update
    apt_get install --no-install-recommends "${missing[@]}"
  fi
fi

# Wine takes a Chinese Windows' code page (936) from the Chinese locale, and needs it to be a
# real UTF-8 locale to give files Chinese names.
if [ -n "${windows:-}" ] && ! locale -a 2>/dev/null | grep -qix 'zh_CN.utf8'; then
  echo "Generating the locale zh_CN.UTF-8"
  $sudo localedef -i zh_CN -c -f UTF-8 zh_CN.UTF-8
fi
