#!/usr/bin/env bash
# Runs the session-window test programs side by side, one lane each, for a number of rounds:
#   tools/session-window-lanes.sh [BUILD_DIR] [ROUNDS] [PROGRAM[:GTEST_FILTER] ...]
# Every lane has a Wine prefix of its own (OLVAREN_WINEPREFIX) and an Xvfb display of its own; the real hosts the
# programs need (telnetd, the terminal telnetd, the ssh peers, hercules, the HP 2392 capture) are started once for
# all lanes, and hercules again before each round of the 3270 lane (it keeps a device taken for a while after a
# client went). A run is bad when the program fails, times out, crashes, reports a thrown std::system_error or
# freed memory it did not own; each lane's output is kept in the output folder (LANES_OUT, default
# BUILD_DIR/lanes). Prints one line per lane and round and a last line with the count of bad runs; the exit
# code is 1 when there was one. LANES_TIMEOUT (default 900) bounds each run in seconds.
set -u

build=$(cd "${1:-build}" && pwd) || exit 2
rounds=${2:-3}
shift $(( $# > 2 ? 2 : $# ))
src=$(cd "$(dirname "$0")/.." && pwd)
programs=("$@")
if [ ${#programs[@]} -eq 0 ]; then
  programs=(olv_frontend_window_tests olv_frontend_apps_tests olv_frontend_tests 'olv_ansi_tests:-Pty*'
            'olv_vorn_tests:-Pty*:VornVoice*' 'olv_vorn_tests:VornVoice*' olv_hostemu_3270_tests
            olv_hostemu_5250_tests olv_hostemu_2392_tests olv_pmgr_tests 'olv_voice_tests:-VoiceOff*'
            'olv_voice_tests:VoiceOff*')
fi
out=${LANES_OUT:-$build/lanes}
tmo=${LANES_TIMEOUT:-900}
mkdir -p "$out"
: > "$out/summary"

fx=$build/lanes-fixtures
export OLVAREN_BUILD_DIR=$build OLVAREN_SOURCE_DIR=$src OLVAREN_HANG_SECONDS=$((tmo - 60))
export OLV_TELNETD_DIR=$fx/telnetd OLV_ANSI_TELNETD_DIR=$fx/terminal-telnetd OLV_SSH_PEERS_DIR=$fx/ssh-peers
export OLV_HERCULES_DIR=$fx/hercules-3270 OLV_HP2392_TPUT_DIR=$fx/hp2392-tput
mkdir -p "$fx"

fixtures() {
  local what=$1
  bash "$src/Source/connections/telnetd_fixture.sh" "$what" "$OLV_TELNETD_DIR"
  bash "$src/Source/ansi/terminal_telnetd_fixture.sh" "$what" "$OLV_ANSI_TELNETD_DIR"
  bash "$src/Source/OpenApps/OpenSsh/ssh_peers.sh" "$what" "$OLV_SSH_PEERS_DIR"
  if [ "$what" = start ]; then
    bash "$src/Source/hostemu/3270/hercules_fixture.sh" start "$OLV_HERCULES_DIR" 4
    bash "$src/Source/hostemu/2392/tput_fixture.sh" "$OLV_HP2392_TPUT_DIR"
  else
    bash "$src/Source/hostemu/3270/hercules_fixture.sh" stop "$OLV_HERCULES_DIR"
  fi
}
fixtures start >"$out/fixtures.log" 2>&1
trap 'fixtures stop >>"$out/fixtures.log" 2>&1' EXIT

# A display number nobody holds.
free_display() {
  local n
  for n in $(seq "$1" 399); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || { echo "$n"; return; }
  done
}

lane() {
  local n=$1 spec=$2 prog filter disp xpid r rc bad log
  prog=${spec%%:*}
  filter=
  [[ "$spec" == *:* ]] && filter=${spec#*:}
  disp=$(free_display $((200 + 3 * n)))
  Xvfb ":$disp" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 </dev/null &
  xpid=$!
  for _ in $(seq 1 50); do [ -e "/tmp/.X11-unix/X$disp" ] && break; sleep 0.1; done
  for r in $(seq 1 "$rounds"); do
    log=$out/lane$n-$prog-round$r.log
    if [ "$prog" = olv_hostemu_3270_tests ]; then
      { bash "$src/Source/hostemu/3270/hercules_fixture.sh" stop "$OLV_HERCULES_DIR"
        bash "$src/Source/hostemu/3270/hercules_fixture.sh" start "$OLV_HERCULES_DIR" 4; } >>"$out/fixtures.log" 2>&1
    fi
    ( cd "$build/bin" && env ${filter:+GTEST_FILTER=$filter} DISPLAY=":$disp" OLVAREN_DISPLAY=1 \
        OLVAREN_WINEPREFIX="$build/wine/lane$n-$prog" \
        timeout -k 10 "$tmo" "$src/tools/wine-run.sh" "tests/$prog.exe" ) >"$log" 2>&1
    rc=$?
    bad=
    [ "$rc" != 0 ] && bad="exit $rc"
    grep -q -E "freed memory it did not own|:err:heap:|warn:heap" "$log" && bad="$bad heap"
    grep -q -E "test program crashed|std::terminate|std::system_error thrown" "$log" && bad="$bad crash"
    grep -q "still runs after" "$log" && bad="$bad hang"
    echo "lane $n $spec round $r: ${bad:-good} ($(grep -c '^\[       OK' "$log") passed," \
         "$(grep -c 'left running' "$log") threads reported left)" >>"$out/summary"
  done
  kill "$xpid" 2>/dev/null
}

n=0
for spec in "${programs[@]}"; do
  n=$((n + 1))
  lane "$n" "$spec" &
  sleep 0.3   # each lane takes its display before the next looks for one
done
wait
sort -t' ' -k2,2n -k6,6n "$out/summary"
bad=$(grep -c -v ": good (" "$out/summary")
echo "bad runs: $bad of $(wc -l < "$out/summary") (logs in $out)"
[ "$bad" = 0 ]
