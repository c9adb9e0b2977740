# Sourced by the scripts that start loopback servers for the tests: a server on a port that is its own.
#
# A port found free and closed again (bind to port 0, read it, close) can be taken by anything on the machine
# before the server binds it: another build tree's fixture starting at the same moment, or any outgoing
# connection, whose local port comes from the same range. The server then exits, or waits for the port, and a
# probe that only connects may reach somebody else's listener and report success. So a port counts only once
# the server's own process listens on it; an attempt that does not get there is stopped and made again with a
# fresh port.
#
#   loopback_serve NAME PIDFILE START [ARGS...]
#     For a fresh port, START PORT ARGS... starts the server in the background, in the foreground mode of the
#     server (no daemon: the process started stays the server), and writes its pid to PIDFILE; a non-zero
#     result means it failed at once. The port is the server's once that process, or a process of the session
#     it leads, listens on 127.0.0.1:PORT. Then LOOPBACK_PORT holds the port and the result is 0. An attempt
#     ends when the server ends, when another process listens on the port, or after LOOPBACK_WAIT seconds
#     (30); its server is stopped. After LOOPBACK_TRIES attempts (5) the result is 1.
#     With LOOPBACK_BUSY_LOG and LOOPBACK_BUSY_TEXT set, the text appearing in that log during the attempt
#     (a server that waits for a taken port instead of ending) also ends it.
#   loopback_try NAME PIDFILE PORT START [ARGS...]
#     One such attempt on the given port (a server started again on the port it had): result 0 or 1.
#   loopback_stop PIDFILE
#     Stops the server of PIDFILE (SIGTERM, after 5 s SIGKILL) and removes the file.

loopback_free_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1]); s.close()'
}

# Result 0: PID (or a process of its session) listens on 127.0.0.1:PORT; 1: nobody listens there yet; 2: another
# process listens there; 3: PID has ended.
loopback_listener() {  # port pid
  python3 - "$1" "$2" <<'PY'
import os, sys

port, owner = int(sys.argv[1]), sys.argv[2]

def stat(pid):
    try:
        with open("/proc/%s/stat" % pid) as f:
            text = f.read()
    except OSError:
        return None
    return text[text.rindex(")") + 2:].split()  # state, ppid, pgrp, session, ...

own = stat(owner)
if own is None or own[0] in ("Z", "X"):
    sys.exit(3)
sockets = set()
with open("/proc/net/tcp") as table:
    next(table)
    for line in table:
        fields = line.split()
        address, hexport = fields[1].split(":")
        if fields[3] == "0A" and int(hexport, 16) == port and address in ("0100007F", "00000000"):
            sockets.add("socket:[%s]" % fields[9])
if not sockets:
    sys.exit(1)
for pid in os.listdir("/proc"):
    if not pid.isdigit():
        continue
    if pid != owner:
        s = stat(pid)
        if s is None or s[3] != owner:
            continue
    try:
        fds = os.listdir("/proc/%s/fd" % pid)
    except OSError:
        continue
    for fd in fds:
        try:
            if os.readlink("/proc/%s/fd/%s" % (pid, fd)) in sockets:
                sys.exit(0)
        except OSError:
            pass
sys.exit(2)
PY
}

loopback_stop() {  # pidfile
  local pid
  [ -f "$1" ] || return 0
  pid=$(cat "$1" 2>/dev/null || true)
  if [ -n "$pid" ]; then
    kill "$pid" 2>/dev/null || true
    for _ in $(seq 1 50); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    kill -9 "$pid" 2>/dev/null || true
  fi
  rm -f "$1"
}

# One attempt on the given port; prints why it failed.
loopback_try() {  # name pidfile port start [args...]
  local name=$1 pidfile=$2 port=$3 start=$4 pid state= deadline offset=0
  shift 4
  rm -f "$pidfile"
  if [ -n "${LOOPBACK_BUSY_LOG:-}" ] && [ -f "$LOOPBACK_BUSY_LOG" ]; then
    offset=$(stat -c %s "$LOOPBACK_BUSY_LOG")
  fi
  if ! "$start" "$port" "$@"; then
    echo "$name: the server did not start on port $port" >&2
    loopback_stop "$pidfile"
    return 1
  fi
  deadline=$((SECONDS + ${LOOPBACK_WAIT:-30}))
  while :; do
    pid=$(cat "$pidfile" 2>/dev/null || true)
    [ -n "$pid" ] || break
    state=0
    loopback_listener "$port" "$pid" || state=$?
    [ "$state" = 0 ] && return 0
    if [ -n "${LOOPBACK_BUSY_LOG:-}" ] &&
       tail -c +$((offset + 1)) "$LOOPBACK_BUSY_LOG" 2>/dev/null | grep -q -- "$LOOPBACK_BUSY_TEXT"; then
      state=2
    fi
    [ "$state" = 1 ] && [ "$SECONDS" -lt "$deadline" ] || break
    sleep 0.1
  done
  case "$state" in
  2) echo "$name: port $port is another process's" >&2 ;;
  3) echo "$name: the server ended before it listened on port $port" >&2 ;;
  *) echo "$name: the server did not listen on port $port" >&2 ;;
  esac
  loopback_stop "$pidfile"
  return 1
}

loopback_serve() {  # name pidfile start [args...]
  local name=$1 pidfile=$2 start=$3 port try
  shift 3
  LOOPBACK_PORT=
  for try in $(seq 1 "${LOOPBACK_TRIES:-5}"); do
    port=$(loopback_free_port)
    if loopback_try "$name" "$pidfile" "$port" "$start" "$@"; then
      LOOPBACK_PORT=$port
      return 0
    fi
  done
  echo "$name: no port of its own after ${LOOPBACK_TRIES:-5} attempts" >&2
  return 1
}
