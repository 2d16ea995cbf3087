#!/usr/bin/env bash
# How long `kt540ctl show` takes on Linux and `kt540ctl.exe show` under Wine, against the same simulator:
#
#   windows-ctl.sh LINUX_BUILD DEPLOY_DIR [RUNS]
#
# LINUX_BUILD holds kt540-sim and the Linux kt540ctl; DEPLOY_DIR is a folder made by
# scripts/windows-deploy.sh. RUNS (default 20) runs of each, alternating, after one warm-up run of each, in
# a private Wine prefix whose server stays up for the whole run (a warm prefix: what a user's second start
# costs). Prints each program's median, lowest and highest wall time, the ratio of the medians, and the
# time of kt540ctl.exe --version under Wine (its start without a port). The
# simulator answers at once (no --pace), so the figures are the programs' own cost and Wine's.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
[ $# -ge 2 ] && [ $# -le 3 ] || { echo "usage: windows-ctl.sh LINUX_BUILD DEPLOY_DIR [RUNS]" >&2; exit 2; }
[ -d "$1" ] && [ -d "$2" ] || { echo "windows-ctl.sh: no folder $1 or $2" >&2; exit 2; }
linux=$(cd "$1" && pwd)
sim=$linux/sim/kt540-sim linuxctl=$linux/src/kt540ctl ctl=$(cd "$2" && pwd)/kt540ctl.exe runs=${3:-20}
[[ $runs =~ ^[1-9][0-9]{0,3}$ ]] || { echo "windows-ctl.sh: RUNS must be a number from 1 to 9999" >&2; exit 2; }
for need in "$sim" "$linuxctl" "$ctl"; do
  [ -f "$need" ] || { echo "windows-ctl.sh: no $need" >&2; exit 2; }
done

work=$(mktemp -d /tmp/kt540-bench-wine.XXXXXX)
export WINEPREFIX=$work/prefix WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
unset DISPLAY WAYLAND_DISPLAY
sim_pid=
cleanup() {
  [ -n "$sim_pid" ] && kill -TERM "$sim_pid" 2>/dev/null
  [ -d "$WINEPREFIX" ] && timeout 20 wineserver -k 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP

began=$(date +%s.%N)
bash "$root/tests/windows/wineprefix.sh" "$WINEPREFIX" "$WINEPREFIX/ports/com5" 2>/dev/null
printf 'prefix made in %.1f s\n' "$(echo "$(date +%s.%N) - $began" | bc)"
# The server's output to a log: the simulator's end hangs up its terminal, which makes the server dump its objects.
timeout 30 wineserver -p >"$work/wineserver.log" 2>&1

"$sim" --setup --link "$WINEPREFIX/ports/com5" >"$work/sim.log" 2>&1 &
sim_pid=$!
for _ in $(seq 100); do
  [ "$(wc -l <"$work/sim.log")" -ge 1 ] && break
  sleep 0.1
done
device=$(head -1 "$work/sim.log")
[[ $device == /dev/* ]] || { echo "windows-ctl.sh: the simulator did not start: $(cat "$work/sim.log")" >&2; exit 1; }

# time_ms COMMAND...: the command's wall time in milliseconds; a failed run ends the benchmark.
time_ms() {
  local start end
  start=$(date +%s%N)
  if ! (cd "$work" && timeout 60 "$@" >"$work/out" 2>&1); then
    echo "windows-ctl.sh: failed: $* : $(tr -d '\r' <"$work/out" | head -5)" >&2
    exit 1
  fi
  end=$(date +%s%N)
  echo $(((end - start) / 1000))
}
linux_run() { time_ms "$linuxctl" -p "$device" show; }
wine_run() { time_ms wine "$ctl" -p COM5 show; }
# The start alone, no port: what of Wine's time is the program's start and what is the exchange.
start_run() { time_ms wine "$ctl" --version; }
linux_run >/dev/null
wine_run >/dev/null

linux_times=() wine_times=() start_times=()
for _ in $(seq "$runs"); do
  linux_times+=("$(linux_run)")
  wine_times+=("$(wine_run)")
  start_times+=("$(start_run)")
done
# stats MICROSECONDS...: "median lowest highest" in milliseconds
stats() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END {
  m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
  printf "%.1f %.1f %.1f\n", m / 1000, v[1] / 1000, v[NR] / 1000 }'; }
read -r lm ll lh <<<"$(stats "${linux_times[@]}")"
read -r wm wl wh <<<"$(stats "${wine_times[@]}")"
read -r sm sl sh <<<"$(stats "${start_times[@]}")"
echo "kt540ctl show, $runs runs each against kt540-sim on $device (COM5 under Wine):"
printf '  Linux kt540ctl        median %8.1f ms  (lowest %.1f, highest %.1f)\n' "$lm" "$ll" "$lh"
printf '  kt540ctl.exe (Wine)  median %8.1f ms  (lowest %.1f, highest %.1f)\n' "$wm" "$wl" "$wh"
printf '  ratio Wine / Linux   %.1f x\n' "$(echo "scale=3; $wm / $lm" | bc)"
printf '  kt540ctl.exe --version under Wine (the start alone): median %.1f ms (lowest %.1f, highest %.1f)\n' "$sm" "$sl" "$sh"
