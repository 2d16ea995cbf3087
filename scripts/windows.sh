#!/usr/bin/env bash
# Builds the tool for Windows and tests it under Wine:
#   1. installs the cross compiler, Wine and NSIS (scripts/setup.sh --windows);
#   2. builds Qt for Windows from Debian's Qt source, once, into a cache outside the checkout
#      (scripts/windows-qt.sh; about 20 minutes on two cores, then seconds);
#   3. cross-builds kt540-config.exe, kt540ctl.exe and the portable tests into build-windows/;
#   4. gathers the programs with the DLLs, plugins and translations they need (scripts/windows-deploy.sh)
#      and builds the installer kt540-config-VERSION-setup.exe with NSIS;
#   5. runs the Windows tests under Wine, in a private Wine prefix (tests/windows/wine-tests.sh): the
#      programs' icon and version read from the files, the portable unit tests, kt540ctl.exe against
#      kt540-sim on a COM port and through ser2net, the window reading a value, how soon the window ends
#      after its close, every text of the window fitting its control, the installer installing and
#      uninstalling silently, with the Start menu of each of its languages.
# Prints the installer's path last.
#
#   windows.sh [--no-tests] [LINUX_BUILD]
# LINUX_BUILD is a Linux build of this checkout whose kt540-sim the tests use (default: build-test, built
# here if it lacks the simulator).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
tests=1
linux_build=$root/build-test
for arg in "$@"; do
  case $arg in
    --no-tests) tests=0 ;;
    -*) echo "windows.sh: unknown option $arg (known: --no-tests)" >&2; exit 2 ;;
    *) linux_build=$(cd "$arg" && pwd) ;;
  esac
done
build=$root/build-windows
jobs=$(nproc 2>/dev/null || echo 2)
stage_start=$(date +%s)
stage() { # prints how long the stage before took, then names the next
  local now
  now=$(date +%s)
  echo "windows.sh: [$((now - stage_start)) s] $*" >&2
}

stage "installing the cross compiler, Wine and NSIS"
bash "$root/scripts/setup.sh" --windows

stage "Qt for Windows"
qt=$(bash "$root/scripts/windows-qt.sh")

stage "cross-building the programs and the portable tests"
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S "$root" -B "$build" -G Ninja "${launcher[@]}" \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_PREFIX_PATH="$qt" -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
  -DCMAKE_BUILD_TYPE=Release -DKT540_WERROR=ON >"$build.configure.log" 2>&1 ||
  { cat "$build.configure.log" >&2; exit 1; }
cmake --build "$build" -j "$jobs"

stage "gathering the programs and building the installer"
version=$(sed -n 's/^project(kt540 VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
deploy=$build/deploy
bash "$root/scripts/windows-deploy.sh" "$build" "$qt" "$deploy"
installer=$build/kt540-config-$version-setup.exe
makensis -V2 -DVERSION="$version" -DDEPLOY="$deploy" -DICON="$build/kt540-config.ico" -DOUTDIR="$build" \
  "$root/data/windows/kt540-config.nsi"
[ -f "$installer" ] || { echo "windows.sh: makensis made no $installer" >&2; exit 1; }

if [ "$tests" = 1 ]; then
  if [ ! -x "$linux_build/sim/kt540-sim" ]; then
    stage "building the simulator for the Windows tests"
    bash "$root/scripts/build.sh" "$linux_build" -DCMAKE_BUILD_TYPE=Debug >/dev/null
  fi
  stage "the Windows tests under Wine"
  bash "$root/scripts/windows-deploy.sh" --tests "$build" "$qt" "$build/deploy-tests"
  bash "$root/tests/windows/wine-tests.sh" "$deploy" "$build/deploy-tests" "$linux_build" "$installer"
fi

stage "done: installer $(du -h "$installer" | cut -f1)"
echo "$installer"
