#!/usr/bin/env bash
# Configures and builds the project into a build folder: build.sh FOLDER [extra cmake options...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=$1
shift
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S "$root" -B "$dir" -G Ninja "$@"
cmake --build "$dir" -j "$jobs"
