#!/usr/bin/env bash
# Installs everything the build and the tests need on a Debian 12 machine (run as root).
# A second run costs next to nothing: packages are checked first and the cross-built
# OpenSSL is cached outside the work tree.
set -euo pipefail

CACHE_DIR=${OLVAREN_CACHE:-/var/cache/olvaren}
STAMP="$CACHE_DIR/packages.stamp"
PACKAGES=(
  cmake make python3 pkg-config
  g++-mingw-w64-i686-posix gcc-mingw-w64-i686-posix binutils-mingw-w64-i686
  libz-mingw-w64-dev
  wine wine32:i386
  xvfb x11-utils xdotool imagemagick
  socat busybox-static inetutils-telnetd openssh-server openssh-client dropbear-bin
  unicode-data icu-devtools libicu-dev g++
  clang libclang-rt-dev llvm libssl-dev zlib1g-dev openssl
  dpkg-dev
  wixl msitools fonts-dejavu-core
  libvterm-dev
  vttest hercules s3270 ncurses-term
)

log() { printf 'setup: %s\n' "$*"; }

need_packages() {
  local p
  for p in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || return 0
  done
  return 1
}

mkdir -p "$CACHE_DIR"
if ! grep -qx i386 <<<"$(dpkg --print-foreign-architectures)"; then
  log "adding the i386 architecture"
  dpkg --add-architecture i386
  rm -f "$STAMP"
fi

# deb-src entries for Debian's own OpenSSL source package, derived from the deb entries the machine already has
# (the same mirrors and suites of this release, component main): set-up works on whatever mirror the machine
# uses and names none of its own. Both forms of apt's sources are read: one-line lists and deb822 .sources files.
SRC_LIST=/etc/apt/sources.list.d/olvaren-src.sources
source_entries() {
  local codename=$1 files=() f
  [ -f /etc/apt/sources.list ] && files+=(/etc/apt/sources.list)
  for f in /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] && [ "$f" != "$SRC_LIST" ] && files+=("$f")
  done
  [ ${#files[@]} -gt 0 ] || return 0
  awk -v codename="$codename" '
    function trim(s) { sub(/^[ \t]+/, "", s); sub(/[ \t]+$/, "", s); return s }
    function words(s, a,   n, i) { n = split(trim(s), a, /[ \t]+/); for (i = 1; i <= n; i++) sub(/\/+$/, "", a[i]); return n }
    function add(types, uris, suites, comps, signed,   t, u, s, c, nt, nu, ns, nc, i, j, deb, src, main) {
      nt = split(trim(types), t, /[ \t]+/)
      for (i = 1; i <= nt; i++) { deb = deb || t[i] == "deb"; src = src || t[i] == "deb-src" }
      nu = words(uris, u); ns = split(trim(suites), s, /[ \t]+/); nc = split(trim(comps), c, /[ \t]+/)
      if (src)   # already configured as a source: not repeated
        for (i = 1; i <= nu; i++) for (j = 1; j <= ns; j++) have[u[i] " " s[j]] = 1
      for (i = 1; i <= nc; i++) main = main || c[i] == "main"
      if (!deb || !main || nu == 0) return
      n++; e_uris[n] = ""; for (i = 1; i <= nu; i++) e_uris[n] = e_uris[n] (i > 1 ? " " : "") u[i]
      e_first[n] = u[1]; e_suites[n] = trim(suites); e_signed[n] = signed
    }
    function flush() {
      if (enabled != "no" && types != "") add(types, uris, suites, comps, signed)
      types = uris = suites = comps = signed = enabled = ""; key = ""
    }
    FNR == 1 { flush() }
    FILENAME ~ /\.sources$/ {
      if ($0 ~ /^#/) next
      if ($0 ~ /^[ \t]*$/) { flush(); next }
      if ($0 ~ /^[ \t]/) {   # a continuation line: only an inline key block of Signed-By has them here
        if (key == "signed-by") signed = signed "\n" $0
        else if (key == "uris") uris = uris " " trim($0)
        else if (key == "suites") suites = suites " " trim($0)
        else if (key == "components") comps = comps " " trim($0)
        next
      }
      key = tolower(trim(substr($0, 1, index($0, ":") - 1))); value = trim(substr($0, index($0, ":") + 1))
      if (key == "types") types = value; else if (key == "uris") uris = value; else if (key == "suites") suites = value
      else if (key == "components") comps = value; else if (key == "signed-by") signed = value
      else if (key == "enabled") enabled = tolower(value)
      next
    }
    {
      line = $0; sub(/#.*/, "", line); line = trim(line)
      if (line == "") next
      type = line; sub(/[ \t].*/, "", type); rest = trim(substr(line, length(type) + 1)); opts = ""
      if (substr(rest, 1, 1) == "[") { opts = substr(rest, 2, index(rest, "]") - 2); rest = trim(substr(rest, index(rest, "]") + 1)) }
      m = split(rest, f, /[ \t]+/); if (m < 2) next
      sig = ""; no = split(opts, o, /[ \t]+/)
      for (i = 1; i <= no; i++) if (tolower(o[i]) ~ /^signed-by=/) sig = substr(o[i], 11)
      comp = ""; for (i = 3; i <= m; i++) comp = comp " " f[i]
      add(type, f[1], f[2], comp, sig)
    }
    END {
      flush()
      for (k = 1; k <= n; k++) {
        ns = split(e_suites[k], s, /[ \t]+/); keep = ""
        for (j = 1; j <= ns; j++)
          if ((s[j] == codename || index(s[j], codename "-") == 1) && !((e_first[k] " " s[j]) in have) && !((e_uris[k] " " s[j]) in seen)) {
            keep = keep (keep == "" ? "" : " ") s[j]; seen[e_uris[k] " " s[j]] = 1
          }
        if (keep == "") continue
        printf "%sTypes: deb-src\nURIs: %s\nSuites: %s\nComponents: main\n", (out++ ? "\n" : ""), e_uris[k], keep
        if (e_signed[k] != "") printf "Signed-By: %s\n", e_signed[k]
      }
    }' "${files[@]}"
}
codename=$(. /etc/os-release 2>/dev/null && echo "${VERSION_CODENAME:-}")
[ -n "$codename" ] || { echo "setup: /etc/os-release names no release (VERSION_CODENAME)" >&2; exit 1; }
entries=$(source_entries "$codename")
if [ -z "$entries" ]; then
  [ ! -f "$SRC_LIST" ] || { rm -f "$SRC_LIST"; rm -f "$STAMP"; }
elif [ "$(cat "$SRC_LIST" 2>/dev/null)" != "$entries" ]; then
  log "adding deb-src entries for $codename main from the machine's apt sources ($SRC_LIST)"
  printf '%s\n' "$entries" > "$SRC_LIST"
  rm -f "$STAMP"
fi

if need_packages; then
  log "installing packages"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  apt-get install -y -q --no-install-recommends "${PACKAGES[@]}"
fi
touch "$STAMP"

# The cross compiler must use the posix thread model (std::thread, std::mutex).
compiler_info=$(i686-w64-mingw32-g++-posix -v 2>&1 || true)
if ! grep -q 'Thread model: posix' <<<"$compiler_info"; then
  echo "setup: i686-w64-mingw32-g++-posix is not the posix thread model" >&2
  exit 1
fi

# The native sanitizer build and its fuzz targets need clang with libFuzzer and the sanitizer run-times.
if ! echo 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }' |
    clang++ -x c++ -fsanitize=fuzzer,address,undefined -o /dev/null - 2>/dev/null; then
  echo "setup: clang++ cannot build a libFuzzer target with ASan and UBSan" >&2
  exit 1
fi

# OpenSSL libcrypto for mingw, from Debian's source package.
SSL_PREFIX="$CACHE_DIR/openssl-mingw32"
if [ ! -f "$SSL_PREFIX/.complete" ]; then
  log "cross-building OpenSSL libcrypto (once)"
  work="$CACHE_DIR/openssl-src"
  rm -rf "$work" "$SSL_PREFIX"
  mkdir -p "$work"
  if [ -z "$(apt-cache showsrc openssl 2>/dev/null)" ]; then
    apt-get update -q
  fi
  if [ -z "$(apt-cache showsrc openssl 2>/dev/null)" ]; then
    echo "setup: no deb-src entry gives OpenSSL's source: the apt sources have no deb entry for $codename main" >&2
    exit 1
  fi
  (cd "$work" && apt-get source --download-only -q openssl)
  tarball=$(ls "$work"/openssl_*.orig.tar.* | head -n 1)
  tar -C "$work" -xf "$tarball"
  srcdir=$(find "$work" -maxdepth 1 -mindepth 1 -type d -name 'openssl-*' | head -n 1)
  (cd "$srcdir" && ./Configure mingw no-shared no-module no-tests \
      --cross-compile-prefix=i686-w64-mingw32- --prefix="$SSL_PREFIX" --libdir=lib \
      CC=gcc-posix CXX=g++-posix >/dev/null \
    && make -s -j"$(nproc)" build_libs >/dev/null \
    && make -s install_dev >/dev/null)
  rm -rf "$work"
  touch "$SSL_PREFIX/.complete"
fi
log "ready (OpenSSL at $SSL_PREFIX)"
