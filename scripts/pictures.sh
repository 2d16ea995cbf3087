#!/usr/bin/env bash
# The pictures of the windows that the README shows, taken under Xvfb against the simulator:
#   scripts/pictures.sh [BUILD]          takes them anew into doc/pictures, in Simplified Chinese (zh),
#                                        Traditional Chinese (zh_TW) and English (en), and notes which
#                                        sources they show (doc/pictures/sources.sha256)
#   scripts/pictures.sh --check [BUILD]  takes them into BUILD/pictures (a window that can no longer be
#                                        pictured fails) and fails when the windows' sources changed since
#                                        the pictures in doc/pictures were taken
# BUILD is a build folder of the project (default: build-test).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
check=0
if [ "${1-}" = --check ]; then check=1; shift; fi
build=$(cd "${1:-$root/build-test}" && pwd)
pictures=$root/doc/pictures
out=$pictures
[ "$check" = 1 ] && out=$build/pictures
mkdir -p "$out"
XDG_RUNTIME_DIR=$(mktemp -d)
export XDG_RUNTIME_DIR
trap 'rm -rf "$XDG_RUNTIME_DIR"' EXIT

# What the pictures show: the windows' code, forms, icons and texts, and the program that takes them.
sources() {
  cd "$root"
  git ls-files -- src/mainwindow src/sitewindow src/wholeswitch src/windowkit src/app src/translations tests/pictures | LC_ALL=C sort | xargs sha256sum
}

for language in zh zh_TW en; do
  KT540_SIM=$build/sim/kt540-sim xvfb-run -a -s "-screen 0 1280x1024x24" \
    "$build/tests/kt540-pictures" --lang "$language" "$out" >/dev/null
done

if [ "$check" = 0 ]; then
  sources >"$pictures/sources.sha256"
  echo "pictures.sh: the pictures are in $pictures"
  exit 0
fi
if ! diff -q <(sources) "$pictures/sources.sha256" >/dev/null; then
  echo "pictures.sh: the windows changed since the pictures in doc/pictures were taken:" >&2
  diff <(sources) "$pictures/sources.sha256" | grep '^[<>]' | awk '{print "  " $3}' | sort -u >&2 || true
  echo "pictures.sh: take them again with scripts/pictures.sh, look at them, and commit them" >&2
  exit 1
fi
echo "pictures.sh: the pictures in doc/pictures show the windows as they are (taken again into $out)"
