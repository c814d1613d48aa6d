#!/usr/bin/env bash
# The speed aims as ratios taken side by side in one run: generates the workbooks (outside the
# repository) with the shared generator, runs each pair of programs alternately several times
# and prints the medians (wall and CPU seconds, peak memory) and the ratio of each pair:
#   xlsx        tessaly-cli dump --stats sales_1m.xlsx    / bench_inflate of the same file
#   xls         bench_freexl sales_4x65k.xls              / tessaly-cli dump --stats of it
#   conversion  tessaly-cli convert sales_100k.xlsx       / tessaly-cli dump --stats of it
#   window      the import of sales_100k.xlsx in the Qt window (offscreen) / without a window
# and, with --instructions, the instruction counts (callgrind) of reading sales_4x65k.xls.
#   scripts/bench-ratios.sh [--out DIR] [--runs N] [--instructions]
set -euo pipefail
cd "$(dirname "$0")/.."
out="${TMPDIR:-/tmp}/tessaly-bench"
runs=7
instructions=""
while [ $# -gt 0 ]; do
  case "$1" in
    --out) out="$2"; shift 2 ;;
    --runs) runs="$2"; shift 2 ;;
    --instructions) instructions=1; shift ;;
    *) echo "bench-ratios.sh: unknown option $1" >&2; exit 64 ;;
  esac
done

scripts/setup.sh --bench
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release -j2 --target tessaly-cli bench_inflate bench_freexl bench_window_import >/dev/null
cli=build/release/bin/tessaly-cli
bench=build/release/bench

mkdir -p "$out"
todo=()
for f in sales_1m.xlsx sales_100k.xlsx sales_4x65k.xls; do [ -f "$out/$f" ] || todo+=("$f"); done
[ ${#todo[@]} -eq 0 ] || /usr/bin/python3 ../shared/bench/make_workbooks.py --out "$out" "${todo[@]}"

declare -A wall cpu peak
# Runs one program once and keeps its wall time, CPU time and peak memory under `name`.
measure() {
  local name="$1"; shift
  local start end user sys kib
  # Wall time to the microsecond (time(1) gives hundredths, too coarse for a 0.1 s read).
  start=$EPOCHREALTIME
  read -r user sys kib < <(/usr/bin/time -f '%U %S %M' "$@" 2>&1 >/dev/null | tail -1)
  end=$EPOCHREALTIME
  wall[$name]+="$(echo "$end - $start" | bc -l) "
  cpu[$name]+="$(echo "$user + $sys" | bc -l) "
  [ "${peak[$name]:-0}" -ge "$kib" ] || peak[$name]=$kib
}
median() { tr ' ' '\n' | grep . | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

for _ in $(seq "$runs"); do
  measure dump_1m "$cli" dump "$out/sales_1m.xlsx" --stats
  measure inflate_1m "$bench/bench_inflate" "$out/sales_1m.xlsx"
  measure dump_4x65k "$cli" dump "$out/sales_4x65k.xls" --stats
  measure freexl_4x65k "$bench/bench_freexl" "$out/sales_4x65k.xls"
  measure dump_100k "$cli" dump "$out/sales_100k.xlsx" --stats
  measure convert_100k "$cli" convert "$out/sales_100k.xlsx" -o "$out/sales_100k.xml"
done

printf '%-14s %10s %10s %10s\n' program "median s" "CPU s" "peak MiB"
for name in dump_1m inflate_1m dump_4x65k freexl_4x65k dump_100k convert_100k; do
  w=$(median <<<"${wall[$name]}")
  c=$(median <<<"${cpu[$name]}")
  printf '%-14s %10.3f %10.3f %10.1f\n' "$name" "$w" "$c" "$(echo "${peak[$name]}/1024" | bc -l)"
  eval "w_$name=$w"
done
ratio() { echo "$1 / $2" | bc -l; }
printf 'xlsx:       dump / inflate     %.2f  (aim <= 1.6; peak aim <= 70 MiB)\n' "$(ratio "$w_dump_1m" "$w_inflate_1m")"
printf 'xls:        FreeXL / dump      %.2f  (aim >= 2)\n' "$(ratio "$w_freexl_4x65k" "$w_dump_4x65k")"
printf 'conversion: convert / dump     %.2f  (aim <= 3; peak aim <= 100 MiB)\n' "$(ratio "$w_convert_100k" "$w_dump_100k")"
printf 'window:     '
QT_QPA_PLATFORM=offscreen "$bench/bench_window_import" "$out/sales_100k.xlsx" "$runs" 2>/dev/null
echo '            (aim: ratio <= 1.3)'

if [ -n "$instructions" ]; then
  count() { valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 >/dev/null | sed -n 's/.*Collected : //p'; }
  ours=$(count "$cli" dump "$out/sales_4x65k.xls" --stats)
  theirs=$(count "$bench/bench_freexl" "$out/sales_4x65k.xls")
  printf 'xls instructions: Tessaly %.2f G, FreeXL %.2f G  (aim <= 0.7 G)\n' \
    "$(echo "$ours/1000000000" | bc -l)" "$(echo "$theirs/1000000000" | bc -l)"
fi
