#!/usr/bin/env bash
# Runs a test program with real serial lines behind its COM ports:
#   serial_pty_rig.sh PAIRS PROGRAM.exe [ARGS...]
# For pair i (1..PAIRS) a socat pty pair is created; COM<i> reaches one end and COM<i+4> the other, so a test
# opens COM<i> as the port under test and COM<i+4> as the device at the far end of the cable. The pairs are set
# in the program's own Wine prefix (the one tools/wine-run.sh gives it); the wine server reads the port map only
# when it starts, so it is restarted after the map is written.
set -u
pairs=${1:?usage: serial_pty_rig.sh PAIRS PROGRAM.exe [ARGS...]}
prog=${2:?usage: serial_pty_rig.sh PAIRS PROGRAM.exe [ARGS...]}
shift 2

here=$(cd "$(dirname "$0")" && pwd)
source_dir=${OLVAREN_SOURCE_DIR:-$(cd "$here/../../.." && pwd)}
wine_run="$source_dir/tools/wine-run.sh"
build_dir=${OLVAREN_BUILD_DIR:-$(cd "$(dirname "$prog")/../.." && pwd)}
export OLVAREN_BUILD_DIR="$build_dir"
name=$(basename "$prog" .exe)
export WINEPREFIX="$build_dir/wine/$name"
export WINEARCH=win32 WINEDEBUG=${WINEDEBUG:--all} WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}

pty_dir="$build_dir/wine/$name.ptys"
rm -rf "$pty_dir"
mkdir -p "$pty_dir"

socat_pids=()
cleanup() {
  for p in "${socat_pids[@]}"; do kill "$p" 2>/dev/null; done
  return 0
}
trap cleanup EXIT

# The wrapper makes the prefix ready (or again, when it is of an older making) before the port map is written.
OLVAREN_PREPARE_ONLY=1 "$wine_run" "$prog" >/dev/null 2>&1 </dev/null

for i in $(seq 1 "$pairs"); do
  a="$pty_dir/com$i"
  b="$pty_dir/com$((i + 4))"
  socat "pty,raw,echo=0,link=$a" "pty,raw,echo=0,link=$b" </dev/null >/dev/null 2>&1 &
  socat_pids+=($!)
done
for i in $(seq 1 "$pairs"); do
  for _ in $(seq 1 100); do
    [ -e "$pty_dir/com$i" ] && [ -e "$pty_dir/com$((i + 4))" ] && break
    sleep 0.05
  done
  # The tests of this run need the line: a pair that did not come up fails the run instead of leaving them to
  # open ports that lead nowhere.
  if [ ! -e "$pty_dir/com$i" ] || [ ! -e "$pty_dir/com$((i + 4))" ]; then
    echo "serial_pty_rig: socat made no pty pair for COM$i and COM$((i + 4))" >&2
    exit 1
  fi
done

for i in $(seq 1 "$pairs"); do
  for n in $i $((i + 4)); do
    dev=$(readlink -f "$pty_dir/com$n")
    wine reg add 'HKLM\Software\Wine\Ports' /v "COM$n" /t REG_SZ /d "$dev" /f >/dev/null 2>&1 </dev/null 9>&-
  done
done
wineserver -k >/dev/null 2>&1 </dev/null || true
wineserver -w >/dev/null 2>&1 </dev/null || true

export OLVAREN_SERIAL_PAIRS="$pairs"
"$wine_run" "$prog" "$@"
