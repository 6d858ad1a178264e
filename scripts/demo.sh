#!/usr/bin/env bash
# Builds everything, makes a demo installation medium with the medium builder (the product's
# stand-ins, the sample documents and plot files of demo-files/, the PDF viewer installer
# stand-in), runs SETUP.EXE from it under Wine in a private prefix (build/demo/wineprefix) and
# prints what the setup did.
#
#   scripts/demo.sh [--headless] [--fresh] [-- extra SETUP.EXE switches]
#   scripts/demo.sh --uninstall [--headless]
#
# On your display (DISPLAY set) the setup shows its dialog and waits for you. Without a display,
# or with --headless, it runs unattended (/S /Q) on a private headless X server.
# --fresh starts from a new prefix, as on a machine that never saw KLOVA.
# --uninstall runs the installed UNINSTKL.EXE of the demo prefix (with /S when headless) and
# prints what is left of the installation.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
export BUILD_DIR=$build
headless=0
fresh=0
uninstall=0
extra=()
while [ $# -gt 0 ]; do
  case "$1" in
    --headless) headless=1 ;;
    --fresh) fresh=1 ;;
    --uninstall) uninstall=1 ;;
    --) shift; extra=("$@"); break ;;
    -h|--help) sed -n '2,15p' "$0"; exit 0 ;;
    *) echo "demo: unknown option $1" >&2; exit 64 ;;
  esac
  shift
done
[ -n "${DISPLAY:-}" ] || headless=1

"$root/scripts/build.sh"

demo=$build/demo
if [ "$uninstall" = 1 ]; then
  exec "$root/scripts/demo-uninstall.sh" "$demo/wineprefix" "$headless"
fi
bin=$build/bin
product=$demo/product
medium=$demo/medium
[ "$fresh" = 1 ] && rm -rf "$demo/wineprefix"
rm -rf "$product"
mkdir -p "$product"

# The product's files under their installed names: samples, stand-ins, then placeholders for
# the few files that have no stand-in (the setup only copies them).
find "$root/demo-files" -maxdepth 1 -type f ! -name '*.md' -exec cp {} "$product/" \;
for f in KLOVAW32.DLL KLOVAS32.DLL KLOVAS64.DLL KLOVAWOW.EXE UNINSTKL.EXE HPVIEW.DRV HPGL2.DRV \
         HP7440.DRV HP7470.DRV HP7475.DRV HP7550.DRV HP7570.DRV HP7595.DRV ROLGRX.DRV ROLDXY.DRV; do
  [ -f "$bin/$f" ] && cp "$bin/$f" "$product/"
done
for f in KLOVAW32.EXE KLOVAC32.DLL KLOVAEX.DLL KLOVAZIP.DLL KLOVAEN.DRV KLOVAEN.HLP \
         KLOVAEN.CHM HPGL2.HLP HPVIEW.HLP HP7440.HLP HP7470.HLP HP7475.HLP \
         HP7550.HLP HP7570.HLP HP7595.HLP ROLGRX.HLP ROLDXY.HLP; do
  [ -f "$product/$f" ] || printf 'KLOVA demo placeholder for %s\r\n' "$f" >"$product/$f"
done
viewer=$(ls "$bin"/PDFXV-2.1*.exe "$bin"/PDFXV-2.0.52*.exe 2>/dev/null | head -n1 || true)

# shellcheck source=wine-session.sh
source "$root/scripts/wine-session.sh"
[ "$headless" = 1 ] && export KLOVA_HEADLESS=1
start_wine_session "$demo/wineprefix"

args=("/IN:$(winepath -w "$product")" "/SETUP:$(winepath -w "$bin/SETUP.EXE")"
      "/OUT:$(winepath -w "$medium")")
[ -n "$viewer" ] && args+=("/VIEWER:$(winepath -w "$viewer")")
echo "== Building the demo medium in $medium"
wine "$bin/MKMEDIUM.EXE" "${args[@]}" </dev/null | sed 's/^/   /'

switches=()
if [ "$headless" = 1 ]; then
  switches=(/S /Q)
  echo "== Running SETUP.EXE ${switches[*]} ${extra[*]:-} (unattended, headless)"
else
  echo "== Running SETUP.EXE ${extra[*]:-} on your display: choose and press Install"
fi
set +e
wine "$medium/SETUP.EXE" "${switches[@]}" "${extra[@]}" </dev/null
code=$?
set -e
case $code in
  0) meaning="installed" ;;
  1) meaning="cancelled by the user" ;;
  2) meaning="ended on an error" ;;
  3) meaning="installed, the PDF viewer was not updated" ;;
  *) meaning="unexpected" ;;
esac
echo "== SETUP.EXE exit code $code ($meaning)"
echo
wine "$bin/INSTREPORT.EXE" </dev/null | tr -d '\r' || true
if [ "$code" = 0 ]; then
  echo
  echo "== To remove the demo installation again: scripts/demo.sh --uninstall"
  echo "   (it runs the installed UNINSTKL.EXE, as the Programs list or the group's Uninstall"
  echo "   shortcut would, and prints what is left)"
fi
