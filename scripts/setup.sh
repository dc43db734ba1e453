#!/usr/bin/env bash
# Installs, quietly and only when missing, the Debian packages that the build
# and the tests need. Safe to run again; does nothing once everything is there.
#   scripts/setup.sh            native build only
#   scripts/setup.sh --all      also sanitizers, fuzzing and the AArch64 cross set-up
set -euo pipefail

want_all=0
[ "${1:-}" = "--all" ] && want_all=1

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null 2>&1; then SUDO="sudo"; else
    echo "setup: not root and no sudo; install the packages listed in scripts/setup.sh by hand" >&2
    exit 1
  fi
fi

native=(cmake ninja-build g++ pkg-config binutils android-liblog-dev libgtest-dev libgmock-dev
        libbenchmark-dev libcli11-dev nlohmann-json3-dev python3 python3-distributed
        libavformat-dev libavcodec-dev libavutil-dev libswscale-dev ffmpeg mkvtoolnix
        libpng-dev libdeflate-dev libopenexr-dev liblcms2-dev libopencolorio-dev libcairo2-dev libexpat1-dev fonts-dejavu-core
        chromium)
extra=(clang g++-aarch64-linux-gnu qemu-user)
arm64=(android-liblog-dev:arm64 libgtest-dev:arm64 libgmock-dev:arm64)

updated=0
# Installs those of the given packages that are not installed yet.
install_missing() {
  local missing=() p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ "${#missing[@]}" -gt 0 ] || return 0
  echo "setup: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  local log
  log=$(mktemp)
  if ! { { [ "$updated" = 1 ] || $SUDO apt-get update -qq; } && \
         $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"; } >"$log" 2>&1; then
    cat "$log" >&2
    rm -f "$log"
    echo "setup: apt-get failed" >&2
    exit 1
  fi
  updated=1
  rm -f "$log"
}

pkgs=("${native[@]}")
if [ "$want_all" = 1 ]; then
  pkgs+=("${extra[@]}")
  if ! dpkg --print-foreign-architectures | grep -qx arm64; then
    $SUDO dpkg --add-architecture arm64
  fi
  pkgs+=("${arm64[@]}")
fi
install_missing "${pkgs[@]}"

# The sanitizer and libFuzzer runtimes of the clang that is installed, which
# need not be Debian's default version.
if [ "$want_all" = 1 ]; then
  clang_major=$(clang++ -dumpversion | cut -d. -f1)
  install_missing "libclang-rt-${clang_major}-dev"
fi
