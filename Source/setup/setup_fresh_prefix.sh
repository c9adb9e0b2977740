#!/usr/bin/env bash
# Runs a test program in a Wine prefix made fresh for this run (a clean Windows without the product):
#   setup_fresh_prefix.sh BUILD_DIR PROGRAM.exe [ARGS...]
set -u
build=${1:?usage: setup_fresh_prefix.sh BUILD_DIR PROGRAM.exe [ARGS...]}
shift
prefix="$build/wine/setup-fresh"
WINEPREFIX="$prefix" wineserver -k >/dev/null 2>&1 </dev/null || true
WINEPREFIX="$prefix" wineserver -w >/dev/null 2>&1 </dev/null || true
rm -rf "$prefix"
export OLVAREN_WINEPREFIX="$prefix"
export OLVAREN_BUILD_DIR="$build"
bash "$(cd "$(dirname "$0")" && pwd)/../../tools/wine-run.sh" "$@"
rc=$?
WINEPREFIX="$prefix" wineserver -k >/dev/null 2>&1 </dev/null || true
exit $rc
