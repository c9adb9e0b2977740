#!/usr/bin/env bash
# Runs one Windows program of the build under Wine:
#   tools/wine-run.sh PROGRAM.exe [ARGS...]
# The Wine prefix belongs to the build tree (OLVAREN_BUILD_DIR, or the build tree the program lies in), so no
# prefix left on the machine is ever used. The wineserver is kept running between programs (starts cost
# milliseconds instead of seconds); WINEDEBUG is quiet. With OLVAREN_DISPLAY=1 and no DISPLAY set, the program
# gets the build tree's shared display (OLVAREN_XVFB_DIR, the olv_xvfb test fixture), or, when that does not
# run, a private Xvfb display started for this run.
set -u

prog=${1:?usage: wine-run.sh PROGRAM.exe [ARGS...]}
shift

# Drop every descriptor a caller leaked to us (ctest does): a wineserver started from here outlives this run,
# and a pipe it held open would keep the caller waiting for end of file.
if [ -z "${OLVAREN_FDS_CLOSED:-}" ]; then
  export OLVAREN_FDS_CLOSED=1
  exec python3 -c 'import os, sys; os.closerange(3, 65536); os.execvp(sys.argv[1], sys.argv[1:])' bash "$0" "$prog" "$@"
fi
unset OLVAREN_FDS_CLOSED

find_build_dir() {
  local d
  d=$(cd "$(dirname "$1")" 2>/dev/null && pwd) || d=$PWD
  while [ -n "$d" ] && [ "$d" != "/" ] && [ "$d" != "." ]; do
    [ -f "$d/CMakeCache.txt" ] && { echo "$d"; return; }
    d=$(dirname "$d")
  done
  dirname "$1"
}

if [ ! -f "$prog" ]; then
  echo "wine-run: no program $prog" >&2
  exit 127
fi
build_dir=${OLVAREN_BUILD_DIR:-$(find_build_dir "$prog")}
# Each program gets a prefix of its own (its own registry, its own COM port map), copied from one template
# prefix that is created once per build tree.
wine_root="$build_dir/wine"
template="$wine_root/template"
export WINEPREFIX=${OLVAREN_WINEPREFIX:-$wine_root/$(basename "$prog" .exe)}
export WINEARCH=win32
# Only the heap's warnings and errors are kept. A free of memory the program does not own (a stale or foreign
# pointer) is refused and reported by the platform, and such a run fails (see below). The heap's warnings also
# turn on its tail and free checking (freed blocks are filled and held back a while, so a write into one is
# found); a heap check that finds a damaged block reports the block and what is wrong with it. Such a report
# alone does not fail a run: the platform's free fills a block partly outside the heap's lock, so a check made
# while another thread frees can report a block that is only half filled; the test that checks decides
# (osl/HeapCheckTestSupport.h looks again before it calls a heap damaged).
export WINEDEBUG=${WINEDEBUG:--all,warn+heap,err+heap}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}

# The display is chosen before the prefix is made ready: the prefix's services (its desktop among them) start
# there, and a desktop started without a display leaves every later window of the prefix without a driver.
xvfb_pid=
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  return 0
}
trap cleanup EXIT

# The build tree's shared display (the olv_xvfb test fixture), when it runs.
if [ "${OLVAREN_DISPLAY:-0}" = "1" ] && [ -z "${DISPLAY:-}" ] && [ -n "${OLVAREN_XVFB_DIR:-}" ] \
   && [ -s "$OLVAREN_XVFB_DIR/display" ] && [ -f "$OLVAREN_XVFB_DIR/pid" ] && kill -0 "$(cat "$OLVAREN_XVFB_DIR/pid")" 2>/dev/null; then
  export DISPLAY=$(cat "$OLVAREN_XVFB_DIR/display")
fi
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

# Raised whenever the template prefix is made differently: prefixes of an older making are made again.
prefix_version=4
mkdir -p "$wine_root"
(
  flock 9
  if [ "$(cat "$template/.olvaren-ready" 2>/dev/null)" != "$prefix_version" ]; then
    rm -rf "$template"
    WINEPREFIX="$template" wineboot -i >/dev/null 2>&1 </dev/null 9>&-
    # A program that crashes prints its backtrace and ends: no crash dialog waits on the display for a click.
    WINEPREFIX="$template" wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f \
      >/dev/null 2>&1 </dev/null 9>&-
    WINEPREFIX="$template" wineserver -w >/dev/null 2>&1 </dev/null 9>&- || true
    WINEPREFIX="$template" wineserver -k >/dev/null 2>&1 </dev/null 9>&- || true
    printf '%s' "$prefix_version" > "$template/.olvaren-ready"
  fi
  if [ "$(cat "$WINEPREFIX/.olvaren-ready" 2>/dev/null)" != "$prefix_version" ]; then
    # The system directory (nine tenths of a prefix) is only read by programs: its files are hard links to
    # the template's, the rest is copied. The copy is made aside and renamed once complete, so a copy cut
    # short (a full disk) never passes for a ready prefix.
    rm -rf "$WINEPREFIX" "$WINEPREFIX.new"
    mkdir -p "$WINEPREFIX.new"
    if (set -o pipefail; cd "$template" && tar --exclude=./drive_c/windows/system32 -cf - . | tar -C "$WINEPREFIX.new" -xf -) \
       && cp -al "$template/drive_c/windows/system32" "$WINEPREFIX.new/drive_c/windows/system32"; then
      mv "$WINEPREFIX.new" "$WINEPREFIX"
    else
      rm -rf "$WINEPREFIX.new"
    fi
    [ "$(cat "$WINEPREFIX/.olvaren-ready" 2>/dev/null)" = "$prefix_version" ] || { echo "wine-run: cannot prepare the prefix $WINEPREFIX" >&2; exit 125; }
  fi
  # The prefix's desktop lives as long as its persistent server and stays on the display it started on; when
  # the display changed (a new shared display for a new test run), the old server goes first.
  if [ -n "${DISPLAY:-}" ] && [ "$(cat "$WINEPREFIX/.olvaren-display" 2>/dev/null)" != "$DISPLAY" ]; then
    wineserver -k >/dev/null 2>&1 </dev/null 9>&- || true
    wineserver -w >/dev/null 2>&1 </dev/null 9>&- || true
    printf '%s' "$DISPLAY" > "$WINEPREFIX/.olvaren-display"
  fi
  # A server that outlives the program (the next program of the prefix starts in milliseconds) but not by
  # long: it ends two minutes after the prefix's last program, with the prefix's services, so prefixes that
  # are done with hold no memory. Detached from every descriptor of ours so that nothing waits on it.
  if ! wineserver -p120 >/dev/null 2>&1 </dev/null 9>&-; then :; fi
  # Start the prefix's own services now, with no output of ours: Wine hands a program's standard handles to
  # the services it starts, and those outlive the program.
  wineboot >/dev/null 2>&1 </dev/null 9>&- || true
) 9>"$wine_root/.lock" || exit 125

# Only make the prefix ready (scripts that set up a prefix before the program runs).
[ "${OLVAREN_PREPARE_ONLY:-0}" = "1" ] && exit 0

# A program that still runs after OLVAREN_HANG_SECONDS (the test suite sets it a minute short of a test's time
# limit) has its threads' backtraces printed, so a hang is seen with where it waits before the run is cut off.
hang_watch=
if [ -n "${OLVAREN_HANG_SECONDS:-}" ]; then
  exe=$(basename "$prog")
  (
    trap 'kill "$sleeper" 2>/dev/null; exit 0' TERM
    sleep "$OLVAREN_HANG_SECONDS" &
    sleeper=$!
    wait "$sleeper"
    echo "wine-run: $exe still runs after $OLVAREN_HANG_SECONDS s; where its threads are:" >&2
    pid=$(timeout 30 winedbg --command "info proc" </dev/null 2>/dev/null | awk -v exe="'$exe'" '$3 == exe { print $1; exit }')
    [ -n "$pid" ] || exit 0
    commands=$(mktemp)
    printf 'attach 0x%s\nbt all\ndetach\n' "$pid" > "$commands"
    # The debugger does not read the program's own line tables: its frames are named with addr2line.
    timeout 60 winedbg --file "$commands" </dev/null 2>&1 \
      | awk -v exe="$exe" '/^Backtracing for thread/ { keep = index($0, exe) > 0 } keep' \
      | while IFS= read -r line; do
          set -- $line
          if [ "${4:-}" = "${exe%.exe}" ] && [ -n "${2:-}" ]; then
            line="$line  $(i686-w64-mingw32-addr2line -f -C -e "$prog" "$2" 2>/dev/null | paste -sd' ')"
          fi
          printf '%s\n' "$line"
        done >&2
    rm -f "$commands"
  ) </dev/null 9>&- &
  hang_watch=$!
fi

# A test program (NAME_tests.exe) leaves GoogleTest's summary in a file of this run's own, and the summary, not
# only the exit code, decides: a program that ended before its tests did (even with exit code 0) leaves no
# summary, a run in which no test ran is no test, and a failed test fails the run. OLVAREN_GTEST_SUMMARY=0, a
# GTEST_OUTPUT of the caller or a listing of the tests leaves it out.
summary=
case "$(basename "$prog")" in
  *_tests.exe)
    listing=0
    for a in "$@"; do
      case "$a" in --gtest_list_tests*|--help|-h|-\?|/\?|--gtest_help) listing=1 ;; esac
    done
    if [ "${OLVAREN_GTEST_SUMMARY:-1}" != 0 ] && [ -z "${GTEST_OUTPUT:-}" ] && [ "$listing" = 0 ]; then
      mkdir -p "$build_dir/gtest"
      summary="$build_dir/gtest/$(basename "$prog" .exe)-$$.json"
      rm -f "$summary"
      export GTEST_OUTPUT="json:Z:${summary//\//\\}"
    fi
    ;;
esac

# Test programs print the stack of a thrown std::system_error or of std::terminate as "  at MODULE+0xOFFSET"
# lines on the standard error; frames in the program itself get their function and line added.
name_frames() {
  local exe base="" line off heap=0
  exe=$(basename "$prog")
  while IFS= read -r line; do
    [[ "$line" == *":warn:heap:unsafe_block_from_ptr"* ]] && heap=1
    if [[ "$line" =~ ^\ \ at\ ([^+]+)\+0x([0-9a-f]+) ]] && [ "${BASH_REMATCH[1],,}" = "${exe,,}" ]; then
      off=${BASH_REMATCH[2]}
      [ -n "$base" ] || base=$(i686-w64-mingw32-objdump -p "$prog" 2>/dev/null | awk '$1 == "ImageBase" { print $2; exit }')
      if [ -n "$base" ]; then
        line="$line  $(i686-w64-mingw32-addr2line -f -C -e "$prog" "$(printf '0x%x' $(( 0x$base + 0x$off - 1 )))" 2>/dev/null | paste -sd' ')"
      fi
    fi
    printf '%s\n' "$line"
  done
  return $heap
}

{ wine "$prog" "$@" 2>&1 1>&3 3>&- | name_frames >&2; rc=${PIPESTATUS[0]} heap=${PIPESTATUS[1]}; } 3>&1
[ -n "$hang_watch" ] && kill "$hang_watch" 2>/dev/null
if [ "$rc" = 0 ] && [ "$heap" != 0 ]; then
  echo "wine-run: $(basename "$prog") freed memory it did not own (the heap warnings above)" >&2
  rc=71
fi
if [ -n "$summary" ]; then
  if ! verdict=$(python3 - "$summary" <<'PY'
import json, sys
try:
    with open(sys.argv[1], encoding="utf-8") as f:
        doc = json.load(f)
except (OSError, ValueError):
    print("left no test summary: it ended before its tests did")
    sys.exit(1)
cases = [t for suite in doc.get("testsuites", []) for t in suite.get("testsuite", [])]
ran = [t for t in cases if t.get("status") == "RUN"]
failed = doc.get("failures", 0)
if not ran:
    print("ran no test")
    sys.exit(1)
if failed:
    print("%d of its %d tests failed" % (failed, len(ran)))
    sys.exit(1)
PY
  ); then
    echo "wine-run: $(basename "$prog") $verdict" >&2
    [ "$rc" != 0 ] || rc=72
  fi
  rm -f "$summary"
fi
exit $rc
