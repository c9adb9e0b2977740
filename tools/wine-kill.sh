#!/usr/bin/env bash
# Stops every Wine server of one build tree: tools/wine-kill.sh [BUILD_DIR]
# Wine takes only an absolute prefix path (a relative one is refused and nothing is stopped).
build_dir=$(cd "${1:-build}" 2>/dev/null && pwd) || exit 0
for prefix in "$build_dir"/wine/*/; do
  [ -d "$prefix" ] && WINEPREFIX="${prefix%/}" wineserver -k >/dev/null 2>&1 || true
done
exit 0
