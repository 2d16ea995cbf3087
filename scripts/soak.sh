#!/usr/bin/env bash
# Runs the soak for a number of minutes (default 1): the window, a second window through ser2net and
# kt540ctl, side by side, against simulators that fail a share of their replies at random.
#   soak.sh [MINUTES] [BUILD-FOLDER] [--seed N]
# The build folder (default build-test) is built first when its soak program is missing or old. It prints a
# report every minute and at the end, and exits 0 only with no discrepancy, no hang and no crash.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
minutes=${1:-1}
build=${2:-$root/build-test}
shift $(($# < 2 ? $# : 2))
if [ ! -f "$build/build.ninja" ]; then
    bash "$root/scripts/build.sh" "$build" -DCMAKE_BUILD_TYPE=Debug -DKT540_WERROR=ON
fi
cmake --build "$build" -j 2 --target kt540_soak kt540-sim kt540ctl >/dev/null
export QT_QPA_PLATFORM=offscreen
export QT_LOGGING_RULES='qt.qpa.*=false'
export KT540_SIM=$build/sim/kt540-sim
export KT540CTL=$build/src/kt540ctl
exec "$build/tests/kt540_soak" "$minutes" "$@"
