#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing the tool need.
#   setup.sh            the Linux build and its tests
#   setup.sh --windows  also the Windows build: the MinGW-w64 cross compiler, Wine to run its programs, NSIS
#                       for the installer, and a source entry for Debian's archive (Qt for Windows is built
#                       from Debian's own Qt sources)
# Idempotent: packages already present are left as they are.
set -euo pipefail

windows=0
for arg in "$@"; do
  case $arg in
    --windows) windows=1 ;;
    *) echo "setup.sh: unknown option $arg (known: --windows)" >&2; exit 2 ;;
  esac
done

packages=(
  build-essential cmake ninja-build pkg-config git ccache
  qt6-base-dev qt6-base-dev-tools qt6-serialport-dev libgl-dev
  qt6-tools-dev qt6-l10n-tools
  nlohmann-json3-dev
  qt6-qpa-plugins libxkbcommon-x11-0
  fonts-noto-cjk fontconfig
  clang libclang-rt-14-dev
  xvfb xauth python3
  qt6-translations-l10n
  unicode-data
  appstream
  scdoc gzip man-db bash-completion dpkg-dev lintian
  mbpoll
  ser2net
)
if [ "$windows" = 1 ]; then
  packages+=(g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 wine wine64 nsis dpkg-dev xz-utils bc openbox x11-utils)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"

# `apt-get source` needs the archive's source entries; Debian 12 keeps its sources in deb822 files.
srclist=/etc/apt/sources.list.d/kt540-debian-src.sources
updated=0
if [ "$windows" = 1 ] && [ ! -f "$srclist" ] && ! grep -rqsE '^(Types:.*deb-src|deb-src )' /etc/apt/sources.list /etc/apt/sources.list.d/; then
  printf '%s\n' 'Types: deb-src' 'URIs: http://deb.debian.org/debian' 'Suites: bookworm bookworm-updates' \
    'Components: main' 'Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg' | $sudo tee "$srclist" >/dev/null
  $sudo apt-get update
  updated=1
fi

if [ ${#missing[@]} -gt 0 ]; then
  [ "$updated" = 1 ] || $sudo apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi

# The tests run ser2net themselves, in the foreground with a configuration of their own, on loopback ports
# that the system chooses (tests/support/ser2netprocess.h). The package also brings a service that its
# installation enables and starts where an init system runs (not in a container whose policy-rc.d forbids
# it): a ser2net for the whole machine, serving /dev/ttyS0.. on localhost ports 2000-3001 from
# /etc/ser2net.yaml. When this script is what installed the package, that service is stopped and disabled
# again; a ser2net that was there before is left as its owner set it up.
if [[ " ${missing[*]-} " == *" ser2net "* ]]; then
  if [ -d /run/systemd/system ]; then
    $sudo systemctl disable --now ser2net.service
  elif [ -x /etc/init.d/ser2net ]; then
    $sudo update-rc.d ser2net disable >/dev/null
    $sudo invoke-rc.d ser2net stop || true # refused where policy-rc.d forbids services: none was started
  fi
fi

# The windows ask for the Song face 宋体 (SimSun); this rule maps it to the installed Noto Serif CJK SC.
# It has a name of its own here: the package kt540-config links the same rule as 65-kt540-simsun.conf,
# and the two must not share a path. A copy that an older setup.sh left under the package's name (a
# file no package owns) is moved to this name.
fontrule="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/data/fontconfig/65-kt540-simsun.conf"
devrule=/etc/fonts/conf.d/65-kt540-simsun-dev.conf
oldrule=/etc/fonts/conf.d/65-kt540-simsun.conf
if [ -f "$oldrule" ] && [ ! -L "$oldrule" ] && ! dpkg-query -S "$oldrule" >/dev/null 2>&1; then
  $sudo rm -f "$oldrule"
fi
if ! cmp -s "$fontrule" "$devrule"; then
  $sudo install -m 644 "$fontrule" "$devrule"
fi
