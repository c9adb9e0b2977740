#!/usr/bin/env bash
# Stops every Wine server of one build tree: tools/wine-kill.sh [BUILD_DIR]
build_dir=${1:-build}
for prefix in "$build_dir"/wine/*/; do
  [ -d "$prefix" ] && WINEPREFIX="${prefix%/}" wineserver -k >/dev/null 2>&1 || true
done
exit 0
