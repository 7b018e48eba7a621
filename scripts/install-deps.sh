#!/usr/bin/env bash
# Installs every Debian package the project needs to build, test, benchmark
# and fuzz. Idempotent: when everything is present it installs nothing and
# prints nothing.
set -euo pipefail

PACKAGES=(
  build-essential g++ clang lld libclang-rt-14-dev cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools libqt6core6 libqt6dbus6 libqt6network6
  libqt6widgets6 libqt6printsupport6 libqt6test6 qt6-qpa-plugins
  libssl-dev openssl libtinyxml2-dev libzip-dev nlohmann-json3-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  dbus dbus-x11 xvfb xauth lua5.4 python3 poppler-utils
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
echo "Installing: ${missing[*]}"
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
