#!/usr/bin/env bash
# Creates (once) the private Wine prefix that the tests and the demo run in.
# Usage: prepare-prefix.sh PREFIX_DIR
# The prefix is 64-bit, so the 32-bit setup runs under WOW64 as on 64-bit Windows.
set -euo pipefail
prefix=$(realpath -m "$1")
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"

# Wine's own fonts go into the prefix's Fonts folder, where Windows keeps them: Marlett draws
# the caption buttons, MS Sans Serif and Tahoma the text. Debian's Wine looks for them under a
# name that does not resolve ("Z:\usr\share\wine\../fonts"); without the copies every face
# falls back to a Unix font (an "r" for the close button, text too wide for its control).
# "MS Shell Dlg", our dialogs' font, is MS Sans Serif as on Windows, not Wine's wider Tahoma.
# Done once per prefix, prefixes made earlier included.
wine_fonts=/usr/share/wine/fonts
install_wine_fonts() {
  [ -f "$prefix/.klova-fonts" ] && return 0
  if [ ! -f "$wine_fonts/marlett.ttf" ]; then
    echo "prepare-prefix: Wine's fonts are missing (package fonts-wine); dialogs will show" \
      "substitute fonts" >&2
    return 0
  fi
  mkdir -p "$prefix/drive_c/windows/Fonts"
  cp -p "$wine_fonts"/*.ttf "$wine_fonts"/*.fon "$prefix/drive_c/windows/Fonts/"
  wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontSubstitutes' \
    /v 'MS Shell Dlg' /d 'MS Sans Serif' /f >/dev/null 2>&1
  wineserver -w
  touch "$prefix/.klova-fonts"
}

if [ -f "$prefix/.klova-ready" ]; then
  install_wine_fonts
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
install_wine_fonts
wineserver -w
touch "$prefix/.klova-ready"
