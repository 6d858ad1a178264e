#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test under Wine in private prefixes.
# Extra arguments go to ctest (for example -R support). KLOVA_TEST_LANES (default 2) tests
# run at once, each in a Wine prefix of its own.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
export BUILD_DIR=$build
lanes=${KLOVA_TEST_LANES:-2}
"$root/scripts/build.sh"
# shellcheck source=wine-session.sh
source "$root/scripts/wine-session.sh"
start_wine_session "$build/wineprefix" "$lanes"
# One resource a lane: CTest hands each test a lane that no other running test holds.
spec="$build/lanes.json"
ids=""
for ((i = 0; i < lanes; i++)); do
  ids+="${ids:+,}{\"id\":\"$i\",\"slots\":1}"
done
printf '{"version":{"major":1,"minor":0},"local":[{"prefixes":[%s]}]}\n' "$ids" >"$spec"
ctest --test-dir "$build" --output-on-failure --resource-spec-file "$spec" -j"$lanes" "$@"
