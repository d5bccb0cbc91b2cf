#!/usr/bin/env bash
# Installs, with apt-get, the Debian packages that building and testing need and that are missing.
# Quiet and quick when everything is there already.
set -euo pipefail
pkgs=(cmake ninja-build g++ pkg-config ccache clang libclang-rt-dev
      libwxgtk3.2-dev libwolfssl-dev libexpat1-dev nlohmann-json3-dev libudev-dev
      libgtest-dev libgmock-dev libbenchmark-dev xvfb xauth python3 locales picocom)
[ "${1:-}" = "--run" ] && pkgs+=(pulseaudio-utils socat)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing missing packages: ${missing[*]}"
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
