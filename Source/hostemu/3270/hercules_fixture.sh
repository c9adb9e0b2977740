#!/usr/bin/env bash
# A real 3270 host for the tests: hercules with a configuration of its own, its console port on loopback and
# one 3270 device, which shows its logo screen to a terminal that connects. s3270 (the reference 3270 client)
# reads the logo screen first, so the tests can compare what they read with it; hercules keeps a device taken
# after its terminal left until the guest system uses it again, so it is then started afresh, with the same
# configuration and port, for the tests.
#   hercules_fixture.sh start DIR   writes DIR/port, DIR/pid and DIR/s3270-screen.txt (24 lines of 80)
#   hercules_fixture.sh stop DIR
set -euo pipefail
cmd=${1:?start or stop}
dir=${2:?state directory}

stop() {
  if [ -f "$dir/pid" ]; then
    local pid
    pid=$(cat "$dir/pid")
    kill "$pid" 2>/dev/null || true
    for _ in $(seq 1 50); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    kill -9 "$pid" 2>/dev/null || true
    rm -f "$dir/pid"
  fi
}

case "$cmd" in
start)
  mkdir -p "$dir"
  stop
  command -v hercules >/dev/null || { echo "hercules_fixture: hercules is needed (tools/setup.sh)" >&2; exit 1; }
  command -v s3270 >/dev/null || { echo "hercules_fixture: s3270 is needed (tools/setup.sh)" >&2; exit 1; }
  port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1]); s.close()')
  cat > "$dir/hercules.cnf" <<CNF
CPUSERIAL 000611
CPUMODEL  3090
MAINSIZE  16
NUMCPU    1
ARCHMODE  S/370
CNSLPORT  127.0.0.1:$port
0010 3270
CNF
  start_hercules() {
    (cd "$dir" && exec setsid hercules -f "$dir/hercules.cnf" -d </dev/null >>"$dir/hercules.log" 2>&1) &
    echo $! > "$dir/pid"
    for _ in $(seq 1 100); do
      if python3 -c "import socket; s=socket.create_connection(('127.0.0.1', $port), 0.2); s.close()" 2>/dev/null; then
        return 0
      fi
      sleep 0.1
    done
    echo "hercules_fixture: hercules did not come up on port $port" >&2
    cat "$dir/hercules.log" >&2 || true
    stop
    exit 1
  }
  : > "$dir/hercules.log"
  start_hercules
  for _ in $(seq 1 20); do
    printf 'Connect(127.0.0.1:%s)\nWait(15,Output)\nAscii()\nDisconnect()\nQuit()\n' "$port" |
      timeout 30 s3270 -model 3278-2 >"$dir/s3270.out" 2>&1 || true
    if [ "$(grep -c '^data: ' "$dir/s3270.out" || true)" -eq 24 ]; then
      break
    fi
    sleep 0.5
  done
  if [ "$(grep -c '^data: ' "$dir/s3270.out" || true)" -ne 24 ]; then
    echo "hercules_fixture: s3270 did not read the logo screen" >&2
    cat "$dir/s3270.out" >&2
    stop
    exit 1
  fi
  sed -n 's/^data: //p' "$dir/s3270.out" > "$dir/s3270-screen.txt"
  stop
  start_hercules
  printf '%s' "$port" > "$dir/port"
  ;;
stop)
  stop
  ;;
*)
  echo "usage: $0 start|stop DIR" >&2
  exit 2
  ;;
esac
