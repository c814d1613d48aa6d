#!/usr/bin/env bash
# Uses the window as a clerk would, on a virtual screen with a window manager, and keeps a
# screenshot of every step: the window as it opens, the open dialog, the tax question, the
# error for a text file renamed to .xlsx, and the help button on a desktop that cannot open it.
#
#   tools/try-window.sh [WIDTHxHEIGHT] [SCALE] [OUT_DIR]     (default 1366x768 1.5 build/try-window)
#
# Needs the packages of `scripts/setup.sh --desktop` (openbox, xdotool, imagemagick).
set -euo pipefail
cd "$(dirname "$0")/.."
screen="${1:-1366x768}"
scale="${2:-1.5}"
out="${3:-build/try-window}"
scripts/setup.sh --desktop
build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j2 --target tessaly >/dev/null
mkdir -p "$out"
work="$(mktemp -d)"
printf '商品名称,数量,单价\n办公椅,2,56.5\n' >"$work/renamed.xlsx"

display=":$((90 + RANDOM % 100))"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
Xvfb "$display" -screen 0 "${screen}x24" -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
export DISPLAY="$display"
sleep 1
openbox >/dev/null 2>&1 &
pids+=($!)
sleep 1
# The program's settings file lies beside it; a copy keeps the build's one untouched.
cp "$build/bin/tessaly" "$work/"
cp "$build/bin/"*.html "$build/bin/"*.png "$work/" 2>/dev/null || true
# xdg-open may be missing here: the help button then has to say so.
QT_SCALE_FACTOR="$scale" HOME="$work" "$work/tessaly" >/dev/null 2>&1 &
pids+=($!)

window="$(xdotool search --sync --name 'Tessaly（金税盘版）' | head -n 1)"
sleep 1
shot() { import -window root "$out/$1.png"; echo "$out/$1.png"; }
# Clicks a point given in the window's logical pixels.
click() {
  local x y
  x="$(awk -v v="$1" -v s="$scale" 'BEGIN { printf "%d", v * s }')"
  y="$(awk -v v="$2" -v s="$scale" 'BEGIN { printf "%d", v * s }')"
  xdotool mousemove --window "$window" "$x" "$y" click 1
}

eval "$(xdotool getwindowgeometry --shell "$window")"
echo "window: ${WIDTH}x${HEIGHT} at ${X},${Y} on ${screen} at scale ${scale}"
shot 1-window

click 90 34            # 导入销货清单
sleep 1.5
shot 2-open-dialog
xdotool type --delay 20 "$work/renamed.xlsx"
xdotool key Return
sleep 1
shot 3-tax-question
xdotool key Return     # 是
sleep 1
shot 4-not-a-workbook
xdotool key Return

eval "$(xdotool getwindowgeometry --shell "$window")"
logical_width="$(awk -v v="$WIDTH" -v s="$scale" 'BEGIN { printf "%d", v / s }')"
click $((logical_width - 208 + 46)) 67   # 操作说明, right-aligned like 退出
sleep 4                # the desktop's opener gets a few seconds to answer
shot 5-help
xdotool key Return
sleep 1
shot 6-help-folder
xdotool key Return
