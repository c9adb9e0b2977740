#!/usr/bin/env bash
# Runs a test program of the 802.ZV link inside a network namespace of its own, with the base station beside it:
#   zv_netns.sh BUILD_DIR PROGRAM.exe [ARGS...]
# The namespace has loopback and a veth pair (zv0 with a MAC, an address and the multicast route), so the
# multicast group and the base's unicast address exist only in it. Wine makes a program's sockets in its
# wineserver: the program gets a prefix of its own whose server starts inside the namespace and ends with it.
set -u
build=${1:?usage: zv_netns.sh BUILD_DIR PROGRAM.exe [ARGS...]}
shift
here=$(cd "$(dirname "$0")" && pwd)
if [ "$(id -u)" != 0 ]; then
  echo "zv_netns: needs root for the network namespace" >&2
  exit 1
fi

if [ -z "${ZV_IN_NAMESPACE:-}" ]; then
  export ZV_IN_NAMESPACE=1
  exec unshare -n "$0" "$build" "$@"
fi

set -e
ip link set lo up
ip link add zv0 type veth peer name zv1
ip link set zv0 address 02:5a:56:00:00:02
ip link set zv1 address 02:5a:56:00:00:03
ip addr add 10.99.0.1/24 dev zv0
ip link set zv1 up
ip link set zv0 up
ip route add 224.0.0.0/4 dev zv0
set +e

# One prefix and one set of logs per program and link, so that two namespace runs never share a server.
run="${ZV_LINK:-udp}-$(basename "$1" .exe)"
prefix="$build/wine/zv-netns-$run"
export OLVAREN_WINEPREFIX="$prefix"
export OLVAREN_BUILD_DIR="$build"
# A server of this prefix left from an earlier run lives in another namespace: end it first.
WINEPREFIX="$prefix" wineserver -k >/dev/null 2>&1 </dev/null || true

helper=
if [ "${ZV_LINK:-udp}" = ndis ]; then
  # The driver link: the helper carries the stand-in's frames to zv0, the base speaks Ethernet frames.
  python3 "$here/base/zv_ndis_helper.py" --port 9890 >"$build/zv-helper-$run.log" 2>&1 &
  helper=$!
  export ZV_NDIS_HELPER=9890
  python3 "$here/base/zv_base.py" --ethernet --protocol-type 2457 --control 9889 >"$build/zv-base-$run.log" 2>&1 &
else
  python3 "$here/base/zv_base.py" --interface-ip 10.99.0.1 --control 9889 >"$build/zv-base-$run.log" 2>&1 &
fi
base=$!
for _ in $(seq 1 50); do
  grep -q ready "$build/zv-base-$run.log" 2>/dev/null && break
  sleep 0.1
done
export ZV_BASE_CONTROL=9889

bash "$here/../../../tools/wine-run.sh" "$@"
rc=$?

kill "$base" $helper 2>/dev/null
wait "$base" $helper 2>/dev/null
WINEPREFIX="$prefix" wineserver -k >/dev/null 2>&1 </dev/null || true
exit $rc
