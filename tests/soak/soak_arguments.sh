#!/usr/bin/env bash
# scripts/soak.sh takes its minutes, build folder and options in any order and refuses what it does not
# know (exit 2), before it builds or starts anything: soak_arguments.sh PATH-OF-SOAK.SH
set -uo pipefail
soak=$1
failures=0

expect_run() { # ARGUMENTS... -- EXPECTED
    local args=() expected
    while [ "$1" != "--" ]; do args+=("$1"); shift; done
    expected=$2
    local got
    got=$(cd /tmp && KT540_SOAK_DRY_RUN=1 bash "$soak" "${args[@]}" 2>&1)
    if [ "$got" != "$expected" ]; then
        echo "FAIL: soak.sh ${args[*]}: '$got', expected '$expected'"
        failures=$((failures + 1))
    fi
}

expect_refused() { # ARGUMENTS... -- WORDS
    local args=() words
    while [ "$1" != "--" ]; do args+=("$1"); shift; done
    words=$2
    local got code
    got=$(cd /tmp && KT540_SOAK_DRY_RUN=1 bash "$soak" "${args[@]}" 2>&1)
    code=$?
    if [ $code -ne 2 ] || [[ $got != *"$words"* ]]; then
        echo "FAIL: soak.sh ${args[*]}: exit $code, '$got', expected exit 2 and '$words'"
        failures=$((failures + 1))
    fi
}

default=$(cd "$(dirname "$soak")/.." && pwd)/build-test
expect_run -- "build $default; soak 1 "
expect_run --seed 3 -- "build $default; soak 1 --seed 3"
expect_run 5 --seed 3 build-asan -- "build build-asan; soak 5 --seed 3"
expect_run build-asan 480 -- "build build-asan; soak 480 "
expect_run --fault-rate 0.00001 0.5 --seed=7 -- "build $default; soak 0.5 --fault-rate 0.00001 --seed=7"
expect_refused --hours 3 -- "unknown option '--hours'"
expect_refused 5 build-asan extra -- "unexpected argument 'extra'"
expect_refused 5 --seed -- "--seed needs a value"
expect_refused --fault-rate -- "--fault-rate needs a value"

[ $failures -eq 0 ] && echo "soak.sh arguments: all as expected"
exit $((failures > 0))
