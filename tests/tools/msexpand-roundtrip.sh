#!/usr/bin/env bash
# Compresses test files with MKMEDIUM.EXE (under Wine) and expands them with Debian's
# msexpand, a decoder written elsewhere: the bytes must come back unchanged.
#   msexpand-roundtrip.sh MKMEDIUM.EXE WINEPREFIX
set -euo pipefail
builder=$1
export WINEPREFIX=${WINEPREFIX:-$2} WINEDEBUG=${WINEDEBUG:--all}
command -v msexpand >/dev/null || { echo "msexpand missing (package mscompress)"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

: >"$work/empty"
printf 'x' >"$work/onebyte"
head -c 300000 /dev/zero | tr '\0' 'Q' >"$work/repeated"
head -c 200000 /dev/urandom >"$work/random"
for i in $(seq 1 3000); do echo "PU$((i * 7 % 1000)),$((i * 13 % 700));PD;SP$((i % 8));LBKLOVA $i"; done >"$work/text"
{ for _ in 1 2 3 4 5 6 7 8; do cat "$work/random" "$work/text"; done; head -c 2000000 /dev/urandom; } >"$work/megabytes"

failed=0
for name in empty onebyte repeated random text megabytes; do
  wine "$builder" /Z "$(winepath -w "$work/$name")" "$(winepath -w "$work/$name.sz")" >/dev/null
  msexpand <"$work/$name.sz" >"$work/$name.out" 2>/dev/null
  if cmp -s "$work/$name" "$work/$name.out"; then
    echo "ok $name ($(stat -c %s "$work/$name") -> $(stat -c %s "$work/$name.sz") bytes)"
  else
    echo "FAILED $name"
    failed=1
  fi
done
exit $failed
