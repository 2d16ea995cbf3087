#!/usr/bin/env bash
# Builds the Release benchmarks and prints every figure, with the verdict on each target:
#   1 monitor growth, 2 idle (CPU, memory, allocations of the poll, for each serial library),
#   3 latency of a read, 4 scan time, 5 start-up, 6 kt540ctl against mbpoll and its line times,
#   7 kt540ctl through a device server (ser2net, RFC 2217 and raw TCP) against the local port,
#   8 kt540ctl over a site of 16 switches behind one ser2net, against one switch,
#   9 the whole switch read in the "整机配置" window against the main window's Read clicks,
#   10 kt540ctl apply across a wide-area link (50, 150, 300 ms round trips) against what the work needs,
#   11 the "现场配置" window reading 16 switches behind one ser2net against the same window reading one.
# Exits non-zero when a target does not hold. Takes about seven minutes; timings are only as quiet as
# the machine: the load average is printed with each benchmark.
#   scripts/bench.sh [BUILD-FOLDER]   (default: build-bench)
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-bench}
idle_seconds=${KT540_BENCH_IDLE_SECONDS:-60}

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKT540_WERROR=ON >/dev/null || exit 1
cmake --build "$build" -j2 --target kt540-config kt540-sim kt540ctl \
    bench_monitor bench_idle bench_latency bench_scan bench_startup bench_ctl bench_network bench_site \
    bench_wholeswitch bench_wan bench_sitewindow >/dev/null || exit 1

work=$(mktemp -d)
chmod 700 "$work"
sim_pid=""
app_pid=""
cleanup() {
    [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null
    [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

export QT_QPA_PLATFORM=offscreen
export QT_LOGGING_RULES='qt.qpa.*=false'
export XDG_RUNTIME_DIR=$work/runtime XDG_CONFIG_HOME=$work/config
mkdir -m 700 -p "$XDG_RUNTIME_DIR" "$XDG_CONFIG_HOME"
export KT540_SIM=$build/sim/kt540-sim

# A simulator for the real program and for the start-up runs, which list their ports.
"$KT540_SIM" --link "$work/sim-pty" >"$work/sim.log" 2>&1 &
sim_pid=$!
for _ in $(seq 50); do [ -e "$work/sim-pty" ] && break; sleep 0.1; done

failed=0
results=$work/results.txt
: >"$results"
run() {
    "$@" 2>&1 | grep -v 'XDG_RUNTIME_DIR' | tee -a "$results"
    local status=${PIPESTATUS[0]}
    [ "$status" -eq 0 ] || failed=1
    return "$status"
}

cpu_ms() { # utime + stime of a process in ms, from /proc/<pid>/stat
    awk -v hz="$(getconf CLK_TCK)" '{ sub(/.*\) /, ""); print ($12 + $13) * 1000 / hz }' "/proc/$1/stat"
}
rss_kb() { awk '/^VmRSS:/ { print $2 }' "/proc/$1/status"; }

echo "KT540 benchmarks, Release build in $build, $(nproc) cores, load average $(cut -d' ' -f1 /proc/loadavg)"

run "$build/bench/bench_monitor"

# The real program, idle beside the idle benchmark: it has no command line, so its port stays closed
# (bench_idle measures the same window with its port open).
KT540_PORTS="1=$work/sim-pty" "$build/src/kt540-config" >"$work/app.log" 2>&1 &
app_pid=$!
run "$build/bench/bench_idle" --seconds "$idle_seconds" &
idle_job=$!
sleep 5
cpu0=$(cpu_ms "$app_pid"); rss0=$(rss_kb "$app_pid"); t0=$(date +%s%N)
sleep "$idle_seconds"
cpu1=$(cpu_ms "$app_pid"); rss1=$(rss_kb "$app_pid"); t1=$(date +%s%N)
wait "$idle_job" || failed=1
kill "$app_pid" 2>/dev/null; wait "$app_pid" 2>/dev/null; app_pid=""
{
    echo
    echo "== 2d. Idle: the real kt540-config (offscreen, port list on kt540-sim, port closed), ${idle_seconds} s =="
    awk -v c0="$cpu0" -v c1="$cpu1" -v r0="$rss0" -v r1="$rss1" -v t0="$t0" -v t1="$t1" 'BEGIN {
        ms = (t1 - t0) / 1e6; pct = 100 * (c1 - c0) / ms; rss = (r0 > r1 ? r0 : r1) / 1024
        printf "  CPU: %.0f ms in %.0f ms (%.3f %% of one core, /proc/<pid>/stat)\n", c1 - c0, ms, pct
        printf "  resident memory: %.1f MB 5 s after start, %.1f MB at the end\n", r0 / 1024, r1 / 1024
        printf "TARGET %s idle CPU of kt540-config: %.3f %% of one core < 0.5 %%\n", (pct < 0.5 ? "PASS" : "FAIL"), pct
        printf "TARGET %s resident memory of kt540-config after start-up: %.1f MB < 60 MB\n", (rss < 60 ? "PASS" : "FAIL"), rss
    }'
} | tee -a "$results"

run "$build/bench/bench_latency"
run "$build/bench/bench_scan"
KT540_PORTS="1=$work/sim-pty" run "$build/bench/bench_startup"
KT540CTL="$build/src/kt540ctl" run "$build/bench/bench_ctl"
KT540CTL="$build/src/kt540ctl" run "$build/bench/bench_network"
KT540CTL="$build/src/kt540ctl" run "$build/bench/bench_site"
run "$build/bench/bench_wholeswitch"
KT540CTL="$build/src/kt540ctl" run "$build/bench/bench_wan"
run "$build/bench/bench_sitewindow"

echo
echo "== Targets =="
grep '^TARGET' "$results"
if grep -q '^TARGET FAIL' "$results" || [ "$failed" -ne 0 ]; then
    echo "Some targets do not hold."
    exit 1
fi
echo "Every target holds."
