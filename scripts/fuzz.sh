#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a given time (seconds, default 60):
#   scripts/fuzz.sh 600
# Seeds come from fuzz/corpus/<target>; what a run learns stays in build-fuzz/corpus/<target>.
# A crash leaves its input in build-fuzz/artifacts/ and ends the script with a failure.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-fuzz"
seconds=${1:-60}

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++ -DKT540_FUZZ=ON -DKT540_BUILD_TESTS=OFF > "$build-configure.log" 2>&1 \
  || { cat "$build-configure.log"; exit 1; }
cmake --build "$build" --target fuzzers -j "$(nproc 2>/dev/null || echo 2)"

mkdir -p "$build/artifacts"
status=0
for target in "$build"/fuzz/fuzz_*; do
  name=$(basename "$target" | sed 's/^fuzz_//')
  work="$build/corpus/$name"
  mkdir -p "$work"
  seeds=()
  [ -d "$root/fuzz/corpus/$name" ] && seeds+=("$root/fuzz/corpus/$name")
  echo "== fuzz_$name for ${seconds}s"
  if ! "$target" -max_total_time="$seconds" -max_len=4096 -timeout=10 -rss_limit_mb=2048 \
       -artifact_prefix="$build/artifacts/${name}-" -print_final_stats=1 "$work" "${seeds[@]}" \
       > "$build/fuzz_$name.log" 2>&1; then
    echo "fuzz_$name FAILED:"
    tail -n 40 "$build/fuzz_$name.log"
    status=1
  else
    grep -E '^stat::number_of_executed_units|^Done' "$build/fuzz_$name.log" | sed 's/^/  /'
  fi
done
exit $status
