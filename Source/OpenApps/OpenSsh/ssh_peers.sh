#!/usr/bin/env bash
# Starts or stops the SSH servers the client's tests talk to, all on free loopback ports:
#   ssh_peers.sh start DIR    ssh_peers.sh stop DIR
# start writes DIR/ssh_peers.env with the ports and the test account. Servers: sshd (password login, the
# legacy algorithms the client offers, a banner), sshd with a small rekey limit, sshd without password
# login, and Dropbear in its stock configuration.
set -euo pipefail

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

free_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1]); s.close()'
}

[ -f "$dir/sshd_rsa" ] || ssh-keygen -q -t rsa -b 2048 -N '' -f "$dir/sshd_rsa" >/dev/null
[ -f "$dir/dropbear_rsa" ] || dropbearkey -t rsa -s 2048 -f "$dir/dropbear_rsa" >/dev/null 2>&1
mkdir -p /run/sshd
chmod 0755 /run/sshd
printf 'Olvaren test server banner\r\n' > "$dir/banner.txt"

sshd_conf() { # name port extra...
  local name=$1 port=$2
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
  /usr/sbin/sshd -t -f "$dir/$name.conf"
  # Detached from every descriptor of the caller: ctest waits for its pipes to close.
  /usr/sbin/sshd -f "$dir/$name.conf" -E "$dir/$name.log" </dev/null >/dev/null 2>&1
}

sshd_port=$(free_port)
sshd_conf sshd "$sshd_port" "PasswordAuthentication yes" "Banner $dir/banner.txt"
rekey_port=$(free_port)
sshd_conf sshd_rekey "$rekey_port" "PasswordAuthentication yes" "RekeyLimit 64K"
nopw_port=$(free_port)
sshd_conf sshd_nopw "$nopw_port" "PasswordAuthentication no"

dropbear_port=$(free_port)
dropbear -r "$dir/dropbear_rsa" -p "127.0.0.1:$dropbear_port" -P "$dir/dropbear.pid" -E </dev/null >/dev/null 2>"$dir/dropbear.log"

wait_port() {
  local port=$1 n
  for n in $(seq 1 100); do
    python3 -c "import socket,sys; s=socket.socket(); s.settimeout(0.2); sys.exit(s.connect_ex(('127.0.0.1',$port)))" && return 0
    sleep 0.1
  done
  echo "ssh_peers: nothing listens on port $port" >&2
  return 1
}
for p in "$sshd_port" "$rekey_port" "$nopw_port" "$dropbear_port"; do wait_port "$p"; done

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
