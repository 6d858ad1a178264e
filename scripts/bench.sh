#!/usr/bin/env bash
# Benchmarks, run on request (not part of the tests): medians over several runs, in seconds
# and as ratios.
#   scripts/bench.sh [runs] [megabytes] [baseline]
#   scripts/bench.sh --dialog [starts]
# defaults: 5 runs, 40 MB of expanded product files. baseline, a git revision, adds that
# revision's SETUP.EXE beside today's: the whole installation (what the installation record
# costs) and the installation over a previous one (what the rollback costs). --dialog runs
# only the series of starts to the visible main dialog (default: 30 starts of each program).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
export BUILD_DIR=$build
dialog_only=0
if [ "${1:-}" = "--dialog" ]; then
  dialog_only=1
  shift
fi
runs=${1:-5}
megabytes=${2:-40}
baseline=${3:-}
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

dialog_series() {
  local starts=$1
  echo "== Start to visible main dialog beside the same template shown alone ($starts starts of each, interleaved) =="
  # The setup's own dialog template shown by the minimal program with a do-nothing procedure:
  # what the dialog's 24 controls cost by themselves, so that what the setup adds before its
  # dialog appears can be read off. A minimal dialog program for context.
  local main_dialog_id
  main_dialog_id=$(awk '$1 == "#define" && $2 == "IDD_MAIN" {print $3}' "$root/resources/resource.h")
  dlgbench() { wine "$build/bin/DLGBENCH.EXE" /TIME 1 "$@" </dev/null | tr -d '\r' | value median_ms /dev/stdin; }
  # One start of each in turn, so a busy moment of the machine hits all alike.
  local minimal_times=() template_times=() setup_times=()
  for _ in $(seq 1 "$starts"); do
    minimal_times+=("$(dlgbench "Minimal Dialog" "$(win "$build/bin/DLGBENCH.EXE")" /MINIMAL)")
    template_times+=("$(dlgbench "KLOVA Setup" "$(win "$build/bin/DLGBENCH.EXE")" /TEMPLATE \
      "$(win "$build/bin/SETUP.EXE")" "$main_dialog_id")")
    setup_times+=("$(dlgbench "KLOVA Setup" "$(win "$build/bin/SETUP.EXE")")")
  done
  local minimal template setup_dialog
  minimal=$(printf '%s\n' "${minimal_times[@]}" | median)
  template=$(printf '%s\n' "${template_times[@]}" | median)
  setup_dialog=$(printf '%s\n' "${setup_times[@]}" | median)
  seconds() { awk -v m="$1" 'BEGIN {print m / 1000}'; }
  printf '%-28s %8.3f s\n' "minimal dialog program" "$(seconds "$minimal")"
  printf '%-28s %8.3f s  %6.2fx the minimal dialog\n' "main dialog template alone" \
    "$(seconds "$template")" "$(ratio "$template" "$minimal")"
  printf '%-28s %8.3f s  %6.2fx the minimal dialog\n' "SETUP.EXE main dialog" \
    "$(seconds "$setup_dialog")" "$(ratio "$setup_dialog" "$minimal")"
  echo "ratio: $(ratio "$setup_dialog" "$template")x the main dialog template alone (goal: 1.10x or less)"
  echo "the setup's own start-up work before its dialog appears:" \
    "$(awk -v s="$setup_dialog" -v t="$template" 'BEGIN {printf "%.0f", s - t}') ms (goal: under 10 ms)"
  # On a busy machine single starts vary by tens of milliseconds; the difference within each
  # round of starts is less affected by a load that changes slowly.
  local paired
  paired=$(for i in "${!setup_times[@]}"; do
    awk -v s="${setup_times[$i]}" -v t="${template_times[$i]}" 'BEGIN {print s - t}'
  done | median)
  echo "(for comparison, the median of the differences within each round: $(awk -v p="$paired" 'BEGIN {printf "%.0f", p}') ms)"
}

if [ "$dialog_only" = 1 ]; then
  dialog_series "${1:-30}"
  exit 0
fi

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
lzcopy=$(value lzcopy "$work/copy.txt")
echo "engine: $(ratio "$engine" "$lzcopy")x LZCopy of the same files (goal: at most 2.00)"
echo "worst wait of a message posted to the main dialog during the engine's copy:" \
  "$(value engine_worst_answer_ms "$work/copy.txt") ms (goal: at most 50 ms)"
echo "(bare_loop is the engine's former rhythm: LZRead of 512 bytes, PumpMessages, WriteFile)"

echo
echo "== Whole unattended installation (SETUP.EXE /S /Q) beside the copy engine, and its removal"
echo "   (UNINSTKL.EXE /S) ($runs runs) =="
# The same files with the product's stand-ins in place of the generated libraries, so the main
# library passes its check, plus the viewer installer stand-in.
cp -r "$work/product" "$work/setup-product"
for f in KLOVAW32.DLL KLOVAS32.DLL KLOVAS64.DLL KLOVAWOW.EXE UNINSTKL.EXE HPVIEW.DRV HPGL2.DRV \
         HP7440.DRV HP7470.DRV HP7475.DRV HP7550.DRV HP7570.DRV HP7595.DRV ROLGRX.DRV ROLDXY.DRV; do
  cp "$build/bin/$f" "$work/setup-product/"
done
# The uninstaller leaves a copy of itself in the temporary folder, listed for deletion at the
# next restart: both are put back as they were when the benchmark ends.
session_key='HKLM\System\CurrentControlSet\Control\Session Manager'
had_pending=0
wine reg query "$session_key" /v PendingFileRenameOperations </dev/null >/dev/null 2>&1 &&
  had_pending=1
temp_dir=$(winepath -u "$(wine cmd /c echo %TEMP% </dev/null 2>/dev/null | tr -d '\r')")
copies_before=$(ls "$temp_dir"/KLU*.tmp 2>/dev/null || true)
wine "$build/bin/MKMEDIUM.EXE" "/IN:$(win "$work/setup-product")" \
  "/SETUP:$(win "$build/bin/SETUP.EXE")" "/OUT:$(win "$work/setup-medium")" \
  "/VIEWER:$(win "$build/bin/PDFXV-2.1.0.0.exe")" </dev/null >/dev/null
setups=("$work/setup-medium/SETUP.EXE")
if [ -n "$baseline" ]; then
  echo "building SETUP.EXE of $baseline..."
  mkdir -p "$work/baseline-src"
  git -C "$root" archive "$baseline" | tar -x -C "$work/baseline-src"
  cmake -S "$work/baseline-src" -B "$work/baseline-build" -DBUILD_TESTING=OFF \
    -DCMAKE_TOOLCHAIN_FILE="$work/baseline-src/cmake/mingw-i686.cmake" >/dev/null
  cmake --build "$work/baseline-build" --target setup -j"$(nproc)" -- -s >/dev/null
  # Beside today's, so that both install from the same medium.
  cp "$work/baseline-build/bin/SETUP.EXE" "$work/setup-medium/SETUPOLD.EXE"
  setups+=("$work/setup-medium/SETUPOLD.EXE")
fi
bench copy "$(win "$work/setup-medium")" "$(win "$work")" "$runs" | tr -d '\r' >"$work/copy2.txt"
engine2=$(value engine "$work/copy2.txt")
remove_install() {
  rm -rf "$work/installed"
  for view in 32 64; do
    for key in 'HKLM\SOFTWARE\KLOVA' \
               'HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\Klovaw32' \
               'HKLM\SOFTWARE\KlovaStandIns' 'HKCR\.PLT' 'HKCR\.HPG' 'HKCR\.HGL' \
               'HKCR\.KLOVA' 'HKCR\KLOVA_PLT' 'HKCR\KLOVA_HPG' 'HKCR\KLOVA_HGL' \
               'HKCR\KLOVA_KLOVA'; do
      wine reg delete "$key" /f "/reg:$view" </dev/null >/dev/null 2>&1 || true
    done
  done
  rm -rf "$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Klova32"
}
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN {print b - a}'; }
times=()
starts=()
removals=()
companions=()
baseline_times=()
for _ in $(seq 1 "$runs"); do
  if [ -n "$baseline" ]; then
    # The same installation by the baseline's setup, in turn with today's.
    remove_install
    start=$(date +%s.%N)
    wine "$work/setup-medium/SETUPOLD.EXE" /S /Q /DT "$(win "$work/installed")" </dev/null 2>/dev/null
    end=$(date +%s.%N)
    baseline_times+=("$(elapsed "$start" "$end")")
  fi
  remove_install
  start=$(date +%s.%N)
  wine "$work/setup-medium/SETUP.EXE" /S /Q /DT "$(win "$work/installed")" </dev/null 2>/dev/null
  end=$(date +%s.%N)
  times+=("$(elapsed "$start" "$end")")
  start=$(date +%s.%N)
  wine "$work/installed/UNINSTKL.EXE" /S </dev/null 2>/dev/null || echo "warning: UNINSTKL.EXE ended with $?"
  end=$(date +%s.%N)
  removals+=("$(elapsed "$start" "$end")")
  # The one unregistration process: the 64-bit companion, here started without work to do.
  start=$(date +%s.%N)
  wine "$build/bin/KLOVAWOW.EXE" </dev/null >/dev/null 2>&1 || true
  end=$(date +%s.%N)
  companions+=("$(elapsed "$start" "$end")")
  # What starting and ending any 32-bit program costs under this Wine.
  start=$(date +%s.%N)
  wine "$build/bin/DLGBENCH.EXE" </dev/null >/dev/null 2>&1 || true
  end=$(date +%s.%N)
  starts+=("$(elapsed "$start" "$end")")
done
[ -f "$work/installed/KLOVAW32.EXE" ] && echo "warning: the removal did not complete"
remove_install
sleep 1
for copy in "$temp_dir"/KLU*.tmp; do
  [ -e "$copy" ] || continue
  grep -qxF "$copy" <<<"$copies_before" || rm -f "$copy"
done
[ "$had_pending" = 1 ] ||
  wine reg delete "$session_key" /v PendingFileRenameOperations /f </dev/null >/dev/null 2>&1 || true
setup_time=$(printf '%s\n' "${times[@]}" | median)
start_time=$(printf '%s\n' "${starts[@]}" | median)
beyond=$(awk -v s="$setup_time" -v e="$engine2" -v p="$start_time" 'BEGIN {print s - e - p}')
rest=$(awk -v b="$beyond" 'BEGIN {printf "%.3f", b - 1.5}')
printf '%-28s %8.3f s  %6.2fx the copy engine\n' "SETUP.EXE /S /Q" "$setup_time" \
  "$(ratio "$setup_time" "$engine2")"
printf '%-28s %8.3f s\n' "copy engine, same medium" "$engine2"
printf '%-28s %8.3f s\n' "process start under Wine" "$start_time"
printf '%-28s %8.3f s  (1.500 s of it are the prescribed waits)\n' "beyond copy and start" "$beyond"
echo "everything else (registry, associations, shortcuts, viewer run): $rest s (goal: well under 1 s)"
if [ -n "$baseline" ]; then
  baseline_setup=$(printf '%s\n' "${baseline_times[@]}" | median)
  printf '%-28s %8.3f s\n' "$baseline /S /Q" "$baseline_setup"
  echo "installation record: today's installation $(ratio "$setup_time" "$baseline_setup")x" \
    "the setup of $baseline (goal: 1.05x or less against one without the record)"
fi
removal_time=$(printf '%s\n' "${removals[@]}" | median)
companion_time=$(printf '%s\n' "${companions[@]}" | median)
removal_rest=$(awk -v r="$removal_time" -v p="$start_time" -v c="$companion_time" \
  'BEGIN {printf "%.3f", r - p - c}')
printf '%-28s %8.3f s\n' "UNINSTKL.EXE /S" "$removal_time"
printf '%-28s %8.3f s\n' "companion process start" "$companion_time"
echo "removal beyond its own start and the unregistration process: $removal_rest s (goal: well under 1 s)"

echo
echo "== Every copied file checked against the medium's manifest, against the same medium"
echo "   without its manifest ($runs runs, interleaved) =="
# The setup hashes the bytes as it writes them; with the manifest it also reads it once per
# disk and compares each file's size and hash when the file is complete.
cp -r "$work/setup-medium" "$work/unverified-medium"
rm -f "$work/unverified-medium/MANIFEST.SHA"
verified=()
unverified=()
engine_verified=()
engine_unverified=()
for _ in $(seq 1 "$runs"); do
  for medium in setup-medium unverified-medium; do
    t=$(bench copy "$(win "$work/$medium")" "$(win "$work")" 1 | tr -d '\r' | value engine /dev/stdin)
    if [ "$medium" = setup-medium ]; then
      engine_verified+=("$t")
    else
      engine_unverified+=("$t")
    fi
    remove_install
    start=$(date +%s.%N)
    wine "$work/$medium/SETUP.EXE" /S /Q /G- /DT "$(win "$work/installed")" </dev/null 2>/dev/null
    end=$(date +%s.%N)
    if [ "$medium" = setup-medium ]; then
      verified+=("$(elapsed "$start" "$end")")
    else
      unverified+=("$(elapsed "$start" "$end")")
    fi
  done
done
[ -f "$work/installed/KLOVAW32.EXE" ] || echo "warning: the installation did not complete"
remove_install
with_manifest=$(printf '%s\n' "${verified[@]}" | median)
without_manifest=$(printf '%s\n' "${unverified[@]}" | median)
printf '%-28s %8.3f s\n' "SETUP.EXE /S /Q, verified" "$with_manifest"
printf '%-28s %8.3f s\n' "SETUP.EXE /S /Q, unverified" "$without_manifest"
echo "ratio: $(ratio "$with_manifest" "$without_manifest")x the installation without manifest (goal: 1.05x or less)"
engine_with=$(printf '%s\n' "${engine_verified[@]}" | median)
engine_without=$(printf '%s\n' "${engine_unverified[@]}" | median)
printf '%-28s %8.3f s\n' "copy engine, verified" "$engine_with"
printf '%-28s %8.3f s\n' "copy engine, unverified" "$engine_without"
echo "ratio: $(ratio "$engine_with" "$engine_without")x the copy engine without manifest"

echo
echo "== Installation over a previous one in the same directory ($runs runs) =="
# Every file of the previous installation is replaced: with rollback protection each is moved
# aside first and the journal written through before it is touched.
declare -A over=()
for _ in $(seq 1 "$runs"); do
  for setup in "${setups[@]}"; do
    remove_install
    wine "$setup" /S /Q /G- /DT "$(win "$work/installed")" </dev/null 2>/dev/null
    start=$(date +%s.%N)
    wine "$setup" /S /Q /G- /DT "$(win "$work/installed")" </dev/null 2>/dev/null
    end=$(date +%s.%N)
    over[$setup]+="$(elapsed "$start" "$end") "
  done
done
[ -f "$work/installed/KLOVAW32.EXE" ] || echo "warning: the installation did not complete"
remove_install
today=$(printf '%s\n' ${over[${setups[0]}]} | median)
printf '%-28s %8.3f s\n' "SETUP.EXE over previous" "$today"
if [ -n "$baseline" ]; then
  before=$(printf '%s\n' ${over[${setups[1]}]} | median)
  printf '%-28s %8.3f s\n' "$baseline over previous" "$before"
  echo "ratio: $(ratio "$today" "$before")x the setup of $baseline (goal: 1.10x or less)"
fi

echo
# Single starts vary by tens of milliseconds under Wine: at least 30 starts of each.
dialog_series "$((runs * 10 > 30 ? runs * 10 : 30))"
