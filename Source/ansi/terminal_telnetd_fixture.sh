#!/usr/bin/env bash
# A second loopback telnet host for the session tests: inetutils' telnetd, which takes the terminal type the
# client negotiates into TERM (busybox's telnetd does not negotiate it). Each connection gets its own telnetd
# (socat forks and hands it the socket). It logs in the connections fixture's test account.
#   terminal_telnetd_fixture.sh start DIR   writes DIR/port and DIR/pid
#   terminal_telnetd_fixture.sh stop DIR
set -euo pipefail
cmd=${1:?start or stop}
dir=${2:?state directory}

stop() {
  if [ -f "$dir/pid" ]; then
    kill "$(cat "$dir/pid")" 2>/dev/null || true
    rm -f "$dir/pid"
  fi
}

case "$cmd" in
start)
  mkdir -p "$dir"
  stop
  [ -x /usr/sbin/telnetd ] || { echo "terminal_telnetd_fixture: inetutils-telnetd is needed" >&2; exit 1; }
  port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1]); s.close()')
  setsid socat "TCP-LISTEN:$port,bind=127.0.0.1,reuseaddr,fork" 'EXEC:/usr/sbin/telnetd -h,nofork' \
    </dev/null >"$dir/telnetd.log" 2>&1 &
  echo $! > "$dir/pid"
  for _ in $(seq 1 50); do
    if python3 -c "import socket; s=socket.create_connection(('127.0.0.1', $port), 0.2); s.close()" 2>/dev/null; then
      printf '%s' "$port" > "$dir/port"
      exit 0
    fi
    sleep 0.1
  done
  echo "terminal_telnetd_fixture: telnetd did not come up on port $port" >&2
  stop
  exit 1
  ;;
stop)
  stop
  ;;
*)
  echo "usage: $0 start|stop DIR" >&2
  exit 2
  ;;
esac
