#!/usr/bin/env bash
# Second half of the demo (scripts/demo.sh --uninstall): runs the UNINSTKL.EXE that the demo
# installation recorded in the Programs list, then prints what is left of the installation.
#   scripts/demo-uninstall.sh PREFIX HEADLESS(0|1)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
prefix=$1
headless=$2
# shellcheck source=wine-session.sh
source "$root/scripts/wine-session.sh"
[ "$headless" = 1 ] && export KLOVA_HEADLESS=1
start_wine_session "$prefix"

query() { wine reg query "$1" /v "$2" </dev/null 2>/dev/null | tr -d '\r' |
          awk -v v="$2" '$1 == v {sub(/^ *[^ ]+ +REG_[A-Z_]+ +/, ""); print; exit}'; }
entry='HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\Klovaw32'
command=$(query "$entry" UninstallString)
target=$(query 'HKLM\SOFTWARE\KLOVA' IPath2)
if [ -z "$command" ]; then
  echo "== No KLOVA installation in the demo prefix (no Programs list entry): run scripts/demo.sh first"
  exit 2
fi
program=${command#\"}
program=${program%\"}
switches=()
if [ "$headless" = 1 ]; then
  switches=(/S)
  echo "== Running $command /S (unattended, headless)"
else
  echo "== Running $command on your display: answer its question"
fi
set +e
wine "$program" "${switches[@]}" </dev/null
code=$?
set -e
case $code in
  0) meaning="removed completely" ;;
  1) meaning="cancelled by the user" ;;
  2) meaning="nothing removed: not installed, or the recorded directory is not safe" ;;
  3) meaning="removed, but some files or keys were kept" ;;
  *) meaning="unexpected" ;;
esac
echo "== UNINSTKL.EXE exit code $code ($meaning)"

# The uninstaller's copy in the temporary folder removes its file and the directory once the
# uninstaller has ended.
unix_target=""
[ -n "$target" ] && unix_target=$(winepath -u "$target" 2>/dev/null || true)
for _ in $(seq 1 100); do
  [ -z "$unix_target" ] || [ ! -e "$unix_target/UNINSTKL.EXE" ] && break
  sleep 0.1
done
sleep 0.5

echo
echo "== What is left"
if [ -n "$unix_target" ] && [ -d "$unix_target" ]; then
  echo "Directory $target:"
  (cd "$unix_target" && find . -mindepth 1 | sed 's|^\./|  |')
else
  echo "Directory ${target:-(unknown)}: removed"
fi
for key in 'HKLM\SOFTWARE\KLOVA' 'HKCU\SOFTWARE\KLOVA' "$entry" 'HKCR\KLOVA_PLT'; do
  if wine reg query "$key" </dev/null >/dev/null 2>&1; then
    echo "Registry key $key: still there"
  else
    echo "Registry key $key: removed"
  fi
done
links=$(find "$prefix/drive_c/users" "$prefix/drive_c/ProgramData" -iname '*klova*.lnk' \
          2>/dev/null | sed "s|^$prefix/drive_c/|  C:/|" || true)
if [ -n "$links" ]; then
  echo "Shortcuts named KLOVA:"
  echo "$links"
else
  echo "Shortcuts named KLOVA: none"
fi
appdata=$(find "$prefix/drive_c/users" -maxdepth 4 -type d -name Klovaw32 2>/dev/null | head -n1)
[ -n "$appdata" ] && echo "Kept on purpose: the user's paper sizes in ${appdata#"$prefix/drive_c/"}"
echo "Kept on purpose: the PDF viewer, which has an uninstaller of its own"
