#!/usr/bin/env bash
# Installs what is needed, builds the tool and starts it.
# By default a virtual switch (kt540-sim, in setup mode) is started beside it and listed as COM16,
# after the machine's real ports; stopping the tool stops the simulator.
#   KT540_NO_SIM=1 scripts/run.sh    only the real ports
#   scripts/run.sh --no-sim          the same
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-release"

with_sim=1
[ "${KT540_NO_SIM:-0}" = "1" ] && with_sim=0
for arg in "$@"; do
  case "$arg" in
    --no-sim) with_sim=0 ;;
    -h|--help) sed -n '2,7p' "$0"; exit 0 ;;
    *) echo "run.sh: unknown option $arg (use --no-sim)" >&2; exit 2 ;;
  esac
done

bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh" "$build" -DCMAKE_BUILD_TYPE=Release -DKT540_BUILD_TESTS=OFF

if [ "$with_sim" = "0" ]; then
  exec "$build/src/kt540-config"
fi

runtime=$(mktemp -d "${TMPDIR:-/tmp}/kt540.XXXXXX")
link="$runtime/kt540-sim"
sim_pid=""
cleanup() {
  [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null
  rm -rf "$runtime"
}
trap cleanup EXIT INT TERM

"$build/sim/kt540-sim" --setup --link "$link" > "$runtime/sim.log" 2>&1 &
sim_pid=$!
for _ in $(seq 50); do
  [ -e "$link" ] && break
  sleep 0.1
done
if [ ! -e "$link" ]; then
  echo "run.sh: the simulator did not start:" >&2
  cat "$runtime/sim.log" >&2
  exit 1
fi
echo "Virtual switch on $(head -n 1 "$runtime/sim.log") is COM16 (its log: $runtime/sim.log)"

KT540_PORTS="auto;16=$link" "$build/src/kt540-config"
