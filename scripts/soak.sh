#!/usr/bin/env bash
# Runs the soak for a number of minutes (default 1): the window, a second window through ser2net and
# kt540ctl, side by side, against simulators that fail a share of their replies at random.
#   soak.sh [MINUTES] [BUILD-FOLDER] [--seed N] [--fault-rate P]     (in any order)
# The build folder (default build-test) is built first when its soak program is missing or old. It prints a
# report every minute and at the end, and exits 0 only with no discrepancy, no hang and no crash.
# KT540_SOAK_DRY_RUN=1 prints the run it would start (folder, minutes, options) and starts nothing.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

usage() {
    echo "soak.sh: $1" >&2
    echo "usage: soak.sh [MINUTES] [BUILD-FOLDER] [--seed N] [--fault-rate P]" >&2
    exit 2
}

minutes=
build=
options=()
while [ $# -gt 0 ]; do
    case $1 in
    --seed | --fault-rate)
        [ $# -ge 2 ] || usage "$1 needs a value"
        options+=("$1" "$2")
        shift 2
        ;;
    --seed=* | --fault-rate=*)
        options+=("$1")
        shift
        ;;
    -*)
        usage "unknown option '$1'"
        ;;
    *)
        # The first word that is a number is the minutes; any other word the build folder.
        if [ -z "$minutes" ] && [[ $1 =~ ^[0-9]*\.?[0-9]+$ ]]; then
            minutes=$1
        elif [ -z "$build" ]; then
            build=$1
        else
            usage "unexpected argument '$1'"
        fi
        shift
        ;;
    esac
done
minutes=${minutes:-1}
build=${build:-$root/build-test}
if [ -n "${KT540_SOAK_DRY_RUN:-}" ]; then
    echo "build $build; soak $minutes ${options[*]}"
    exit 0
fi

if [ ! -f "$build/build.ninja" ]; then
    bash "$root/scripts/build.sh" "$build" -DCMAKE_BUILD_TYPE=Debug -DKT540_WERROR=ON
fi
cmake --build "$build" -j 2 --target kt540_soak kt540-sim kt540ctl >/dev/null
export QT_QPA_PLATFORM=offscreen
export QT_LOGGING_RULES='qt.qpa.*=false'
export KT540_SIM=$build/sim/kt540-sim
export KT540CTL=$build/src/kt540ctl
exec "$build/tests/kt540_soak" "$minutes" "${options[@]}"
