#!/usr/bin/env bash
# make run: starts Olvaren under Wine and shows its main window, with session 1 an ANSI terminal on a telnet host
# on loopback that logs in the test account by itself and shows its shell, the program's debug console on a serial
# line (a socat pty pair behind COM1), session 3 a Vorn terminal on a small scripted Vorn host (tools/vorn-host.py,
# TCP direct on a loopback port), and session 4 a Vorn terminal served by the program's IBM 3270 emulation from a
# local hercules (its logo screen; Source/hostemu/3270/hercules_fixture.sh starts it on a loopback port with a
# configuration of its own). Session 2 is a debug-console session only with OLVAREN_RUN_CONSOLE_WINDOW=1: such a
# session takes the console off the serial line into its window for as long as it runs. Without a display it
# starts an Xvfb of its own. At a terminal the console is yours (end with Ctrl+]); without one a few console
# commands are run and their answers printed. Either way screenshots of the main window are written to
# build/run/: main-window.png at start, ansi-shell.png once the ANSI session shows the shell, vorn-host.png once
# session 3 shows the Vorn host's answer to a typed entry, and vorn-3270.png once session 4 is brought to the
# front (the program is left showing it).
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
telnetd_dir=
hercules_dir=
cleanup() {
  wineserver -k >/dev/null 2>&1 </dev/null || true
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  [ -z "$telnetd_dir" ] || bash "$here/../Source/connections/telnetd_fixture.sh" stop "$telnetd_dir" || true
  [ -z "$hercules_dir" ] || bash "$here/../Source/hostemu/3270/hercules_fixture.sh" stop "$hercules_dir" || true
}
trap cleanup EXIT

OLVAREN_PREPARE_ONLY=1 "$here/wine-run.sh" "$exe"

# The loopback host: the tests' telnetd with real login prompts and their test account (its password is kept by
# the fixture, readable by root only).
telnetd_dir="$run_dir/telnetd"
bash "$here/../Source/connections/telnetd_fixture.sh" start "$telnetd_dir"
port=$(cat "$telnetd_dir/port")

# The Vorn host: a scripted TCP-direct controller for terminal 25, on a port it binds itself and reports.
rm -f "$run_dir/vorn-host.port"
python3 "$here/vorn-host.py" 0 25 "$run_dir/vorn-host.log" "$run_dir/vorn-host.port" </dev/null >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 1 200); do [ -s "$run_dir/vorn-host.port" ] && break; sleep 0.05; done
[ -s "$run_dir/vorn-host.port" ] || { echo "run: the Vorn host did not start (see $run_dir/vorn-host.log)" >&2; exit 1; }
vorn_port=$(cat "$run_dir/vorn-host.port")

# The 3270 host: hercules on a loopback port, showing its logo screen to the 3270 emulation.
hercules_dir="$run_dir/hercules"
bash "$here/../Source/hostemu/3270/hercules_fixture.sh" start "$hercules_dir"
hercules_port=$(cat "$hercules_dir/1/port")

# The serial line: COM1 is one end, the other end is the console terminal.
socat "pty,raw,echo=0,link=$run_dir/com1" "pty,raw,echo=0,link=$run_dir/console" </dev/null >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 1 100); do [ -e "$run_dir/com1" ] && [ -e "$run_dir/console" ] && break; sleep 0.05; done

reg() { wine reg add "$@" /f >/dev/null 2>&1 </dev/null; }
reg 'HKLM\Software\Wine\Ports' /v COM1 /t REG_SZ /d "$(readlink -f "$run_dir/com1")"

# Settings are written before the program starts, in the store's registry form: DataSize and Data. The prefix
# outlives a run: what an earlier run (or the user at the console) stored goes first, so the sessions are the
# ones below.
params='HKLM\Software\Vandelor\OpenOlvaren\Params'
wine reg delete "$params" /f >/dev/null 2>&1 </dev/null || true
put_dword() { reg "$params\\$1" /v DataSize /t REG_DWORD /d 4; reg "$params\\$1" /v Data /t REG_DWORD /d "$2"; }
put_text() {
  local hex
  hex=$(printf '%s\0' "$2" | od -An -tx1 | tr -d ' \n')
  reg "$params\\$1" /v DataSize /t REG_DWORD /d $(( ${#2} + 1 ))
  reg "$params\\$1" /v Data /t REG_BINARY /d "$hex"
}
put_dword 'serial\1\mode' 2          # COM1: the debug console
put_dword 'app\1\type' 1             # session 1: ANSI terminal on the loopback telnet host
put_text 'app\1\name' Telnet
put_dword 'app\1\pid' 97             # 'a': its settings are app.97.*, its console command "ansi"
put_dword 'app\97\host\type' 0       # telnet to the loopback host, logging in the test account
put_text 'app\97\host\addr' 127.0.0.1
put_dword 'app\97\host\port' "$port"
put_dword 'app\97\host\port\default' 0
put_dword 'app\97\host\withoutusersaction' 1
put_dword 'app\97\host\autologinenable' 1
put_text 'app\97\host\autologinuser' "$(cat "$telnetd_dir/user")"
put_text 'app\97\host\autologinpword' "$(cat "$telnetd_dir/password")"
put_dword 'app\97\ansi\screen\fontsize\default\rownum' 24   # the whole 24 x 80 page in view
put_dword 'app\97\ansi\screen\fontsize\default\colnum' 80
put_dword 'app\97\ansi\editmode\autowrap' 1   # long lines wrap, as a shell user expects
if [ "${OLVAREN_RUN_CONSOLE_WINDOW:-0}" = 1 ]; then
  put_dword 'app\2\type' 7           # session 2: the debug console in a window; it takes the console off COM1
  put_text 'app\2\name' Console
fi
put_dword 'app\3\type' 2             # session 3: Vorn terminal on the scripted Vorn host
put_text 'app\3\name' Vorn
put_dword 'app\3\pid' 51             # '3': its settings are app.51.*, its console command "vor3"
put_dword 'app\51\host\type' 1       # TCP direct to the loopback Vorn host
put_text 'app\51\host\addr' 127.0.0.1
put_dword 'app\51\host\port' "$vorn_port"
put_dword 'app\51\host\port\default' 0
put_dword 'app\51\vorn\termno' 25
put_dword 'app\51\vorn\screen\fontsize\rownum' 24   # the whole 24 x 80 page in view
put_dword 'app\51\vorn\screen\fontsize\colnum' 80
put_dword 'app\4\type' 2             # session 4: Vorn terminal served by the IBM 3270 emulation
put_text 'app\4\name' 3270
put_dword 'app\4\pid' 52             # '4': its settings are app.52.*
put_dword 'app\52\host\type' 100    # the in-process IBM 3270 emulation, its host the local hercules
put_text 'app\52\host\addr' 127.0.0.1
put_dword 'app\52\host\port' "$hercules_port"
put_dword 'app\52\host\port\default' 0
put_dword 'app\52\vorn\screen\fontsize\rownum' 24   # the whole 24 x 80 host screen in view
put_dword 'app\52\vorn\screen\fontsize\colnum' 80
wineserver -k >/dev/null 2>&1 </dev/null || true   # the server reads the port map when it starts

# A display: the caller's, or an Xvfb of our own.
if [ -z "${DISPLAY:-}" ]; then
  for n in $(seq 60 89); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
    Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp </dev/null >/dev/null 2>&1 &
    pids+=($!)
    for _ in $(seq 1 50); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
    export DISPLAY=":$n"
    echo "run: no display given; Olvaren runs on its own Xvfb display $DISPLAY"
    break
  done
fi

"$here/wine-run.sh" "$exe" </dev/null >"$run_dir/olvaren.log" 2>&1 &
olvaren=$!
pids+=($olvaren)

main_window=
for _ in $(seq 1 100); do
  main_window=$(xdotool search --onlyvisible --name "Orrim Olvaren" 2>/dev/null | head -1) && [ -n "$main_window" ] && break
  sleep 0.1
done
if [ -z "$main_window" ]; then
  echo "run: the main window did not appear; see $run_dir/olvaren.log" >&2
  exit 1
fi
sleep 1   # the first paint
shot="$run_dir/main-window.png"
if import -display "$DISPLAY" -window "$main_window" "$shot" 2>/dev/null; then
  echo "run: a screenshot of the main window is in $shot"
fi
# Session 1 logs in by itself: the launcher's digit 1 shows it, and once the test account's shell runs, the
# window shows its prompt.
xdotool windowfocus "$main_window" key 1 2>/dev/null || true
user=$(cat "$telnetd_dir/user")
for _ in $(seq 1 150); do pgrep -u "$user" >/dev/null 2>&1 && break; sleep 0.1; done
sleep 1.5   # the prompt arrives and the window's next refresh paints it
shot="$run_dir/ansi-shell.png"
if import -display "$DISPLAY" -window "$main_window" "$shot" 2>/dev/null; then
  echo "run: a screenshot of session 1, the ANSI terminal logged in to the loopback host, is in $shot"
fi

# Session 3 shows the Vorn host's first screen (Ctrl+Alt+3, its session hot key); a word typed into its entry field
# and Enter reach the host as a reply, which it answers with a screen that shows what arrived.
xdotool windowfocus "$main_window" key ctrl+alt+3 2>/dev/null || true
for _ in $(seq 1 100); do grep -q "b'I'" "$run_dir/vorn-host.log" 2>/dev/null && break; sleep 0.1; done
sleep 1   # the first screen is drawn and the field takes keys
xdotool windowfocus "$main_window" type --delay 60 "Olvaren" 2>/dev/null || true
xdotool windowfocus "$main_window" key Return 2>/dev/null || true
for _ in $(seq 1 100); do grep -q "Olvaren" "$run_dir/vorn-host.log" 2>/dev/null && break; sleep 0.1; done
sleep 1   # the host's answer arrives and the window's next refresh paints it
shot="$run_dir/vorn-host.png"
if import -display "$DISPLAY" -window "$main_window" "$shot" 2>/dev/null; then
  echo "run: a screenshot of session 3, the Vorn terminal with the scripted host's answer to a typed entry, is in $shot"
fi

# Session 4 shows hercules' logo, served by the 3270 emulation: Ctrl+Alt+4 is the session hot key for 4.
xdotool windowfocus "$main_window" key ctrl+alt+4 2>/dev/null || true
sleep 1   # the window's next refresh paints the page
shot="$run_dir/vorn-3270.png"
if import -display "$DISPLAY" -window "$main_window" "$shot" 2>/dev/null; then
  echo "run: a screenshot of session 4, the Vorn terminal served by the 3270 emulation from hercules, is in $shot"
fi

# Closes the main window as the user would (Alt+F4, allowed at the start-up security level) and waits for the
# program's shut-down.
close_program() {
  xdotool windowfocus "$main_window" key alt+F4 2>/dev/null || true
  for _ in $(seq 1 100); do kill -0 "$olvaren" 2>/dev/null || return 0; sleep 0.1; done
}

if [ "${OLVAREN_RUN_CONSOLE_WINDOW:-0}" = 1 ]; then
  echo "Olvaren is running; its debug console is in session 2's window (pick Console in the launcher), not on COM1."
  if [ -t 0 ]; then
    read -r -p "Press Enter to stop the program. " _ || true
  else
    sleep 5
  fi
  close_program
elif [ -t 0 ]; then
  echo "Olvaren is running; its debug console is on this terminal (try: ver, cfg get app.97.host.port, rman, sysmon)."
  echo "Ctrl+] ends the session and stops the program."
  socat "-,raw,echo=0,escape=0x1d" "$(readlink -f "$run_dir/console")"
  echo
  close_program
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
    sys.stdout.write(out.decode("latin-1").replace("\x1b[K", "").replace("\r", ""))
talk("")
for command in ("ver", "cfg get app.1.type", "cfg get app.97.host.port", "sysmon", "rman", "vor3 p", "vor4 p"):
    talk(command)
print()
PY
  close_program
fi
