#!/usr/bin/env bash
# Builds Qt for Windows (qtbase: Core, Gui, Widgets, Test) from Debian's own Qt source package with the
# MinGW-w64 cross compiler, once, into a cache outside the checkout, and prints the folder it installed to.
#
#   windows-qt.sh            build if the cache lacks this exact Qt, then print its folder
#   windows-qt.sh --print    print the folder only (exit 1 if it is not built)
#
# The cache is $KT540_WINDOWS_CACHE (default ~/.cache/kt540-windows). Its key is the Qt source version and
# a hash of the configure line, the toolchain file and the compiler's version: a change to any of them
# builds a new Qt beside the old one. A build cut off halfway resumes where it stopped.
# The host's Qt tools (moc, rcc, uic, lrelease) come from Debian's Qt packages, which must be the same
# version (6.4.2 in Debian 12): QT_HOST_PATH points at them.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cache=${KT540_WINDOWS_CACHE:-$HOME/.cache/kt540-windows}
toolchain=$root/cmake/mingw-w64-x86_64.cmake
jobs=$(nproc 2>/dev/null || echo 2)

# What is built: a shared release qtbase with the modules the tool uses. Everything else is off, both to
# keep the build short and the installer small. Two traps of Qt 6.4's Windows build: its DirectWrite font
# code needs Direct2D (direct2d stays on), and Debian's repacked source lacks src/3rdparty/wintab (tablet
# events off). OpenGL is turned off with INPUT_opengl, which the feature check reads before FEATURE_opengl.
# Every third-party library is Qt's bundled one, never the build machine's.
configure=(
  -G Ninja
  -DCMAKE_BUILD_TYPE=Release
  -DBUILD_SHARED_LIBS=ON
  -DQT_HOST_PATH=/usr
  -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake
  -DQT_QMAKE_TARGET_MKSPEC=win32-g++
  -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF
  -DBUILD_WITH_PCH=ON
  -DINPUT_opengl=no -DFEATURE_opengl=OFF -DFEATURE_vulkan=OFF
  -DFEATURE_network=OFF -DFEATURE_sql=OFF -DFEATURE_dbus=OFF -DFEATURE_printsupport=OFF
  -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF -DFEATURE_icu=OFF -DFEATURE_zstd=OFF
  -DFEATURE_jpeg=OFF -DFEATURE_gif=OFF -DFEATURE_tabletevent=OFF -DFEATURE_direct2d=ON
  -DFEATURE_system_zlib=OFF -DFEATURE_system_png=OFF -DFEATURE_system_freetype=OFF
  -DFEATURE_system_harfbuzz=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_doubleconversion=OFF
  -DFEATURE_system_md4c=OFF
)

version=$(dpkg-query -W -f='${Version}' qt6-base-dev 2>/dev/null || true)
[ -n "$version" ] || { echo "windows-qt.sh: Debian's qt6-base-dev is not installed (scripts/setup.sh)" >&2; exit 1; }
key=$( { printf '%s\n' "$version" "${configure[@]}"; cat "$toolchain"; x86_64-w64-mingw32-g++-posix --version | head -1; } |
  sha256sum | cut -c1-12)
name="qt-${version%%+*}-$key"
prefix=$cache/$name
work=$cache/.build-$name

if [ "${1-}" = --print ]; then
  [ -f "$prefix/.complete" ] || exit 1
  echo "$prefix"
  exit 0
fi
if [ -f "$prefix/.complete" ]; then
  echo "$prefix"
  exit 0
fi

mkdir -p "$work"
started=$(date +%s)
if [ ! -f "$work/.source" ]; then
  echo "windows-qt.sh: fetching Debian's source of qt6-base $version" >&2
  rm -rf "$work/src"
  mkdir -p "$work/src"
  # apt's download user cannot write into root's folders; the source is public, so the warning is moot.
  (cd "$work/src" && apt-get source -q "qt6-base=$version" >&2)
  touch "$work/.source"
fi
source_dir=$(find "$work/src" -mindepth 1 -maxdepth 1 -type d -name 'qt6-base-*' | head -1)
[ -d "$source_dir" ] || { echo "windows-qt.sh: no source folder under $work/src" >&2; exit 1; }

if [ ! -f "$work/build/build.ninja" ]; then
  echo "windows-qt.sh: configuring Qt for Windows ($name)" >&2
  cmake -S "$source_dir" -B "$work/build" "${configure[@]}" \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_INSTALL_PREFIX="$work/install" >"$work/configure.log" 2>&1 ||
    { tail -40 "$work/configure.log" >&2; echo "windows-qt.sh: configure failed (log: $work/configure.log)" >&2; exit 1; }
fi
echo "windows-qt.sh: building Qt for Windows with $jobs jobs (log: $work/build.log)" >&2
cmake --build "$work/build" -j "$jobs" >"$work/build.log" 2>&1 ||
  { tail -40 "$work/build.log" >&2; echo "windows-qt.sh: build failed (log: $work/build.log)" >&2; exit 1; }
rm -rf "$work/install"
cmake --install "$work/build" >"$work/install.log" 2>&1
rm -rf "$prefix"
mv "$work/install" "$prefix"
# Qt's CMake packages name the prefix they were installed to; they are relocatable, so the move is safe.
touch "$prefix/.complete"
echo "windows-qt.sh: Qt for Windows built in $(( $(date +%s) - started )) s, $(du -sh "$prefix" | cut -f1) installed" >&2
rm -rf "$work"
echo "$prefix"
