# Sourced by the scripts that run Windows programs: a display, a prepared private prefix and
# a persistent wineserver for it, all stopped again when the calling script exits.
#   start_wine_session PREFIX    exports WINEPREFIX, WINEDEBUG and DISPLAY
#   stop_wine_session            (also run on exit)

KLOVA_XVFB_PID=""

start_wine_session() {
  local here
  here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
  export WINEPREFIX
  WINEPREFIX=$(realpath -m "$1")
  export WINEDEBUG=-all
  # winemenubuilder would turn every shortcut and association into menu entries and MIME
  # types under the Unix home: outside the build tree, and a process start per link.
  export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
  if [ -z "${DISPLAY:-}" ] || [ "${KLOVA_HEADLESS:-0}" = 1 ]; then
    local fdfile
    fdfile=$(mktemp)
    Xvfb -displayfd 9 -screen 0 1280x1024x24 -nolisten tcp 9>"$fdfile" >/dev/null 2>&1 &
    KLOVA_XVFB_PID=$!
    for _ in $(seq 1 100); do
      [ -s "$fdfile" ] && break
      sleep 0.1
    done
    export DISPLAY=":$(head -n1 "$fdfile")"
    rm -f "$fdfile"
  fi
  trap stop_wine_session EXIT
  "$here/prepare-prefix.sh" "$WINEPREFIX"
  wineserver -p
  # Start Wine's own services now, with no pipes of ours: a service started by the first test
  # would inherit ctest's output pipe and keep ctest waiting after the test ends.
  wine cmd /c exit </dev/null >/dev/null 2>&1 || true
  wine reg add 'HKCU\Software\Wine\DllOverrides' /v winemenubuilder.exe /d '' /f \
    >/dev/null 2>&1 || true
  # Without a window manager (our own X server), Wine waits two seconds for one whenever a
  # window is hidden; unmanaged windows skip that wait.
  if [ -n "$KLOVA_XVFB_PID" ]; then
    wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1 || true
  else
    wine reg delete 'HKCU\Software\Wine\X11 Driver' /v Managed /f >/dev/null 2>&1 || true
  fi
}

stop_wine_session() {
  if [ -n "${WINEPREFIX:-}" ]; then
    wineserver -k >/dev/null 2>&1 || true
    wineserver -w >/dev/null 2>&1 || true
  fi
  if [ -n "$KLOVA_XVFB_PID" ]; then
    kill "$KLOVA_XVFB_PID" >/dev/null 2>&1 || true
    KLOVA_XVFB_PID=""
  fi
}
