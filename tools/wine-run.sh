#!/usr/bin/env bash
# Runs one Windows program of the build under Wine:
#   tools/wine-run.sh PROGRAM.exe [ARGS...]
# The Wine prefix belongs to the build tree (OLVAREN_BUILD_DIR, or the build tree the program lies in), so no
# prefix left on the machine is ever used. The wineserver is kept running between programs (starts cost
# milliseconds instead of seconds); WINEDEBUG is quiet. With OLVAREN_DISPLAY=1 and no DISPLAY set, a private
# Xvfb display is started for this run.
set -u

prog=${1:?usage: wine-run.sh PROGRAM.exe [ARGS...]}
shift

# Close every descriptor a caller leaked to us (ctest does): a wineserver started from here outlives this run,
# and a pipe it held open would keep the caller waiting for end of file.
for fd in $(ls /proc/$$/fd); do
  [ "$fd" -gt 2 ] && eval "exec $fd>&-" 2>/dev/null
done

find_build_dir() {
  local d
  d=$(cd "$(dirname "$1")" && pwd)
  while [ "$d" != "/" ]; do
    [ -f "$d/CMakeCache.txt" ] && { echo "$d"; return; }
    d=$(dirname "$d")
  done
  dirname "$1"
}

build_dir=${OLVAREN_BUILD_DIR:-$(find_build_dir "$prog")}
export WINEPREFIX=${OLVAREN_WINEPREFIX:-$build_dir/wineprefix}
export WINEARCH=win32
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}

# One prefix creation at a time; ctest runs several programs at once.
mkdir -p "$(dirname "$WINEPREFIX")"
(
  flock 9
  if [ ! -f "$WINEPREFIX/.olvaren-ready" ]; then
    rm -rf "$WINEPREFIX"
    wineboot -i >/dev/null 2>&1 </dev/null 9>&-
    touch "$WINEPREFIX/.olvaren-ready"
  fi
  # A persistent server, detached from our output so that nothing waits on it.
  wineserver -p >/dev/null 2>&1 </dev/null 9>&- || true
) 9>"$WINEPREFIX.lock"

xvfb_pid=
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  return 0
}
trap cleanup EXIT

if [ "${OLVAREN_DISPLAY:-0}" = "1" ] && [ -z "${DISPLAY:-}" ]; then
  for n in $(seq 90 189); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
    Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 </dev/null &
    xvfb_pid=$!
    for _ in $(seq 1 50); do
      [ -e "/tmp/.X11-unix/X$n" ] && break
      sleep 0.1
    done
    if kill -0 "$xvfb_pid" 2>/dev/null; then
      export DISPLAY=":$n"
      break
    fi
    xvfb_pid=
  done
fi

wine "$prog" "$@"
rc=$?
exit $rc
