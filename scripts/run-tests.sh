#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test under Wine in a private prefix.
# Extra arguments go to ctest (for example -R support).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
export BUILD_DIR=$build
"$root/scripts/build.sh"
# shellcheck source=wine-session.sh
source "$root/scripts/wine-session.sh"
start_wine_session "$build/wineprefix"
ctest --test-dir "$build" --output-on-failure "$@"
