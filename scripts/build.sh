#!/usr/bin/env bash
# Configures and builds the project into a build folder: build.sh FOLDER [extra cmake options...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=$1
shift
jobs=$(nproc 2>/dev/null || echo 2)
# ccache, where it is installed, makes a second build of the same sources (the sanitizer build, CI after
# a developer's run) take seconds instead of minutes.
# Paths below the checkout are hashed relative to it, so that a fresh clone elsewhere (as CI makes) finds
# what an earlier build of the same sources left in the cache.
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$root}
cmake -S "$root" -B "$dir" -G Ninja "${launcher[@]}" "$@"
cmake --build "$dir" -j "$jobs"
