# Sourced by the scripts that run Windows programs: a display, a prepared private prefix and
# a persistent wineserver for it, all stopped again when the calling script exits.
#   start_wine_session PREFIX [LANES]   exports WINEPREFIX, WINEDEBUG and DISPLAY; with LANES
#                                       above 1 also prepares PREFIX-1 ... PREFIX-(LANES-1)
#                                       for tests that run side by side (scripts/test-lane.sh)
#   stop_wine_session                   (also run on exit)

KLOVA_XVFB_PID=""
KLOVA_LANE_PREFIXES=()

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
  local main=$WINEPREFIX lanes=${2:-1} i prefix
  KLOVA_LANE_PREFIXES=("$main")
  for ((i = 1; i < lanes; i++)); do
    KLOVA_LANE_PREFIXES+=("$main-$i")
  done
  for prefix in "${KLOVA_LANE_PREFIXES[@]}"; do
    WINEPREFIX=$prefix start_lane_server "$here"
  done
  WINEPREFIX=$main
}

# The prefix of WINEPREFIX, prepared, with its own persistent server.
start_lane_server() {
  "$1/prepare-prefix.sh" "$WINEPREFIX"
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
  local prefix
  for prefix in "${KLOVA_LANE_PREFIXES[@]}"; do
    WINEPREFIX=$prefix wineserver -k >/dev/null 2>&1 || true
    WINEPREFIX=$prefix wineserver -w >/dev/null 2>&1 || true
  done
  KLOVA_LANE_PREFIXES=()
  if [ -n "$KLOVA_XVFB_PID" ]; then
    kill "$KLOVA_XVFB_PID" >/dev/null 2>&1 || true
    KLOVA_XVFB_PID=""
  fi
}
