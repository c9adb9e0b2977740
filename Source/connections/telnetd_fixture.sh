#!/usr/bin/env bash
# Test host for the telnet-direct tests: a real telnetd on a free loopback port with a test account, so the
# prompts, the password check and the shell are the real ones.
#   telnetd_fixture.sh start DIR   creates the account (random password, kept for later runs), starts telnetd,
#                                  and writes DIR/port, DIR/user, DIR/password (mode 600) and DIR/pid
#   telnetd_fixture.sh stop DIR    stops the telnetd started by "start"
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/../../tools/loopback-server.sh"

cmd=${1:?start or stop}
dir=${2:?state directory}
user=olvtelnet

stop() {
  if [ -f "$dir/pid" ]; then
    pid=$(cat "$dir/pid")
    kill "$pid" 2>/dev/null || true
    rm -f "$dir/pid"
  fi
}

case "$cmd" in
start)
  mkdir -p "$dir"
  chmod 700 "$dir"
  stop
  [ "$(id -u)" = 0 ] || { echo "telnetd_fixture: must run as root to create the test account" >&2; exit 1; }
  umask 077
  # One password for every fixture on the machine, kept outside the work tree: fixtures of several build trees
  # may run at once, and a fresh password for one would lock the others out.
  secret_dir=${OLVAREN_CACHE:-/var/cache/olvaren}
  mkdir -p "$secret_dir"
  exec 8>"$secret_dir/$user.lock"
  flock 8
  if ! id "$user" >/dev/null 2>&1; then
    useradd -m -s /bin/sh "$user"
    rm -f "$secret_dir/$user.password"
  fi
  if [ -s "$secret_dir/$user.password" ]; then
    password=$(cat "$secret_dir/$user.password")
  else
    password=$(head -c 18 /dev/urandom | base64 | tr -dc 'A-Za-z0-9' | head -c 16)
    echo "$user:$password" | chpasswd
    printf '%s' "$password" > "$secret_dir/$user.password"
  fi
  flock -u 8
  exec 8>&-
  printf '%s' "$password" > "$dir/password"
  printf '%s' "$user" > "$dir/user"
  # The list is read whole: busybox writes it name by name, and a reader that stopped at the first match would
  # end the writer with SIGPIPE, which pipefail takes for "no telnetd".
  if ! [ -x /bin/busybox ] || ! grep -qx telnetd <<<"$(/bin/busybox --list)"; then
    echo "telnetd_fixture: busybox-static with telnetd is needed" >&2
    exit 1
  fi
  telnetd_start() {  # port
    setsid /bin/busybox telnetd -F -p "$1" -b 127.0.0.1 -l /bin/login </dev/null >>"$dir/telnetd.log" 2>&1 &
    echo $! > "$dir/pid"
  }
  : > "$dir/telnetd.log"
  loopback_serve telnetd_fixture "$dir/pid" telnetd_start || exit 1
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
