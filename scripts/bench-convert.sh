#!/usr/bin/env bash
# Times `tessaly-cli convert` of a sales list with and without --split: generates the workbook
# (outside the repository) with the shared generator, runs both conversions in turn several
# times and prints the median wall and CPU times of each and the ratio split / plain.
#   scripts/bench-convert.sh [--out DIR] [--runs N] [--limit-index N] [FILE]
# FILE is a generator name (default sales_100k.xlsx); the limit 千万 (4) cuts that list into
# about 1500 invoices without a line that alone is over it.
set -euo pipefail
cd "$(dirname "$0")/.."
out="${TMPDIR:-/tmp}/tessaly-bench"
runs=7
limit=4
file=sales_100k.xlsx
while [ $# -gt 0 ]; do
  case "$1" in
    --out) out="$2"; shift 2 ;;
    --runs) runs="$2"; shift 2 ;;
    --limit-index) limit="$2"; shift 2 ;;
    *) file="$1"; shift ;;
  esac
done

scripts/setup.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release -j2 --target tessaly-cli >/dev/null
cli=build/release/bin/tessaly-cli

mkdir -p "$out"
[ -f "$out/$file" ] || /usr/bin/python3 ../shared/bench/make_workbooks.py --out "$out" "$file"

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
declare -A wall cpu
for _ in $(seq "$runs"); do
  for mode in plain split; do
    flags=()
    [ "$mode" = split ] && flags=(--split)
    read -r secs user sys < <(/usr/bin/time -f '%e %U %S' "$cli" convert "$out/$file" -o "$out/$mode.xml" \
      --limit-index "$limit" "${flags[@]}" 2>&1 >/dev/null | tail -1)
    wall[$mode]+="$secs "
    cpu[$mode]+="$(echo "$user + $sys" | bc -l) "
  done
done

printf '%-8s %12s %12s\n' mode "median s" "median CPU s"
for mode in plain split; do
  w=$(tr ' ' '\n' <<<"${wall[$mode]}" | grep . | median)
  c=$(tr ' ' '\n' <<<"${cpu[$mode]}" | grep . | median)
  printf '%-8s %12s %12s\n' "$mode" "$w" "$c"
  eval "w_$mode=$w c_$mode=$c"
done
printf 'split / plain: wall %.3f, CPU %.3f (invoices in the split file: %s)\n' \
  "$(echo "$w_split / $w_plain" | bc -l)" "$(echo "$c_split / $c_plain" | bc -l)" \
  "$(grep -c '<Fp>' "$out/split.xml")"
