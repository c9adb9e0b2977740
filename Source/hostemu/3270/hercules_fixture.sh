#!/usr/bin/env bash
# Real 3270 hosts for the tests: hercules with a configuration of its own, its console port on loopback and
# one 3270 device, which shows its logo screen to a terminal that connects. s3270 (the reference 3270 client)
# reads the logo screen first, so the tests can compare what they read with it; hercules keeps a device taken
# after its terminal left until the guest system uses it again, so it is then started afresh, with the same
# configuration and port, for the tests. For the same reason every test that connects has a host of its own:
# N hosts are started, host i in DIR/i.
#   hercules_fixture.sh start DIR [N]   writes DIR/i/port, DIR/i/pid and DIR/i/s3270-screen.txt (24 lines of 80)
#   hercules_fixture.sh stop DIR
set -euo pipefail
cmd=${1:?start or stop}
dir=${2:?state directory}
count=${3:-1}

stop_host() {  # host directory
  local hdir=$1 pid
  [ -f "$hdir/pid" ] || return 0
  pid=$(cat "$hdir/pid")
  kill "$pid" 2>/dev/null || true
  for _ in $(seq 1 50); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -9 "$pid" 2>/dev/null || true
  rm -f "$hdir/pid"
}

stop_all() {
  local hdir
  for hdir in "$dir"/*/; do
    [ -d "$hdir" ] && stop_host "${hdir%/}"
  done
  return 0
}

fail() {  # message, host directory
  echo "hercules_fixture: $1" >&2
  cat "$2/hercules.log" "$2/s3270.out" 2>/dev/null >&2 || true
  stop_all
  exit 1
}

start_hercules() {  # host directory, port
  local hdir=$1 port=$2
  (cd "$hdir" && exec setsid hercules -f "$hdir/hercules.cnf" -d </dev/null >>"$hdir/hercules.log" 2>&1) &
  echo $! > "$hdir/pid"
  for _ in $(seq 1 100); do
    if python3 -c "import socket; s=socket.create_connection(('127.0.0.1', $port), 0.2); s.close()" 2>/dev/null; then
      return 0
    fi
    sleep 0.1
  done
  fail "hercules did not come up on port $port" "$hdir"
}

start_host() {  # host directory
  local hdir=$1 port
  mkdir -p "$hdir"
  port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1]); s.close()')
  cat > "$hdir/hercules.cnf" <<CNF
CPUSERIAL 000611
CPUMODEL  3090
MAINSIZE  16
NUMCPU    1
ARCHMODE  S/370
CNSLPORT  127.0.0.1:$port
0010 3270
CNF
  : > "$hdir/hercules.log"
  start_hercules "$hdir" "$port"
  for _ in $(seq 1 20); do
    printf 'Connect(127.0.0.1:%s)\nWait(15,Output)\nAscii()\nDisconnect()\nQuit()\n' "$port" |
      timeout 30 s3270 -model 3278-2 >"$hdir/s3270.out" 2>&1 || true
    if [ "$(grep -c '^data: ' "$hdir/s3270.out" || true)" -eq 24 ]; then
      break
    fi
    sleep 0.5
  done
  [ "$(grep -c '^data: ' "$hdir/s3270.out" || true)" -eq 24 ] || fail "s3270 did not read the logo screen" "$hdir"
  sed -n 's/^data: //p' "$hdir/s3270.out" > "$hdir/s3270-screen.txt"
  stop_host "$hdir"
  start_hercules "$hdir" "$port"
  printf '%s' "$port" > "$hdir/port"
}

case "$cmd" in
start)
  mkdir -p "$dir"
  stop_all
  command -v hercules >/dev/null || { echo "hercules_fixture: hercules is needed (tools/setup.sh)" >&2; exit 1; }
  command -v s3270 >/dev/null || { echo "hercules_fixture: s3270 is needed (tools/setup.sh)" >&2; exit 1; }
  for i in $(seq 1 "$count"); do
    start_host "$dir/$i"
  done
  ;;
stop)
  stop_all
  ;;
*)
  echo "usage: $0 start|stop DIR [N]" >&2
  exit 2
  ;;
esac
