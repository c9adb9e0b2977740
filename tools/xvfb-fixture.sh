#!/usr/bin/env bash
# The one X display that every GUI test program of a build tree shares (a ctest fixture):
#   xvfb-fixture.sh start DIR   starts Xvfb on a free display number and writes DIR/display (":N") and DIR/pid
#   xvfb-fixture.sh stop DIR    stops the Xvfb started by "start"
# tools/wine-run.sh takes the display from DIR/display when OLVAREN_XVFB_DIR names DIR.
set -euo pipefail

cmd=${1:?start or stop}
dir=${2:?state directory}

stop() {
  if [ -f "$dir/pid" ]; then
    kill "$(cat "$dir/pid")" 2>/dev/null || true
    rm -f "$dir/pid"
  fi
  rm -f "$dir/display"
}

case "$cmd" in
start)
  mkdir -p "$dir"
  stop
  rm -f "$dir/displayfd"
  # Xvfb picks a free display number itself and writes it to the descriptor; no race with other trees.
  setsid Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$dir/displayfd" </dev/null >"$dir/xvfb.log" 2>&1 &
  echo $! > "$dir/pid"
  for _ in $(seq 1 100); do
    if [ -s "$dir/displayfd" ]; then
      n=$(tr -dc '0-9' < "$dir/displayfd")
      if [ -n "$n" ] && [ -e "/tmp/.X11-unix/X$n" ]; then
        printf ':%s' "$n" > "$dir/display"
        exit 0
      fi
    fi
    kill -0 "$(cat "$dir/pid")" 2>/dev/null || break
    sleep 0.05
  done
  echo "xvfb-fixture: Xvfb did not start (see $dir/xvfb.log)" >&2
  stop
  exit 1
  ;;
stop)
  stop
  ;;
*)
  echo "xvfb-fixture: unknown command $cmd" >&2
  exit 2
  ;;
esac
