#!/usr/bin/env bash
# Builds the Debian package kt540-config: installs what building needs (scripts/setup.sh), makes a
# Release build for the prefix /usr in build-package (or the folder given) with Debian's hardening
# flags, then runs CPack. Prints the path of the .deb on standard output, the build's own output on
# standard error.
#   scripts/package.sh [BUILD-FOLDER]
# Install it with: sudo apt-get install ./build-package/kt540-config_<version>_<arch>.deb
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$root/build-package}")

bash "$root/scripts/setup.sh" >&2

# The compiler flags Debian builds its own packages with (fortify, stack protector, relro, bind-now).
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
CPPFLAGS=$(dpkg-buildflags --get CPPFLAGS)
CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS) $CPPFLAGS"
LDFLAGS=$(dpkg-buildflags --get LDFLAGS)
export CXXFLAGS LDFLAGS
# The changelog's date: the last commit's, so that the same sources give the same package.
SOURCE_DATE_EPOCH=$(git -C "$root" log -1 --format=%ct 2>/dev/null || date +%s)
export SOURCE_DATE_EPOCH

launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
mkdir -p "$build"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
    -DKT540_BUILD_TESTS=OFF "${launcher[@]}" >"$build/configure.log" 2>&1 || { cat "$build/configure.log" >&2; exit 1; }
cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)" >&2
rm -f "$build"/*.deb
(cd "$build" && cpack --config CPackConfig.cmake) >&2
ls "$build"/*.deb
