#!/usr/bin/env bash
# Captures what tput writes for TERM=hp2392 (the terminal description of Debian's ncurses-term), one file per
# capability, for the HP 2392 model tests: tput_fixture.sh DIR. A capability tput cannot give fails the run.
set -euo pipefail
dir=${1:?usage: tput_fixture.sh DIR}
mkdir -p "$dir"
caps=("cup 5 10" "cup 0 0" "cup 0 1" "cup 0 2" "cup 1 0" "cup 23 0" "hpa 0" clear el ed smso rmso smul sgr0 cuu1 cud1 cuf1 cub1 il1 dl1 dch1 smir rmir cbt ht "hpa 20"
      "vpa 7" smkx rmkx is2 bel ind)
for cap in "${caps[@]}"; do
  # shellcheck disable=SC2086  # the capability and its arguments are words
  TERM=hp2392 tput $cap >"$dir/${cap// /_}"
done
