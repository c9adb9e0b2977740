#!/usr/bin/env bash
# make bench: lists the benchmark programs the build made; run one with tools/wine-run.sh PROGRAM.exe
set -euo pipefail
build_dir=${1:-build}
ls "$build_dir"/bin/bench/*.exe 2>/dev/null || echo "bench: no benchmark programs in $build_dir/bin/bench"
