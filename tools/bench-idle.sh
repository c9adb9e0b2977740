#!/usr/bin/env bash
# What ten idle sessions cost: the program (build/bin/Olvaren.exe) started with six ANSI sessions on the loopback
# telnetd (logged in, each at its shell prompt) and four Vorn sessions on TCP direct (each on a scripted Vorn host
# showing its first screen), left alone to settle, then watched for a while: the CPU of the program and of its
# wineserver as a share of one core, the program's private memory (its private pages as the kernel counts them,
# the figure Wine reports as the process's private bytes) and its thread count. The same without any session is
# printed first, for comparison.
#   bench-idle.sh BUILD_DIR [SETTLE_SECONDS [WATCH_SECONDS]]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build_dir=$(cd "${1:-build}" && pwd)
settle=${2:-20}
watch=${3:-30}
exe="$build_dir/bin/Olvaren.exe"
[ -f "$exe" ] || { echo "bench-idle: $exe was not built" >&2; exit 1; }

work="$build_dir/bench/idle"
mkdir -p "$work"
export OLVAREN_BUILD_DIR="$build_dir"
export WINEPREFIX="$build_dir/wine/bench-idle" WINEARCH=win32 WINEDEBUG=-all
export OLVAREN_WINEPREFIX="$WINEPREFIX"
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}

pids=()
telnetd_dir="$work/telnetd"
xvfb_dir="$work/xvfb"
cleanup() {
  wineserver -k >/dev/null 2>&1 </dev/null || true
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  bash "$here/../Source/connections/telnetd_fixture.sh" stop "$telnetd_dir" || true
  bash "$here/xvfb-fixture.sh" stop "$xvfb_dir" || true
}
trap cleanup EXIT

bash "$here/xvfb-fixture.sh" start "$xvfb_dir"
export DISPLAY=$(cat "$xvfb_dir/display")
OLVAREN_PREPARE_ONLY=1 "$here/wine-run.sh" "$exe"
bash "$here/../Source/connections/telnetd_fixture.sh" start "$telnetd_dir"
port=$(cat "$telnetd_dir/port")

reg() { wine reg add "$@" /f >/dev/null 2>&1 </dev/null; }
params='HKLM\Software\Vandelor\OpenOlvaren\Params'
put_dword() { reg "$params\\$1" /v DataSize /t REG_DWORD /d 4; reg "$params\\$1" /v Data /t REG_DWORD /d "$2"; }
put_text() {
  local hex
  hex=$(printf '%s\0' "$2" | od -An -tx1 | tr -d ' \n')
  reg "$params\\$1" /v DataSize /t REG_DWORD /d $(( ${#2} + 1 ))
  reg "$params\\$1" /v Data /t REG_BINARY /d "$hex"
}
clear_sessions() {
  wine reg delete "$params\\app" /f >/dev/null 2>&1 </dev/null || true
  # No session of the shipped defaults: they would talk to the radio link.
  local slot
  for slot in $(seq 1 10); do put_dword "app\\$slot\\type" 0; done
}

# Settings of the ten sessions: slots 1-6 ANSI (letters a-f), slots 7-10 Vorn (pids 55-58).
configure_ten() {
  local slot pid
  for slot in 1 2 3 4 5 6; do
    pid=$((96 + slot))
    put_dword "app\\$slot\\type" 1
    put_text "app\\$slot\\name" "Telnet$slot"
    put_dword "app\\$slot\\pid" "$pid"
    put_dword "app\\$pid\\host\\type" 0
    put_text "app\\$pid\\host\\addr" 127.0.0.1
    put_dword "app\\$pid\\host\\port" "$port"
    put_dword "app\\$pid\\host\\port\\default" 0
    put_dword "app\\$pid\\host\\withoutusersaction" 1
    put_dword "app\\$pid\\host\\autologinenable" 1
    put_text "app\\$pid\\host\\autologinuser" "$(cat "$telnetd_dir/user")"
    put_text "app\\$pid\\host\\autologinpword" "$(cat "$telnetd_dir/password")"
  done
  for slot in 7 8 9 10; do
    pid=$((48 + slot))
    local vport
    vport=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
    python3 "$here/vorn-host.py" "$vport" 25 "$work/vorn-host-$slot.log" </dev/null >/dev/null 2>&1 &
    pids+=($!)
    put_dword "app\\$slot\\type" 2
    put_text "app\\$slot\\name" "Vorn$slot"
    put_dword "app\\$slot\\pid" "$pid"
    put_dword "app\\$pid\\host\\type" 1
    put_text "app\\$pid\\host\\addr" 127.0.0.1
    put_dword "app\\$pid\\host\\port" "$vport"
    put_dword "app\\$pid\\host\\port\\default" 0
    put_dword "app\\$pid\\vorn\\termno" 25
  done
}

# The process of this prefix whose command line starts with the pattern (the program's own process, not the
# scripts that started it), and the prefix's wineserver.
prefix_process() {
  local p
  for p in $(pgrep -f "^$1" 2>/dev/null); do
    if tr '\0' '\n' < "/proc/$p/environ" 2>/dev/null | grep -qx "WINEPREFIX=$WINEPREFIX"; then
      echo "$p"
      return 0
    fi
  done
  return 1
}
ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }

# Starts the program, lets it settle, watches it; prints one line.
measure() {
  local label=$1
  wineserver -k >/dev/null 2>&1 </dev/null || true
  wineserver -w >/dev/null 2>&1 </dev/null || true
  "$here/wine-run.sh" "$exe" </dev/null >"$work/olvaren-$label.log" 2>&1 &
  local runner=$!
  local prog="" server=""
  for _ in $(seq 1 200); do
    prog=$(prefix_process "$exe") && break
    sleep 0.1
  done
  [ -n "$prog" ] || { echo "bench-idle: the program did not start (see $work/olvaren-$label.log)" >&2; return 1; }
  sleep "$settle"
  server=$(prefix_process '/usr/lib/wine/wineserver') || server=""
  local hz p0 s0 p1 s1 t0 t1
  hz=$(getconf CLK_TCK)
  switches() { cat /proc/"$prog"/task/*/status 2>/dev/null | awk '/^voluntary_ctxt_switches/ { n += $2 } END { print n }'; }
  local w0 w1
  p0=$(ticks "$prog"); s0=$([ -n "$server" ] && ticks "$server" || echo 0); w0=$(switches); t0=$(date +%s.%N)
  if [ -n "${BENCH_IDLE_THREADS:-}" ]; then
    for t in /proc/"$prog"/task/*; do echo "${t##*/} $(awk '/^voluntary_ctxt_switches/ { print $2 }' "$t/status")"; done > "$work/threads0"
  fi
  sleep "$watch"
  p1=$(ticks "$prog"); s1=$([ -n "$server" ] && ticks "$server" || echo 0); w1=$(switches); t1=$(date +%s.%N)
  if [ -n "${BENCH_IDLE_THREADS:-}" ]; then
    # Wake-ups per second of each thread (tid, count), the busiest first.
    for t in /proc/"$prog"/task/*; do echo "${t##*/} $(awk '/^voluntary_ctxt_switches/ { print $2 }' "$t/status")"; done > "$work/threads1"
    join "$work/threads0" "$work/threads1" | while read -r tid a b; do
      printf '%s %s\n' "$(( b - a ))" "$(cat /proc/"$prog"/task/"$tid"/comm 2>/dev/null)"
    done | awk -v s="$watch" '{ n[$2] += $1; c[$2]++ } END { for (k in n) printf "  %-16s %2d threads, %7.1f wake-ups/s in all\n", k, c[k], n[k] / s }' | sort -k4 -rn
  fi
  local private threads
  private=$(awk '/^Private_(Clean|Dirty):/ { kb += $2 } END { print kb }' "/proc/$prog/smaps_rollup")
  threads=$(awk '/^Threads:/ { print $2 }' "/proc/$prog/status")
  python3 - "$label" "$hz" "$p0" "$p1" "$s0" "$s1" "$t0" "$t1" "$private" "$threads" "$w0" "$w1" <<'PY'
import sys
label, hz, p0, p1, s0, s1, t0, t1, private, threads, w0, w1 = sys.argv[1:]
hz, secs = float(hz), float(t1) - float(t0)
prog = (float(p1) - float(p0)) / hz / secs * 100
server = (float(s1) - float(s0)) / hz / secs * 100
print(f"{label:<34} CPU {prog + server:5.2f} % of one core (program {prog:.2f} %, wineserver {server:.2f} %), "
      f"private memory {int(private) / 1024:6.1f} MB, {threads} threads, "
      f"{(int(w1) - int(w0)) / secs:.0f} thread wake-ups/s")
PY
  wineserver -k >/dev/null 2>&1 </dev/null || true
  wait "$runner" 2>/dev/null || true
}

clear_sessions
measure "no session"
configure_ten
measure "ten idle sessions (6 ANSI, 4 Vorn)"
echo "goal for ten idle sessions: under 1 % of one core and under 60 MB of private memory"
