#!/usr/bin/env bash
# Runs a command in a fresh Wine session set up like a clerk's Chinese Windows PC: a new Wine
# prefix in a temporary folder (removed afterwards), the Chinese system locale (ANSI code page
# 936), Wine's font replacements that show Chinese text with WenQuanYi Micro Hei, and a virtual X
# display (Xvfb) with the openbox window manager when it is installed.
#   scripts/wine-session.sh COMMAND [ARGS...]
# The command sees WINEPREFIX, WINEDEBUG=-all, LC_ALL=zh_CN.UTF-8 and DISPLAY.
set -euo pipefail

if [ -z "${TESSALY_WINE_SESSION_INNER:-}" ]; then
  # Xvfb first: xvfb-run picks a free display and ends the server with the command.
  export TESSALY_WINE_SESSION_INNER=1
  exec xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" "$0" "$@"
fi

session=$(mktemp -d "${TMPDIR:-/tmp}/tessaly-wine.XXXXXX")
export WINEPREFIX="$session/prefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="   # no Mono or Gecko installer prompts
export LC_ALL=zh_CN.UTF-8
cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  [ -n "${wm_pid:-}" ] && kill "$wm_pid" 2>/dev/null || true
  rm -rf "$session"
}
trap cleanup EXIT

if command -v openbox >/dev/null; then
  openbox >/dev/null 2>&1 &
  wm_pid=$!
fi

wineboot -i >/dev/null 2>&1
# Font replacements go in through a .reg file in UTF-16: the command line's "reg add" would
# garble the Chinese value names.
{
  printf 'Windows Registry Editor Version 5.00\r\n\r\n'
  printf '[HKEY_CURRENT_USER\\Software\\Wine\\Fonts\\Replacements]\r\n'
  for font in "MS Shell Dlg" "MS Shell Dlg 2" "Tahoma" "SimSun" "宋体" "NSimSun" "新宋体" "Microsoft YaHei" "微软雅黑"; do
    printf '"%s"="WenQuanYi Micro Hei"\r\n' "$font"
  done
} | iconv -f UTF-8 -t UTF-16 > "$session/fonts.reg"
wine regedit /S "$(winepath -w "$session/fonts.reg")" >/dev/null 2>&1
wineserver -w

"$@"
