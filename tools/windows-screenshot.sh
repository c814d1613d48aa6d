#!/usr/bin/env bash
# Takes the picture of the native window under Wine for the documentation: the example sales list
# imported, in a virtual X display with openbox drawing the title bar.
#   tools/windows-screenshot.sh [OUT.png]   (default docs/windows-main-window.png)
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-docs/windows-main-window.png}
scripts/setup.sh --windows --desktop
build=build/windows
cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j2 --target tessaly-screenshot
shot=$(mktemp --suffix=.png)
# The workbook lies where a clerk keeps it, so the picture shows no path of this machine.
scripts/wine-session.sh bash -c "
  desktop=\"\$WINEPREFIX/drive_c/users/Public/Desktop\"
  mkdir -p \"\$desktop\" && cp examples/销货清单示例.xlsx \"\$desktop/\"
  wine '$build/bin/tessaly-screenshot.exe' 'C:\\users\\Public\\Desktop\\销货清单示例.xlsx' 12 &
  sleep 9
  import -window root '$shot'
  wait"
# The screen around the window is black: trimming leaves the window with its frame.
convert "$shot" -trim +repage "$out"
rm -f "$shot"
echo "$out"
