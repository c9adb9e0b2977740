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

# deb-src entry for Debian's own OpenSSL source package
SRC_LIST=/etc/apt/sources.list.d/olvaren-src.sources
if [ ! -f "$SRC_LIST" ]; then
  cat > "$SRC_LIST" <<'SRC'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SRC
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
  if ! apt-cache showsrc openssl >/dev/null 2>&1 || [ -z "$(apt-cache showsrc openssl 2>/dev/null)" ]; then
    apt-get update -q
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
