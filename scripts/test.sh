#!/usr/bin/env bash
# Installs what is needed, then builds and runs every test:
#   1. the fuzz targets, each for a few seconds (KT540_FUZZ_SECONDS, default 10), so they keep building
#      and stay clean;
#   2. the test suite, built with warnings as errors, then one minute of the soak (scripts/soak.sh), and the
#      pictures of the windows taken again and checked against the windows' sources (scripts/pictures.sh);
#   3. a Release build of everything with the tests (built only, so that an optimised tree keeps
#      compiling); the same suite built with AddressSanitizer and UndefinedBehaviorSanitizer, and the soak
#      again: any report fails it;
#   4. the site's tests (the inventory and the scheduler, and kt540ctl over a whole site against the
#      simulators and ser2net) built with ThreadSanitizer: a data race between the switches' threads fails it;
#   5. the Debian package: built, checked by lintian, installed, run and purged (scripts/package-check.sh,
#      which needs root or sudo and leaves the machine as it found it);
#   6. the Windows build, its installer and its tests under Wine (scripts/windows.sh). Qt for Windows, built
#      once into a cache outside the checkout, is built in the background from the start, at the lowest
#      priority, so that it takes only what the stages before leave idle (their tests mostly wait).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

bash "$root/scripts/setup.sh" --windows

qt_log=$root/build-windows-qt.log
idle=()
command -v chrt >/dev/null && idle=(chrt --idle 0)
setsid "${idle[@]}" nice -n 19 bash "$root/scripts/windows-qt.sh" >"$qt_log" 2>&1 &
qt_build=$! # a process group of its own: a failing stage ends the build with it (it resumes next time)
trap 'kill -- -"$qt_build" 2>/dev/null || true' EXIT

bash "$root/scripts/fuzz.sh" "${KT540_FUZZ_SECONDS:-10}"

export QT_QPA_PLATFORM=offscreen

bash "$root/scripts/build.sh" "$root/build-test" -DCMAKE_BUILD_TYPE=Debug -DKT540_WERROR=ON
ctest --test-dir "$root/build-test" --output-on-failure --timeout 300
bash "$root/scripts/soak.sh" 1 "$root/build-test"
bash "$root/scripts/pictures.sh" --check "$root/build-test"

# A Release tree (optimised, NDEBUG) with the tests builds too: code that only Debug has compiled can hide
# what the optimiser warns about or what NDEBUG takes away. It is built, not run.
bash "$root/scripts/build.sh" "$root/build-release" -DCMAKE_BUILD_TYPE=Release -DKT540_WERROR=ON

bash "$root/scripts/build.sh" "$root/build-asan" -DCMAKE_BUILD_TYPE=Debug -DKT540_WERROR=ON -DKT540_SANITIZE=ON
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
[ -f "$root/tests/lsan.supp" ] && export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:print_suppressions=0"
ctest --test-dir "$root/build-asan" --output-on-failure --timeout 600
bash "$root/scripts/soak.sh" 1 "$root/build-asan"

# Only what the site's tests run is built: the stage stays a few minutes.
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S "$root" -B "$root/build-tsan" -G Ninja "${launcher[@]}" -DCMAKE_BUILD_TYPE=Debug -DKT540_WERROR=ON -DKT540_SANITIZE=thread
cmake --build "$root/build-tsan" -j "$(nproc 2>/dev/null || echo 2)" --target unit_tst_site e2e_tst_ctl_site kt540ctl kt540-sim
# Some of these tests run as an ordinary user, who may not be able to enter the checkout (a folder made with
# mktemp -d, anything under /root): the sanitizer reads its suppressions from a copy that every user can read.
suppressions=$(mktemp /tmp/kt540-tsan-XXXXXX.supp)
cp "$root/tests/tsan.supp" "$suppressions"
chmod 644 "$suppressions"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$suppressions"
ctest --test-dir "$root/build-tsan" --output-on-failure --timeout 600 -R '^(unit/tst_site(/user)?|e2e/tst_ctl_site)$'
rm -f "$suppressions"

bash "$root/scripts/package-check.sh"

echo "test.sh: waiting for Qt for Windows (log: $qt_log)" >&2
wait "$qt_build" || { tail -40 "$qt_log" >&2; echo "test.sh: the build of Qt for Windows failed" >&2; exit 1; }
trap - EXIT
bash "$root/scripts/windows.sh" "$root/build-test"
