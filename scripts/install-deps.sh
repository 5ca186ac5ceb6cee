#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the benchmarks need.
# Idempotent: apt-get runs only when something is missing.
set -euo pipefail

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

# Says plainly what is wrong instead of "sudo: command not found".
need_root() {
  if [ -n "$SUDO" ] && ! command -v sudo >/dev/null 2>&1; then
    echo "install-deps: installing $1 needs root; run 'bash scripts/install-deps.sh' as root once, or install sudo" >&2
    exit 1
  fi
}

PACKAGES=(
  build-essential clang lld cmake ninja-build pkg-config git ccache
  libgtest-dev libgmock-dev libbenchmark-dev
  libsdl2-dev libgl-dev libegl-dev libgl1-mesa-dri
  libbullet-dev libenet-dev libopenal-dev libfreetype-dev
  libcurl4-openssl-dev zlib1g-dev libjpeg62-turbo-dev libstb-dev libvorbis-dev
  fonts-dejavu-core libpugixml-dev glslang-tools libglm-dev libssl-dev imagemagick locales libembree-dev
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if [ "${#missing[@]}" -gt 0 ]; then
  need_root "${missing[*]}"
  echo "install-deps: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -q
  $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# A locale with a decimal comma, so the tests can prove numbers in files
# never follow the user's locale.
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  need_root "the de_DE.UTF-8 locale"
  echo "install-deps: generating the de_DE.UTF-8 locale"
  $SUDO localedef -i de_DE -f UTF-8 de_DE.UTF-8
fi

# Squirrel 3.1 is not packaged for this release: take it from the previous
# one (bullseye), through the same mirror this machine already uses.
if pkg-config --exists squirrel3 2>/dev/null && [ -f /usr/include/squirrel3/squirrel.h ]; then
  exit 0
fi

need_root "Squirrel 3.1"
mirror=""
for f in /etc/apt/sources.list.d/*.sources; do
  [ -f "$f" ] || continue
  mirror=$(awk '/^URIs:/ { for (i = 2; i <= NF; i++) if ($i !~ /security/) { print $i; exit } }' "$f")
  [ -n "$mirror" ] && break
done
if [ -z "$mirror" ] && [ -f /etc/apt/sources.list ]; then
  mirror=$(awk '$1 == "deb" && $0 !~ /security/ { for (i = 2; i <= NF; i++) if ($i ~ /^[a-z]+:\/\//) { print $i; exit } }' /etc/apt/sources.list)
fi
if [ -z "$mirror" ]; then
  echo "install-deps: no Debian mirror found in the apt sources" >&2
  exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/lists/partial" "$work/archives/partial" "$work/cache/archives/partial"
echo "deb [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $mirror bullseye main" > "$work/sources.list"
APTOPT=(-o "Dir::Etc::sourcelist=$work/sources.list" -o "Dir::Etc::sourceparts=-"
        -o "Dir::State::Lists=$work/lists" -o "Dir::Cache=$work/cache"
        -o "APT::Get::List-Cleanup=0")
echo "install-deps: fetching Squirrel 3.1 from bullseye"
$SUDO apt-get "${APTOPT[@]}" update -q
( cd "$work" && apt-get "${APTOPT[@]}" download libsquirrel3-0=3.1-8 libsquirrel-dev=3.1-8 )
$SUDO dpkg -i "$work"/libsquirrel3-0_*.deb "$work"/libsquirrel-dev_*.deb
pkg-config --exists squirrel3
