#!/usr/bin/env bash
# make run: starts the program built in BUILD_DIR under Wine against a loopback host.
set -euo pipefail
build_dir=${1:-build}
exe="$build_dir/bin/Olvaren.exe"
if [ ! -f "$exe" ]; then
  echo "run: $exe was not built" >&2
  exit 1
fi
exec tools/wine-run.sh "$exe"
