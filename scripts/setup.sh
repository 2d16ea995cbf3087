#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing the tool need.
# Idempotent: packages already present are left as they are.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git
  qt6-base-dev qt6-base-dev-tools qt6-serialport-dev libgl-dev
  qt6-qpa-plugins libxkbcommon-x11-0
  fonts-noto-cjk fontconfig
  clang libclang-rt-14-dev
  xvfb xauth
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"

if [ ${#missing[@]} -gt 0 ]; then
  $sudo apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi

# The windows ask for the Song face 宋体 (SimSun); this rule maps it to the installed Noto Serif CJK SC.
fontrule="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/data/fontconfig/65-kt540-simsun.conf"
if ! cmp -s "$fontrule" /etc/fonts/conf.d/65-kt540-simsun.conf; then
  $sudo install -m 644 "$fontrule" /etc/fonts/conf.d/65-kt540-simsun.conf
fi
