#!/usr/bin/env bash
# Installs everything the build and the tests need on a fresh Debian machine and
# fetches the source packages of our dependencies into third_party/src (ignored
# by git). Safe to run again: every step checks first and does only what is missing.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
SRC_DIR="$ROOT/third_party/src"

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

PACKAGES=(
  cmake make ninja-build dpkg-dev python3 xz-utils clang libclang-rt-14-dev
  g++-mingw-w64-i686-posix gcc-mingw-w64-i686-posix binutils-mingw-w64-i686 mingw-w64-i686-dev
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 mingw-w64-x86-64-dev
  wine wine64 fonts-wine xvfb xauth x11-apps netpbm xdotool
  hunspell-en-us
  googletest
  chromium
)

log() { printf 'bootstrap: %s\n' "$*"; }

missing_packages() {
  local pkg
  for pkg in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || echo "$pkg"
  done
}

# Debian's deb822 sources name the binary archives only; a second file with the
# same archives as deb-src lets apt-get source find the source packages.
ensure_deb_src() {
  local list=/etc/apt/sources.list.d/velmora-src.sources
  if [ -f "$list" ] || grep -rqs '^Types:.*deb-src\|^deb-src' /etc/apt/sources.list /etc/apt/sources.list.d/; then
    return
  fi
  log "enabling Debian source packages"
  $SUDO tee "$list" >/dev/null <<'SOURCES'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SOURCES
}

install_packages() {
  local missing
  missing="$(missing_packages)"
  [ -z "$missing" ] && return
  $SUDO apt-get update -qq
  log "installing: $(echo $missing | tr '\n' ' ')"
  # shellcheck disable=SC2086
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $missing
}

# The pinned versions and checksums (also read by cmake/Dependencies.cmake).
# shellcheck source=../cmake/third-party-pins.txt
source "$ROOT/cmake/third-party-pins.txt"

# A folder is ready when its marker holds the pinned files it was unpacked
# from (checksums and names, as in the pins); a folder from an earlier pin,
# or one an interrupted run left, is done again. CMake checks the same marker.
source_ready() {
  [ -f "$SRC_DIR/$1/.velmora-pin" ] && [ "$(cat "$SRC_DIR/$1/.velmora-pin")" = "$2" ]
}

# Checks every downloaded file of a pin ("sha256:name ...") in $1. A file that
# differs is removed, so that it is not unpacked later by mistake, and the
# bootstrap stops.
check_files() {
  local dir="$1" files="$2" entry sum name actual bad=0
  for entry in $files; do
    sum="${entry%%:*}"
    name="${entry#*:}"
    if [ ! -f "$dir/$name" ]; then
      log "$name was not downloaded"
      bad=1
      continue
    fi
    actual="$(sha256sum "$dir/$name" | cut -d' ' -f1)"
    if [ "$actual" != "$sum" ]; then
      log "$name does not have the pinned checksum (expected $sum, got $actual); it was removed and nothing was unpacked"
      rm -f "$dir/$name"
      bad=1
    fi
  done
  [ "$bad" = 0 ]
}

# Debian's source package $1 at exactly version $2: apt-get source downloads
# its files without unpacking them, they are checked against the pins $4,
# and only then does dpkg-source unpack them (with Debian's patches) into
# the folder $3.
fetch_debian_source() {
  local pkg="$1" version="$2" dir="$3" files="$4"
  source_ready "$dir" "$files" && return
  if ! apt-cache showsrc "$pkg" 2>/dev/null | grep -qx "Version: $version"; then
    $SUDO apt-get update -qq
    if ! apt-cache showsrc "$pkg" 2>/dev/null | grep -qx "Version: $version"; then
      log "the package mirror does not offer the source of $pkg $version (cmake/third-party-pins.txt pins it)"
      exit 1
    fi
  fi
  log "fetching the source of $pkg $version"
  local downloads="$SRC_DIR/downloads"
  mkdir -p "$downloads"
  # apt warns that it downloads as root when _apt cannot write here; harmless.
  (cd "$downloads" && apt-get source --download-only -qq "$pkg=$version" 2>&1 >/dev/null |
    grep -v '^W: Download is performed unsandboxed' || true)
  check_files "$downloads" "$files" || { log "stopped: the source of $pkg $version is not the pinned one"; exit 1; }
  local dsc tmp
  dsc="$(for entry in $files; do case "$entry" in *.dsc) echo "${entry#*:}" ;; esac; done)"
  tmp="$(mktemp -d "$SRC_DIR/.unpack.XXXXXX")"
  # The files were checked above, the signature is not dpkg-source's to check here.
  dpkg-source --no-check -q -x "$downloads/$dsc" "$tmp/$dir" >/dev/null
  install_tree "$tmp/$dir" "$dir" "$files"
  rm -rf "$tmp"
}

# Puts the unpacked tree $1 in place as third_party/src/$2 with the marker
# of the pinned files $3. A folder already there with the same files only gets the marker,
# so that a build reading it at this moment is not disturbed.
install_tree() {
  local tree="$1" dir="$2" marker="$3"
  if [ -d "$SRC_DIR/$dir" ] && diff -rq --exclude=.velmora-pin "$tree" "$SRC_DIR/$dir" >/dev/null 2>&1; then
    printf '%s\n' "$marker" >"$SRC_DIR/$dir/.velmora-pin"
    return
  fi
  printf '%s\n' "$marker" >"$tree/.velmora-pin"
  rm -rf "${SRC_DIR:?}/$dir"
  mv "$tree" "$SRC_DIR/$dir"
}

# gumbo-parser (the HTML5 parser under the message sanitiser): Debian's mirror
# here lists its source package but serves no tarball, so its sources come
# from the npm registry, where a package carries gumbo 0.10.1 unchanged. Only
# the C sources are used; nothing of the package is run.
fetch_gumbo() {
  source_ready "$GUMBO_DIR" "$GUMBO_FILES" && return
  if ! command -v npm >/dev/null 2>&1; then
    $SUDO apt-get update -qq
    $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends npm
  fi
  log "fetching the source of $GUMBO_PACKAGE"
  local tmp
  tmp="$(mktemp -d "$SRC_DIR/.unpack.XXXXXX")"
  (cd "$tmp" && npm pack --silent "$GUMBO_PACKAGE" >/dev/null)
  check_files "$tmp" "$GUMBO_FILES" || { rm -rf "$tmp"; log "stopped: $GUMBO_PACKAGE is not the pinned package"; exit 1; }
  tar -xzf "$tmp/${GUMBO_FILES#*:}" -C "$tmp"
  install_tree "$tmp/package/deps/gumbo-parser" "$GUMBO_DIR" "$GUMBO_FILES"
  rm -rf "$tmp"
}

ensure_deb_src
install_packages
mkdir -p "$SRC_DIR"
fetch_debian_source hunspell "$HUNSPELL_VERSION" "$HUNSPELL_DIR" "$HUNSPELL_FILES"
fetch_debian_source tinyxml2 "$TINYXML2_VERSION" "$TINYXML2_DIR" "$TINYXML2_FILES"
fetch_gumbo
log "ready"
