#!/usr/bin/env bash
# Configures and builds everything into BUILD_DIR (default: build/).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
bash "$root/scripts/install-deps.sh"
args=()
[ -n "${KLOVA_GTEST_ROOT:-}" ] && args+=("-DKLOVA_GTEST_ROOT=$KLOVA_GTEST_ROOT")
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake" \
    "${args[@]}" >/dev/null
fi
cmake --build "$build" -j"$(nproc)" -- --no-print-directory -s
