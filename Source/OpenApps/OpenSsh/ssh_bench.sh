#!/usr/bin/env bash
# Throughput host -> terminal against sshd on loopback: this client under Wine, then OpenSSH's own ssh
# client with the same algorithms over the same loopback, in one run.
#   ssh_bench.sh BUILD_DIR [MEGABYTES]
set -euo pipefail
build=${1:?usage: ssh_bench.sh BUILD_DIR [MEGABYTES]}
mb=${2:-64}
here=$(cd "$(dirname "$0")" && pwd)
peers="$build/ssh-bench-peers"
bash "$here/ssh_peers.sh" start "$peers" >/dev/null
trap 'bash "$here/ssh_peers.sh" stop "$peers"' EXIT
. "$peers/ssh_peers.env"

# With the radio manager's 1,024-byte receive buffer, and with a 16 KiB one.
"$here/../../../tools/wine-run.sh" "$build/bin/bench/olv_openssh_bench.exe" "Z:$peers/ssh_peers.env" "$mb" 1024
"$here/../../../tools/wine-run.sh" "$build/bin/bench/olv_openssh_bench.exe" "Z:$peers/ssh_peers.env" "$mb" 16384
# Typed lines towards the server.
"$here/../../../tools/wine-run.sh" "$build/bin/bench/olv_openssh_bench.exe" "Z:$peers/ssh_peers.env" "$mb" 16384 up

askpass="$peers/askpass.sh"
printf '#!/bin/sh\necho "%s"\n' "$SSH_PASSWORD" > "$askpass"
chmod 700 "$askpass"
start=$(date +%s.%N)
bytes=$(SSH_ASKPASS="$askpass" SSH_ASKPASS_REQUIRE=force DISPLAY=:0 setsid -w ssh -tt -q \
  -o StrictHostKeyChecking=no -o UserKnownHostsFile=/dev/null -o PubkeyAuthentication=no \
  -o KexAlgorithms=diffie-hellman-group14-sha1 -o HostKeyAlgorithms=ssh-rsa -c aes128-ctr -m hmac-md5 \
  -p "$SSHD_PORT" "$SSH_USER@127.0.0.1" "head -c $((mb * 1024 * 1024)) /dev/zero | tr '\\000' x" </dev/null | wc -c)
end=$(date +%s.%N)
rm -f "$askpass"
python3 -c "b=$bytes/1048576; t=$end-$start; print(f'OpenSSH ssh client (aes128-ctr, hmac-md5): {b:.1f} MB in {t:.2f} s = {b/t:.1f} MB/s')"
