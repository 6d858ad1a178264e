#!/usr/bin/env bash
# Takes a picture of SETUP.EXE's windows under Wine into docs/main-dialog.png: the main
# dialog as it is during an installation, with the progress window in front of it halfway
# through the copy (PROGSHOT.EXE shows the setup's own windows in that state). Runs on a
# private headless X server, in the demo's own Wine prefix (build/demo/wineprefix).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
export BUILD_DIR=$build
out=${1:-$root/docs/main-dialog.png}

need=()
command -v xwd >/dev/null 2>&1 || need+=(x11-apps)
command -v xwininfo >/dev/null 2>&1 || need+=(x11-utils)
dpkg -s imagemagick >/dev/null 2>&1 || need+=(imagemagick)
if [ ${#need[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends \
    "${need[@]}" >/dev/null
fi

"$root/scripts/build.sh"
# shellcheck source=wine-session.sh
source "$root/scripts/wine-session.sh"
export KLOVA_HEADLESS=1
start_wine_session "$build/demo/wineprefix"
# Without Wine's own fonts in the prefix (prepare-prefix.sh) the picture would show Unix
# substitutes instead of what a Windows user sees.
[ -f "$WINEPREFIX/drive_c/windows/Fonts/marlett.ttf" ] ||
  { echo "screenshot: Wine's fonts are missing from the prefix (package fonts-wine)" >&2; exit 1; }

ready=$build/progress-shot.txt
rm -f "$ready"
wine "$build/bin/PROGSHOT.EXE" </dev/null >"$ready" 2>/dev/null &
for _ in $(seq 1 300); do
  grep -q ready "$ready" 2>/dev/null && break
  sleep 0.1
done
grep -q ready "$ready" || { echo "screenshot: the windows did not appear" >&2; exit 1; }
rm -f "$ready"
# Each window is taken on its own (a picture of the screen leaves the progress window black:
# Wine gives it a visual of its own) and the progress window is laid onto the main dialog
# where it stands.
origin() {
  xwininfo -name "$1" | awk '/Absolute upper-left X/ {x = $NF} /Absolute upper-left Y/ {y = $NF}
    END {print x, y}'
}
read -r main_x main_y < <(origin "KLOVA Setup")
read -r progress_x progress_y < <(origin "Klova Setup")
xwd -silent -name "KLOVA Setup" >"$build/main-dialog.xwd"
xwd -silent -name "Klova Setup" >"$build/progress.xwd"
mkdir -p "$(dirname "$out")"
convert "xwd:$build/main-dialog.xwd" "xwd:$build/progress.xwd" \
  -geometry "+$((progress_x - main_x))+$((progress_y - main_y))" -composite "png:$out"
rm -f "$build/main-dialog.xwd" "$build/progress.xwd"
echo "screenshot: $out"
