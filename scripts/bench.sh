#!/usr/bin/env bash
# Benchmarks, run on request (not part of the tests): medians over several runs, in seconds
# and as ratios.
#   scripts/bench.sh [runs] [megabytes]     defaults: 5 runs, 40 MB of expanded product files
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
export BUILD_DIR=$build
runs=${1:-5}
megabytes=${2:-40}
"$root/scripts/build.sh"
# shellcheck source=wine-session.sh
source "$root/scripts/wine-session.sh"
start_wine_session "$build/wineprefix"

work=$(mktemp -d "$build/bench.XXXXXX")
cleanup_bench() { rm -rf "$work"; stop_wine_session; }
trap cleanup_bench EXIT
bench() { wine "$build/bin/KLBENCH.EXE" "$@"; }
win() { winepath -w "$1"; }

median() { sort -g | awk '{v[NR]=$1} END {print (NR%2 ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2)}'; }
value() { awk -v k="$1" '$1 == k {print $2}' "$2"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a / b}'; }

echo "Preparing $megabytes MB of product files..."
bench generate "$(win "$work/product")" "$megabytes" | tr -d '\r'

echo
echo "== Medium builder against mscompress ($runs runs) =="
bench build "$(win "$work/product")" "$(win "$build/bin/SETUP.EXE")" "$(win "$work/medium")" \
  "$runs" | tr -d '\r' >"$work/build.txt"
builder=$(value builder "$work/build.txt")
compressed=()
mediumnames=()
while read -r installed medium; do
  compressed+=("$installed")
  mediumnames+=("$medium")
done < <(tr -d '\r' <"$work/product/compressed.lst")
input_bytes=0
ours_bytes=0
for i in "${!compressed[@]}"; do
  input_bytes=$((input_bytes + $(stat -c %s "$work/product/${compressed[$i]}")))
  ours_bytes=$((ours_bytes + $(stat -c %s "$work/medium/${mediumnames[$i]}")))
done
times=()
for _ in $(seq 1 "$runs"); do
  rm -rf "$work/ms" && mkdir "$work/ms"
  for name in "${compressed[@]}"; do cp "$work/product/$name" "$work/ms/"; done
  start=$(date +%s.%N)
  (cd "$work/ms" && mscompress "${compressed[@]}" >/dev/null 2>&1)
  end=$(date +%s.%N)
  times+=("$(awk -v a="$start" -v b="$end" 'BEGIN {print b - a}')")
done
mscompress_time=$(printf '%s\n' "${times[@]}" | median)
ms_bytes=0
for name in "${compressed[@]}"; do
  ms_bytes=$((ms_bytes + $(stat -c %s "$work/ms/${name}_"))) # mscompress appends "_"
done
mb=$(awk -v b="$input_bytes" 'BEGIN {printf "%.1f", b / 1048576}')
printf '%-28s %8.3f s  %6.1f MB/s  %10d bytes\n' "builder (MKMEDIUM)" "$builder" \
  "$(awk -v b="$input_bytes" -v t="$builder" 'BEGIN {print b / 1048576 / t}')" "$ours_bytes"
printf '%-28s %8.3f s  %6.1f MB/s  %10d bytes\n' "mscompress" "$mscompress_time" \
  "$(awk -v b="$input_bytes" -v t="$mscompress_time" 'BEGIN {print b / 1048576 / t}')" "$ms_bytes"
echo "input: $mb MB in ${#compressed[@]} files; builder time includes the whole medium"
echo "speed: builder $(ratio "$mscompress_time" "$builder")x as fast as mscompress (goal: at least 3x)"
echo "size:  builder output $(ratio "$ours_bytes" "$ms_bytes") of mscompress's (goal: at most 1.00)"

echo
echo "== Copy engine over the medium ($runs runs, interleaved) =="
bench copy "$(win "$work/medium")" "$(win "$work")" "$runs" | tr -d '\r' >"$work/copy.txt"
engine=$(value engine "$work/copy.txt")
bare=$(value bare_loop "$work/copy.txt")
echo "expanded: $(awk -v b="$(value expanded_bytes "$work/copy.txt")" 'BEGIN {printf "%.1f", b / 1048576}') MB"
for name in engine bare_loop bare_loop_no_pump lzcopy plain_copy; do
  t=$(value "$name" "$work/copy.txt")
  printf '%-28s %8.3f s  %6.2fx the bare loop\n' "$name" "$t" "$(ratio "$t" "$bare")"
done
overhead=$(awk -v e="$engine" -v b="$bare" 'BEGIN {printf "%.1f", (e / b - 1) * 100}')
echo "engine overhead above the bare loop (LZRead 512, PumpMessages, WriteFile): $overhead % (goal: under 10 %)"
