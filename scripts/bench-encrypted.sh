#!/usr/bin/env bash
# The cost of reading an encrypted workbook: an Agile-encrypted copy (AES-256, SHA-512, spin
# count 100000) of sales_100k.xlsx is read with its password and compared with the plain read and
# with the key derivation alone (a wrong password: the key is derived, the verifier refuses it).
# The goal: encrypted read <= key derivation + 1.2 x plain read.
#   scripts/bench-encrypted.sh [--out DIR] [--runs N]
set -euo pipefail
cd "$(dirname "$0")/.."
out="${TMPDIR:-/tmp}/tessaly-bench"
runs=5
while [ $# -gt 0 ]; do
  case "$1" in
    --out) out="$2"; shift 2 ;;
    --runs) runs="$2"; shift 2 ;;
    *) echo "usage: $0 [--out DIR] [--runs N]" >&2; exit 64 ;;
  esac
done

scripts/setup.sh --fixtures
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release -j2 --target tessaly-cli >/dev/null
cli=build/release/bin/tessaly-cli

mkdir -p "$out"
plain="$out/sales_100k.xlsx"
encrypted="$out/sales_100k-agile.xlsx"
[ -f "$plain" ] || /usr/bin/python3 ../shared/bench/make_workbooks.py --out "$out" sales_100k.xlsx
[ -f "$encrypted" ] || /usr/bin/python3 tests/fixtures/make_encrypted.py --agile "$plain" "$encrypted" bench-password

# The median wall time and the median processor time (user + system, every thread) of a
# command over the runs: "wall cpu".
median() {
  local walls=() cpus=()
  for _ in $(seq "$runs"); do
    read -r wall user sys < <(/usr/bin/time -f '%e %U %S' "$@" 2>&1 >/dev/null | tail -1)
    walls+=("$wall")
    cpus+=("$(echo "$user + $sys" | bc -l)")
  done
  local pick='{a[NR]=$1} END {print a[int((NR+1)/2)]}'
  echo "$(printf '%s\n' "${walls[@]}" | sort -n | awk "$pick") $(printf '%s\n' "${cpus[@]}" | sort -n | awk "$pick")"
}

read -r plainWall plainCpu < <(median "$cli" dump "$plain" --stats)
read -r encWall encCpu < <(median "$cli" dump "$encrypted" --stats --password bench-password)
read -r deriveWall deriveCpu < <(median "$cli" dump "$encrypted" --stats --password wrong-password)
verdict() { [ "$(echo "$1 <= $2" | bc -l)" = 1 ] && echo met || echo MISSED; }
printf '%-16s %8s %8s\n' "" "wall s" "cpu s"
printf '%-16s %8.2f %8.2f\n' "plain read" "$plainWall" "$plainCpu"
printf '%-16s %8.2f %8.2f   (a wrong password)\n' "key derivation" "$deriveWall" "$deriveCpu"
printf '%-16s %8.2f %8.2f\n' "encrypted read" "$encWall" "$encCpu"
wallBound=$(echo "$deriveWall + 1.2 * $plainWall" | bc -l)
cpuBound=$(echo "$deriveCpu + 1.2 * $plainCpu" | bc -l)
printf 'goal: encrypted <= derivation + 1.2 x plain: wall %.2f s %s, cpu %.2f s %s\n' \
  "$wallBound" "$(verdict "$encWall" "$wallBound")" "$cpuBound" "$(verdict "$encCpu" "$cpuBound")"
