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
. "$(dirname "${BASH_SOURCE[0]}")/../../../tools/loopback-server.sh"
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

# Writes the configuration for the console port and starts hercules. A console port that another process holds
# does not end hercules: it waits for the port, and says so in its log.
start_hercules() {  # port, host directory
  local port=$1 hdir=$2
  cat > "$hdir/hercules.cnf" <<CNF
CPUSERIAL 000611
CPUMODEL  3090
MAINSIZE  16
NUMCPU    1
ARCHMODE  S/370
CNSLPORT  127.0.0.1:$port
0010 3270
CNF
  (cd "$hdir" && exec setsid hercules -f "$hdir/hercules.cnf" -d </dev/null >>"$hdir/hercules.log" 2>&1) &
  echo $! > "$hdir/pid"
}

# Reads the logo screen with s3270; true when it read all 24 rows.
read_logo() {  # host directory, port
  local hdir=$1 port=$2
  for _ in $(seq 1 20); do
    printf 'Connect(127.0.0.1:%s)\nWait(15,Output)\nAscii()\nDisconnect()\nQuit()\n' "$port" |
      timeout 30 s3270 -model 3278-2 >"$hdir/s3270.out" 2>&1 || true
    if [ "$(grep -c '^data: ' "$hdir/s3270.out" || true)" -eq 24 ]; then
      sed -n 's/^data: //p' "$hdir/s3270.out" > "$hdir/s3270-screen.txt"
      return 0
    fi
    sleep 0.5
  done
  return 1
}

start_host() {  # host directory
  local hdir=$1 port
  mkdir -p "$hdir"
  : > "$hdir/hercules.log"
  LOOPBACK_BUSY_LOG="$hdir/hercules.log"
  LOOPBACK_BUSY_TEXT="Waiting for port"
  for _ in $(seq 1 5); do
    loopback_serve hercules_fixture "$hdir/pid" start_hercules "$hdir" || fail "hercules did not come up" "$hdir"
    port=$LOOPBACK_PORT
    read_logo "$hdir" "$port" || fail "s3270 did not read the logo screen" "$hdir"
    stop_host "$hdir"
    # The port is free again while hercules starts afresh, and can be taken meanwhile: then all again on
    # a fresh one.
    if loopback_try hercules_fixture "$hdir/pid" "$port" start_hercules "$hdir"; then
      printf '%s' "$port" > "$hdir/port"
      return 0
    fi
  done
  fail "hercules did not come up again on its port" "$hdir"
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
