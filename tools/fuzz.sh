#!/usr/bin/env bash
# Runs the native fuzz targets (native/FuzzTargets.cmake).
#   fuzz.sh run NAME BINARY SEEDS WORKDIR SECONDS   one target: its seed corpus, then new inputs for SECONDS
#   fuzz.sh all BUILD_DIR SECONDS [JOBS]            every target, JOBS at a time, with a summary line each
# A crash, a leak, a sanitizer report or a slow input ends the run with a failure; the input is kept in
# WORKDIR/NAME/artifacts and can be replayed with `BINARY FILE`. New inputs found go to WORKDIR/NAME/corpus
# (never into the committed seeds).
set -euo pipefail

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

run_one() {
  local name=$1 binary=$2 seeds=$3 workdir=$4 seconds=$5
  if [ ! -x "$binary" ]; then
    echo "fuzz: $name: no target at $binary (is the native build done?)" >&2
    return 1
  fi
  if [ ! -d "$seeds" ] || [ -z "$(ls -A "$seeds")" ]; then
    echo "fuzz: $name: no seed corpus in $seeds" >&2
    return 1
  fi
  local dir="$workdir/$name"
  mkdir -p "$dir/corpus" "$dir/artifacts"
  "$binary" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 -print_final_stats=1 \
    -artifact_prefix="$dir/artifacts/" "$dir/corpus" "$seeds"
}

case ${1:-} in
  run)
    shift
    [ $# -eq 5 ] || { echo "usage: fuzz.sh run NAME BINARY SEEDS WORKDIR SECONDS" >&2; exit 2; }
    run_one "$@"
    ;;
  all)
    build=${2:?usage: fuzz.sh all BUILD_DIR SECONDS [JOBS]}
    seconds=${3:-300}
    jobs=${4:-4}
    list="$build/native/core/fuzz-targets.txt"
    [ -f "$list" ] || { echo "fuzz: no target list at $list (run make build first)" >&2; exit 1; }
    logs="$build/native/core/fuzz/logs"
    mkdir -p "$logs"
    summary() {  # name seconds log verdict
      local runs
      runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$3" | tail -n 1 | grep -o '[0-9]*$' || true)
      printf '%-24s %-7s %5ss %12s runs  %s\n' "$1" "$4" "$2" "${runs:-?}" "$3"
    }
    one() {
      local log="$logs/$1.log"
      if run_one "$1" "$2" "$3" "$build/native/core/fuzz" "$seconds" >"$log" 2>&1; then
        summary "$1" "$seconds" "$log" ok
      else
        summary "$1" "$seconds" "$log" FAILED
        touch "$logs/$1.failed"
      fi
    }
    rm -f "$logs"/*.failed
    mapfile -t targets <"$list"  # read whole first: a configure run rewrites the list
    for line in "${targets[@]}"; do
      read -r name binary seeds <<<"$line"
      [ -n "$name" ] && [ -n "$seeds" ] || continue
      while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do
        wait -n || true
      done
      one "$name" "$binary" "$seeds" &
    done
    wait
    if ls "$logs"/*.failed >/dev/null 2>&1; then
      exit 1
    fi
    ;;
  *)
    echo "usage: fuzz.sh run NAME BINARY SEEDS WORKDIR SECONDS | fuzz.sh all BUILD_DIR SECONDS [JOBS]" >&2
    exit 2
    ;;
esac
