#!/usr/bin/env bash
# make bench: the benchmark programs of the build are in BUILD_DIR/bin/bench (run one with tools/wine-run.sh);
# this script runs the ones that measure the program as a user meets it, each figure with its peer:
#   - host output to the screen of a real ANSI session over loopback telnet, TCP direct and SSH, with libvterm on
#     the same bytes and OpenSSH's ssh client (same sshd, same cipher and MAC) beside it;
#   - key-to-host latency of ten busy sessions against the configured transmit wait;
#   - CPU and private memory of ten idle sessions (tools/bench-idle.sh).
#   tools/bench.sh [BUILD_DIR]          BENCH_MB (default 5) sets the size of the host file, BENCH_SSH_MB
#                                       (default 50) that of the file both SSH clients are timed on
#   BENCH_ONLY=throughput|latency|idle  runs one part
set -euo pipefail
# The program is measured as `make run` runs it: without the heap checks the test programs run with.
export WINEDEBUG=${WINEDEBUG:--all}
here=$(cd "$(dirname "$0")" && pwd)
build_dir=$(cd "${1:-build}" && pwd)
mb=${BENCH_MB:-5}
ssh_mb=${BENCH_SSH_MB:-50}
only=${BENCH_ONLY:-}
bench="$build_dir/bin/bench"
n=$(ls "$bench"/*.exe 2>/dev/null | wc -l)
[ "$n" -gt 0 ] || { echo "bench: no benchmark programs in $bench" >&2; exit 1; }
echo "bench: $n benchmark programs in $bench (run one with tools/wine-run.sh)"

work="$build_dir/bench"
mkdir -p "$work"
telnetd_dir="$work/telnetd"
peers_dir="$work/ssh-peers"
xvfb_dir="$work/xvfb"
# The hosts' accounts read the file: a directory of its own under /tmp, readable by all.
data_dir=$(mktemp -d /tmp/olvaren-bench.XXXXXX)
chmod 755 "$data_dir"
cleanup() {
  bash "$here/../Source/OpenApps/OpenSsh/ssh_peers.sh" stop "$peers_dir" >/dev/null 2>&1 || true
  bash "$here/../Source/connections/telnetd_fixture.sh" stop "$telnetd_dir" || true
  bash "$here/xvfb-fixture.sh" stop "$xvfb_dir" || true
  rm -rf "$data_dir"
}
trap cleanup EXIT

# A host file: numbered lines of text, of the given megabytes.
write_host_file() {
  python3 - "$1" "$2" <<'PY'
import sys
path, mb = sys.argv[1], float(sys.argv[2])
want = int(mb * 1e6)
with open(path, "w") as f:
    n, size = 0, 0
    while size < want:
        n += 1
        line = f"{n:07d} the host writes this line as fast as the terminal will take it\n"
        f.write(line)
        size += len(line)
PY
  chmod 644 "$1"
}

run_throughput() {
  # Over SSH both clients are timed on a larger file: the BENCH_MB one passes in a tenth of a second, too
  # short to give a rate (OpenSSH's client read it at anything from 28 to 109 MB/s run to run on an idle
  # machine), while ten times that is read at the server's steady pace.
  # Short names: the shell's command line that cats them fits one line of the screen.
  local file="$data_dir/host" ssh_file="$data_dir/ssh"
  write_host_file "$file" "$mb"
  write_host_file "$ssh_file" "$ssh_mb"
  . "$peers_dir/ssh_peers.env"
  echo "== host output to the screen ($(stat -c %s "$file") bytes of text lines, cat by the host's shell;" \
    "over SSH $(stat -c %s "$ssh_file") bytes)"
  OLVAREN_DISPLAY=1 OLVAREN_XVFB_DIR="$xvfb_dir" OLV_BENCH_FILE="$file" OLV_BENCH_SSH_FILE="$ssh_file" \
    OLV_TELNETD_DIR="$telnetd_dir" \
    OLV_SSH_PEERS_DIR="$peers_dir" "$here/wine-run.sh" "$bench/olv_ansi_throughput_bench.exe" \
    | grep -E "MB/s|after the close|FAILED|Failure|error" || true
  echo "-- peers"
  # libvterm on the same bytes (line ends as a pty gives them), our parser and screen model beside it.
  python3 -c 'import sys; d=open(sys.argv[1],"rb").read().replace(b"\n", b"\r\n"); open(sys.argv[2],"wb").write(d)' \
    "$file" "$data_dir/host-output.crlf"
  OLVAREN_BUILD_DIR="$build_dir" bash "$here/ansi-reference.sh" bench "$data_dir/host-output.crlf"
  # OpenSSH's client on the same sshd with the cipher and MAC the session negotiates, its output read and thrown
  # away; timed from the first byte to the last, as the session is timed from Enter (the login is not counted).
  # With a terminal (-tt) the server's cat writes into a pty as the session's shell does; without one it is the
  # `ssh ... cat FILE > /dev/null` figure.
  local askpass="$peers_dir/askpass.sh"
  printf '#!/bin/sh\necho "%s"\n' "$SSH_PASSWORD" > "$askpass"
  chmod 700 "$askpass"
  local tty
  for tty in -tt -T; do
    SSH_ASKPASS="$askpass" SSH_ASKPASS_REQUIRE=force DISPLAY=:0 python3 - "$SSHD_PORT" "$SSH_USER" "$ssh_file" "$tty" <<'PY'
import os, subprocess, sys, time
port, user, path, tty = sys.argv[1:]
ssh = subprocess.Popen(["setsid", "-w", "ssh", tty, "-q", "-o", "StrictHostKeyChecking=no",
                        "-o", "UserKnownHostsFile=/dev/null", "-o", "PubkeyAuthentication=no",
                        "-o", "KexAlgorithms=diffie-hellman-group14-sha1", "-o", "HostKeyAlgorithms=ssh-rsa",
                        "-c", "aes128-cbc", "-m", "hmac-md5", "-p", port, f"{user}@127.0.0.1", f"cat {path}"],
                       stdin=subprocess.DEVNULL, stdout=subprocess.PIPE)
first, total = None, 0
while True:
    chunk = os.read(ssh.stdout.fileno(), 1 << 20)
    if not chunk:
        break
    if first is None:
        first = time.monotonic()
    total += len(chunk)
end = time.monotonic()
ssh.wait()
secs = max(end - (first or end), 1e-9)
what = "through a pty (-tt)" if tty == "-tt" else "no pty, > /dev/null"
print(f"{'OpenSSH ssh client, ' + what:<44} {total / 1e3:9.1f} kB in {secs:6.2f} s = {total / secs / 1e6:7.3f} MB/s")
PY
  done
  rm -f "$askpass"
  echo "goals: telnet at least 1 MB/s (a 5 MB cat within 5 s); ssh at least half of OpenSSH's client;"
  echo "       a host's close noticed within 1 s of it, even after a burst"
}

run_latency() {
  echo "== key-to-host latency"
  OLVAREN_DISPLAY=1 OLVAREN_XVFB_DIR="$xvfb_dir" "$here/wine-run.sh" "$bench/olv_ansi_latency_bench.exe" \
    --gtest_filter='*TenBusy*' | grep -E " ms|FAILED|Failure" || true
}

need_hosts=0
[ -z "$only" ] || [ "$only" = throughput ] || [ "$only" = latency ] && need_hosts=1
if [ "$need_hosts" = 1 ]; then
  bash "$here/xvfb-fixture.sh" start "$xvfb_dir"
  bash "$here/../Source/connections/telnetd_fixture.sh" start "$telnetd_dir"
  bash "$here/../Source/OpenApps/OpenSsh/ssh_peers.sh" start "$peers_dir" >/dev/null
fi
if [ -z "$only" ] || [ "$only" = throughput ]; then run_throughput; echo; fi
if [ -z "$only" ] || [ "$only" = latency ]; then run_latency; echo; fi
if [ -z "$only" ] || [ "$only" = idle ]; then
  echo "== ten idle sessions"
  bash "$here/bench-idle.sh" "$build_dir"
fi
