#!/usr/bin/env bash
# Creates (once) the private Wine prefix that the tests and the demo run in.
# Usage: prepare-prefix.sh PREFIX_DIR
# The prefix is 64-bit, so the 32-bit setup runs under WOW64 as on 64-bit Windows.
set -euo pipefail
prefix=$(realpath -m "$1")
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
if [ -f "$prefix/.klova-ready" ]; then
  exit 0
fi
mkdir -p "$prefix"
wineboot -i >/dev/null 2>&1 || true
wineserver -w

# Shortcuts and associations stay inside the prefix: no menu entries or MIME types written to
# the Unix home by winemenubuilder.
wine reg add 'HKCU\Software\Wine\DllOverrides' /v winemenubuilder.exe /d '' /f >/dev/null 2>&1

# A crash must fail a test, not wait in a dialog.
wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1

# Shell folders that Wine links to the Unix home become real folders in the prefix,
# so nothing a test does lands outside the build tree.
for d in "$prefix"/drive_c/users/*/; do
  [ -d "$d" ] || continue
  for link in "$d"* "$d"AppData/Roaming/Microsoft/Windows/Templates; do
    if [ -L "$link" ]; then
      rm -f "$link"
      mkdir -p "$link"
    fi
  done
done
wineserver -w
touch "$prefix/.klova-ready"
