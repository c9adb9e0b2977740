#!/usr/bin/env bash
# A second loopback telnet host for the session tests: inetutils' telnetd, which takes the terminal type the
# client negotiates into TERM (busybox's telnetd does not negotiate it). Each connection gets its own telnetd
# (socat forks and hands it the socket). It logs in the connections fixture's test account.
#   terminal_telnetd_fixture.sh start DIR   writes DIR/port and DIR/pid
#   terminal_telnetd_fixture.sh stop DIR
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/../../tools/loopback-server.sh"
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
  telnetd_start() {  # port
    setsid socat "TCP-LISTEN:$1,bind=127.0.0.1,reuseaddr,fork" 'EXEC:/usr/sbin/telnetd -h,nofork' \
      </dev/null >>"$dir/telnetd.log" 2>&1 &
    echo $! > "$dir/pid"
  }
  : > "$dir/telnetd.log"
  loopback_serve terminal_telnetd_fixture "$dir/pid" telnetd_start || exit 1
  printf '%s' "$LOOPBACK_PORT" > "$dir/port"
  ;;
stop)
  stop
  ;;
*)
  echo "usage: $0 start|stop DIR" >&2
  exit 2
  ;;
esac
