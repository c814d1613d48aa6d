#!/usr/bin/env bash
# Builds the Windows package on Linux: cross-compiles tessaly.exe (the window) and tessaly-cli.exe
# with MinGW-w64, linked statically, and puts them with both templates and the help into one
# folder that a clerk can zip and copy: build/windows/Tessaly.
#   scripts/build-windows.sh          the package
#   scripts/build-windows.sh --test   the package, then the whole test suite under Wine
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh --windows

build=build/windows
package="$build/Tessaly"
cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_INSTALL_BINDIR=. >/dev/null
if [ "${1:-}" = "--test" ]; then
  cmake --build "$build" -j2
else
  cmake --build "$build" -j2 --target tessaly tessaly-cli tessaly_files_beside_executables
fi
rm -rf "$package"
cmake --install "$build" --prefix "$package" --strip >/dev/null

# Both programs may import nothing but libraries every Windows has (ws2_32: Windows Sockets, which
# the statically linked libgcrypt's error library refers to).
system_dlls='^(kernel32|user32|gdi32|comctl32|comdlg32|shell32|advapi32|ole32|oleaut32|version|msvcrt|shlwapi|uxtheme|ws2_32)\.dll$'
for exe in tessaly.exe tessaly-cli.exe; do
  imports=$(x86_64-w64-mingw32-objdump -p "$package/$exe" | sed -n 's/^\s*DLL Name: //p')
  foreign=$(echo "$imports" | grep -viE "$system_dlls" || true)
  if [ -n "$foreign" ]; then
    echo "build-windows.sh: $exe imports libraries that are not part of Windows: $foreign" >&2
    exit 1
  fi
  echo "$exe imports: $(echo $imports | tr '\n' ' ')"
done
echo "Windows package: $package"
ls "$package"

if [ "${1:-}" = "--test" ]; then
  # A test program can lose its Wine server when the session's server ends just as the program
  # starts ("wine client error: recvmsg"); such a test gets one more run. A test that fails
  # twice fails.
  scripts/wine-session.sh ctest --test-dir "$build" --output-on-failure --no-tests=error -j2 --repeat until-pass:2
fi
