#!/usr/bin/env bash
# Builds the comparison with the reference terminal (libvterm) and the parser benchmark for this machine,
# optimised and without sanitizers, from the portable sources, and runs one of them:
#   tools/ansi-reference.sh compare [RANDOM_STREAMS]   the differential comparison
#   tools/ansi-reference.sh bench                      MB/s of ours and of the reference on the same streams
# The build directory (default build) must hold the cross build's generated tables and KovData.bin.
set -euo pipefail
what=${1:-compare}
shift || true
root=$(cd "$(dirname "$0")/.." && pwd)
build=${OLVAREN_BUILD_DIR:-$root/build}
out=$build/ansi-reference
mkdir -p "$out"
src=$root/Source
sources=(
  "$src"/ansi/ANSIParser.cpp "$src"/ansi/ANSIHostSource.cpp "$src"/ansi/ANSIPage.cpp "$src"/ansi/ANSIFields.cpp
  "$src"/ansi/ANSIControls.cpp "$src"/ansi/ANSIFieldInput.cpp "$src"/ansi/ANSIScreenModel.cpp
  $(ls "$src"/foundation/charmap/*.cpp | grep -v -e _test -e _bench -e _fuzz -e DataFilePath.cpp)
  $(ls "$src"/foundation/util/*.cpp | grep -v -e _test -e _bench -e _fuzz -e AppRegistry.cpp -e DateLocal.cpp -e IpAddress.cpp)
  "$root"/native/platform/NativePlatform.cpp
)
case $what in
  compare) main=$root/native/ansi/VtermCompare.cpp ;;
  bench) main=$root/native/ansi/VtermBench.cpp ;;
  *) echo "usage: $0 compare|bench" >&2; exit 2 ;;
esac
binary=$out/$what
if [ ! -x "$binary" ] || [ -n "$(find "${sources[@]}" $main "$root"/native/ansi "$src"/ansi -newer "$binary" -print -quit)" ]; then
  clang++ -std=c++20 -O2 -DNDEBUG -I"$src" -I"$build/generated" -I"$root/native" -I"$root/native/ansi" -include cstdint \
    -DOLVAREN_DATA_FILE="\"$build/bin/KovData.bin\"" "${sources[@]}" $main -lvterm -lpthread -o "$binary"
fi
exec "$binary" "$@"
