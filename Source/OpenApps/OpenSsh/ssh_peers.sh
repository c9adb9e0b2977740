#!/usr/bin/env bash
# Starts or stops the SSH servers the client's tests talk to, all on free loopback ports:
#   ssh_peers.sh start DIR    ssh_peers.sh stop DIR
# start writes DIR/ssh_peers.env with the ports and the test account. Servers: sshd (password login, the
# legacy algorithms the client offers, a banner), sshd with a small rekey limit, sshd without password
# login, and Dropbear in its stock configuration.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/../../../tools/loopback-server.sh"

cmd=${1:?usage: ssh_peers.sh start|stop DIR}
dir=$(realpath -m "${2:?usage: ssh_peers.sh start|stop DIR}")
# One test account per state directory, so that fixtures running side by side never change each other's password.
user=olvssh$(printf '%s' "$dir" | md5sum | cut -c1-6)

stop_all() {
  local f
  for f in "$dir"/*.pid; do
    [ -f "$f" ] || continue
    pid=$(cat "$f" 2>/dev/null || true)
    [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
    rm -f "$f"
  done
}

if [ "$cmd" = stop ]; then
  stop_all
  # The test account keeps no usable password once its servers are gone.
  id "$user" >/dev/null 2>&1 && usermod -L "$user" 2>/dev/null || true
  rm -f "$dir/ssh_peers.env"
  exit 0
fi

mkdir -p "$dir"
stop_all

# The test account gets a fresh random password on every start; the tests read it from the env file.
password="Olv-$(head -c 12 /dev/urandom | od -An -tx1 | tr -d ' \n')"
if ! id "$user" >/dev/null 2>&1; then
  useradd -m -s /bin/sh "$user"
fi
echo "$user:$password" | chpasswd

[ -f "$dir/sshd_rsa" ] || ssh-keygen -q -t rsa -b 2048 -N '' -f "$dir/sshd_rsa" >/dev/null
[ -f "$dir/dropbear_rsa" ] || dropbearkey -t rsa -s 2048 -f "$dir/dropbear_rsa" >/dev/null 2>&1
mkdir -p /run/sshd
chmod 0755 /run/sshd
printf 'Olvaren test server banner\r\n' > "$dir/banner.txt"

# Writes the configuration of sshd NAME for PORT with the extra lines and starts it in the foreground mode, so
# that a port it cannot bind ends the process.
sshd_start() { # port name extra...
  local port=$1 name=$2
  shift 2
  cat > "$dir/$name.conf" <<CONF
Port $port
ListenAddress 127.0.0.1
HostKey $dir/sshd_rsa
PidFile $dir/$name.pid
UsePAM no
KbdInteractiveAuthentication no
PermitRootLogin no
AuthorizedKeysFile none
StrictModes no
LoginGraceTime 60
KexAlgorithms +diffie-hellman-group14-sha1,diffie-hellman-group1-sha1
HostKeyAlgorithms +ssh-rsa
Ciphers +3des-cbc,aes128-cbc,aes192-cbc,aes256-cbc
MACs +hmac-md5,hmac-sha1-96,hmac-md5-96
CONF
  local line
  for line in "$@"; do echo "$line" >> "$dir/$name.conf"; done
  /usr/sbin/sshd -t -f "$dir/$name.conf" || return 1
  # Detached from every descriptor of the caller: ctest waits for its pipes to close.
  setsid /usr/sbin/sshd -D -f "$dir/$name.conf" -E "$dir/$name.log" </dev/null >/dev/null 2>&1 &
  echo $! > "$dir/$name.pid"
}

dropbear_start() { # port
  setsid dropbear -F -r "$dir/dropbear_rsa" -p "127.0.0.1:$1" -P "$dir/dropbear.pid" -E \
    </dev/null >/dev/null 2>>"$dir/dropbear.log" &
  echo $! > "$dir/dropbear.pid"
}

loopback_serve ssh_peers "$dir/sshd.pid" sshd_start sshd "PasswordAuthentication yes" "Banner $dir/banner.txt"
sshd_port=$LOOPBACK_PORT
loopback_serve ssh_peers "$dir/sshd_rekey.pid" sshd_start sshd_rekey "PasswordAuthentication yes" "RekeyLimit 64K"
rekey_port=$LOOPBACK_PORT
loopback_serve ssh_peers "$dir/sshd_nopw.pid" sshd_start sshd_nopw "PasswordAuthentication no"
nopw_port=$LOOPBACK_PORT
: > "$dir/dropbear.log"
loopback_serve ssh_peers "$dir/dropbear.pid" dropbear_start
dropbear_port=$LOOPBACK_PORT

umask 077
cat > "$dir/ssh_peers.env" <<ENV
SSHD_PORT=$sshd_port
SSHD_REKEY_PORT=$rekey_port
SSHD_NOPW_PORT=$nopw_port
DROPBEAR_PORT=$dropbear_port
SSH_USER=$user
SSH_PASSWORD=$password
ENV
echo "ssh_peers: sshd $sshd_port, rekey $rekey_port, no-password $nopw_port, dropbear $dropbear_port"
