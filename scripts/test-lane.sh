#!/usr/bin/env bash
# Runs one test command under Wine in the prefix of the lane that CTest gave it, so that two
# tests can run at once without sharing a registry, a temporary folder or drive A:.
#   test-lane.sh BASE_PREFIX COMMAND [ARGS...]
# Lane 0 is BASE_PREFIX itself, lane N is BASE_PREFIX-N (scripts/wine-session.sh prepares
# them and keeps a Wine server running for each). Without a lane from CTest (a plain ctest
# run without the resource file) lane 0 is used.
set -euo pipefail
base=$1
shift
lane=0
if [[ ${CTEST_RESOURCE_GROUP_0_PREFIXES:-} =~ id:([0-9]+) ]]; then
  lane=${BASH_REMATCH[1]}
fi
prefix=$base
[ "$lane" = 0 ] || prefix="$base-$lane"
export WINEPREFIX=$prefix WINEDEBUG=${WINEDEBUG:--all}
case "$1" in
  *.exe|*.EXE) exec wine "$@" ;;
  *) exec "$@" ;;
esac
