#!/usr/bin/env bash
# Takes a picture of the real main dialog of SETUP.EXE under Wine into docs/main-dialog.png.
# Runs on a private headless X server, in the demo's own Wine prefix (build/demo/wineprefix).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
export BUILD_DIR=$build
out=${1:-$root/docs/main-dialog.png}

need=()
command -v xwd >/dev/null 2>&1 || need+=(x11-apps)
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

# The dialog only; SETUP.EXE waits for a click that never comes and ends with the session.
wine "$build/bin/SETUP.EXE" </dev/null >/dev/null 2>&1 &
for _ in $(seq 1 100); do
  if xwd -silent -name "KLOVA Setup" >"$build/main-dialog.xwd" 2>/dev/null; then
    break
  fi
  rm -f "$build/main-dialog.xwd"
  sleep 0.2
done
[ -s "$build/main-dialog.xwd" ] || { echo "screenshot: the main dialog did not appear" >&2; exit 1; }
sleep 0.5 # let the dialog finish painting, then take it again
xwd -silent -name "KLOVA Setup" >"$build/main-dialog.xwd"
mkdir -p "$(dirname "$out")"
convert "xwd:$build/main-dialog.xwd" "png:$out"
rm -f "$build/main-dialog.xwd"
echo "screenshot: $out"
