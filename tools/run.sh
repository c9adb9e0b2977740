#!/usr/bin/env bash
# make run: starts Olvaren under Wine with its debug console on a serial line (a socat pty pair behind COM1)
# and a telnet host on loopback configured for session 1. At a terminal the console is yours (end with
# Ctrl+]); without one a few console commands are run and their answers printed.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build_dir=$(cd "${1:-build}" && pwd)
exe="$build_dir/bin/Olvaren.exe"
[ -f "$exe" ] || { echo "run: $exe was not built" >&2; exit 1; }

export OLVAREN_BUILD_DIR="$build_dir"
export WINEPREFIX="$build_dir/wine/Olvaren" WINEARCH=win32 WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
run_dir="$build_dir/run"
rm -rf "$run_dir"
mkdir -p "$run_dir"

pids=()
cleanup() {
  wineserver -k >/dev/null 2>&1 </dev/null || true
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
}
trap cleanup EXIT

OLVAREN_PREPARE_ONLY=1 "$here/wine-run.sh" "$exe"

# The loopback host: telnetd with real login prompts.
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
busybox telnetd -F -p "$port" -b 127.0.0.1 -l /bin/login </dev/null >"$run_dir/telnetd.log" 2>&1 &
pids+=($!)

# The serial line: COM1 is one end, the other end is the console terminal.
socat "pty,raw,echo=0,link=$run_dir/com1" "pty,raw,echo=0,link=$run_dir/console" </dev/null >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 1 100); do [ -e "$run_dir/com1" ] && [ -e "$run_dir/console" ] && break; sleep 0.05; done

reg() { wine reg add "$@" /f >/dev/null 2>&1 </dev/null; }
reg 'HKLM\Software\Wine\Ports' /v COM1 /t REG_SZ /d "$(readlink -f "$run_dir/com1")"

# Settings are written before the program starts, in the store's registry form: DataSize and Data.
params='HKLM\Software\Vandelor\OpenOlvaren\Params'
put_dword() { reg "$params\\$1" /v DataSize /t REG_DWORD /d 4; reg "$params\\$1" /v Data /t REG_DWORD /d "$2"; }
put_text() {
  local hex
  hex=$(printf '%s\0' "$2" | od -An -tx1 | tr -d ' \n')
  reg "$params\\$1" /v DataSize /t REG_DWORD /d $(( ${#2} + 1 ))
  reg "$params\\$1" /v Data /t REG_BINARY /d "$hex"
}
put_dword 'serial\1\mode' 2          # COM1: the debug console
put_dword 'app\1\type' 1             # session 1: ANSI terminal, session letter a
put_dword 'app\1\pid' 97
put_dword 'app\97\host\type' 0       # telnet to the loopback host
put_text 'app\97\host\addr' 127.0.0.1
put_dword 'app\97\host\port' "$port"
wineserver -k >/dev/null 2>&1 </dev/null || true   # the server reads the port map when it starts

"$here/wine-run.sh" "$exe" </dev/null >"$run_dir/olvaren.log" 2>&1 &
pids+=($!)
sleep 2

if [ -t 0 ]; then
  echo "Olvaren is running; its debug console is on this terminal (try: ver, cfg get app.97.host.port, rman)."
  echo "Ctrl+] ends the session and stops the program."
  socat "-,raw,echo=0,escape=0x1d" "$(readlink -f "$run_dir/console")"
  echo
else
  python3 - "$(readlink -f "$run_dir/console")" <<'PY'
import os, sys, time
fd = os.open(sys.argv[1], os.O_RDWR | os.O_NOCTTY)
def talk(line, wait=1.5):
    os.write(fd, line.encode() + b"\r")
    end, out = time.time() + wait, b""
    while time.time() < end:
        try:
            os.set_blocking(fd, False)
            out += os.read(fd, 4096)
        except BlockingIOError:
            time.sleep(0.05)
    sys.stdout.write(out.decode("latin-1").replace("\r", ""))
talk("")
for command in ("ver", "cfg get app.97.host.addr", "cfg get app.97.host.port", "rman"):
    talk(command)
print()
PY
fi
