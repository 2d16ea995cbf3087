#!/usr/bin/env bash
# The Windows programs under Wine, against the real simulator and ser2net:
#
#   wine-tests.sh DEPLOY_DIR TEST_DIR LINUX_BUILD [INSTALLER]
#
# DEPLOY_DIR  the tool's folder (scripts/windows-deploy.sh BUILD_DIR QT_DIR DEPLOY_DIR)
# TEST_DIR    the tests' folder (scripts/windows-deploy.sh --tests ...): the unit tests (*tst_*.exe) and
#             the window's test (*tst_window*.exe); a bare build folder of tests works too, with Qt's DLLs
#             then taken from scripts/windows-qt.sh --print
# LINUX_BUILD the Linux build whose kt540-sim (and kt540ctl, the reference) the checks run against
# INSTALLER   the installer to try, if given (kt540-config-VERSION-setup.exe)
#
# The checks: the programs' icon and version (tests/windows/check-resources.py), the unit tests,
# kt540ctl.exe on COM5 and through ser2net, the window reading a value, the time from the window's close
# to the program's end, every text of the window against its control in each language, and the installer
# (a silent install, each language's Start menu, the uninstaller in another language).
# Everything runs in a fresh private Wine prefix (tests/windows/wineprefix.sh), COM5 mapped to the
# simulator's pseudo-terminal through a link the simulator makes (kt540-sim --link). Each check prints one
# line, "ok ..." or "FAIL ... (the reason)"; the run exits 1 if any failed. Every wait is bounded; the
# simulators, ser2net, Xvfb and Wine are ended on any exit. KT540_KEEP=1 keeps the run's folder for a look.
# Needs Wine (64-bit), ser2net, python3 and, for the windows on a screen, Xvfb and openbox.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
[ $# -ge 3 ] && [ $# -le 4 ] || { echo "usage: wine-tests.sh DEPLOY_DIR TEST_DIR LINUX_BUILD [INSTALLER]" >&2; exit 2; }
absolute() { (cd "$(dirname "$1")" && echo "$PWD/$(basename "$1")"); }
deploy=$(absolute "$1") tests=$(absolute "$2") linux=$(absolute "$3") installer=
[ $# -eq 4 ] && installer=$(absolute "$4")
sim=$linux/sim/kt540-sim
linuxctl=$linux/src/kt540ctl
ctl=$deploy/kt540ctl.exe
for need in "$sim" "$linuxctl"; do
  [ -x "$need" ] || { echo "wine-tests.sh: no $need (build the Linux tree first)" >&2; exit 2; }
done
[ -f "$ctl" ] || { echo "wine-tests.sh: no kt540ctl.exe in $deploy" >&2; exit 2; }
[ -d "$tests" ] || { echo "wine-tests.sh: no test folder $tests" >&2; exit 2; }
[ -z "$installer" ] || [ -f "$installer" ] || { echo "wine-tests.sh: no installer $installer" >&2; exit 2; }
ser2net=$(command -v ser2net || echo /usr/sbin/ser2net)

work=$(mktemp -d /tmp/kt540-wine.XXXXXX)
prefix=$work/prefix
com5=$prefix/ports/com5
export WINEPREFIX=$prefix WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
unset DISPLAY WAYLAND_DISPLAY # nothing here may open a window on the runner's screen (only on its own)

children=()
cleanup() {
  local pid
  for pid in "${children[@]}"; do kill -TERM "$pid" 2>/dev/null; done
  sleep 0.2
  for pid in "${children[@]}"; do kill -KILL "$pid" 2>/dev/null; done
  [ -d "$prefix" ] && timeout 20 wineserver -k 2>/dev/null
  if [ "${KT540_KEEP-}" = 1 ]; then echo "wine-tests.sh: the run's files are kept in $work" >&2; else rm -rf "$work"; fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP

failures=0
ok() { echo "ok $*"; }
fail() {
  echo "FAIL $*"
  failures=$((failures + 1))
}
now() { date +%s.%N; }
seconds_since() { printf '%.1f' "$(echo "$(now) - $1" | bc)"; }
timings=()
stage_start() { stage_name=$1 stage_began=$(now); }
stage_end() { timings+=("$stage_name $(seconds_since "$stage_began") s"); }

# run LIMIT NAME EXE ARGS...: a Windows program under Wine, in $work, bounded; its output without the CRs
# in $work/NAME.out and .err, its exit code in $rc (124: it did not end in time).
run() {
  local limit=$1 name=$2
  shift 2
  (cd "$work" && timeout -k 5 "$limit" wine "$@" >"$work/$name.out.raw" 2>"$work/$name.err.raw")
  rc=$?
  tr -d '\r' <"$work/$name.out.raw" >"$work/$name.out"
  tr -d '\r' <"$work/$name.err.raw" >"$work/$name.err"
}
oneline() { tr '\n' ' ' <"$1" | sed 's/  */ /g; s/ $//' | cut -c1-300; }

# start_sim NAME ARGS...: a simulator in the background; its device in $sim_dev, its process in $sim_pid.
start_sim() {
  local name=$1
  shift
  "$sim" "$@" >"$work/$name.log" 2>"$work/$name.err" &
  sim_pid=$!
  children+=("$sim_pid")
  sim_dev=
  for _ in $(seq 100); do
    if [ "$(wc -l <"$work/$name.log")" -ge 1 ]; then
      sim_dev=$(head -1 "$work/$name.log")
      return 0
    fi
    kill -0 "$sim_pid" 2>/dev/null || break
    sleep 0.1
  done
  echo "kt540-sim $* did not start: $(oneline "$work/$name.err")" >&2
  return 1
}
stop_sim() {
  kill -TERM "$1" 2>/dev/null
  timeout 5 tail --pid="$1" -f /dev/null 2>/dev/null || kill -KILL "$1" 2>/dev/null
  wait "$1" 2>/dev/null
}
# wait_log NAME TEXT SECONDS: until the simulator's log holds TEXT.
wait_log() {
  local end
  end=$(echo "$(now) + $3" | bc)
  until grep -qF -- "$2" "$work/$1.log"; do
    [ "$(echo "$(now) > $end" | bc)" = 1 ] && return 1
    sleep 0.05
  done
}

echo "wine-tests.sh: in $work"
run_began=$(now)

# The prefix, cold: made anew on every run.
stage_start prefix
if bash "$root/tests/windows/wineprefix.sh" "$prefix" "$com5" 2>"$work/prefix.err"; then
  ok "prefix: $(oneline "$work/prefix.err")"
else
  fail "prefix: $(oneline "$work/prefix.err")"
  exit 1
fi
# screen_up: a virtual screen (Xvfb) with a window manager (openbox), as a desktop has, started once for
# the run; its number in $display. Without a window manager Wine waits 2 s, each time a window is hidden,
# for the manager to withdraw it (its X11 driver's wait_for_withdrawn_state), which no program can shorten.
# False, with the reason in $screen_problem, if either is missing or does not start. Started before the
# run's Wine server, so that Wine's desktop process, which every window of the run goes through, has it.
display= screen_problem=
screen_up() {
  [ -n "$display" ] && return 0
  [ -z "$screen_problem" ] || return 1
  local fd _
  if ! command -v Xvfb >/dev/null || ! command -v openbox >/dev/null; then
    screen_problem="Xvfb or openbox is not installed (scripts/setup.sh --windows)"
    return 1
  fi
  exec {fd}<> <(:)
  Xvfb -displayfd "$fd" -screen 0 1280x900x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
  children+=("$!")
  read -r -t 10 -u "$fd" display
  exec {fd}<&-
  if [ -z "$display" ]; then
    screen_problem="Xvfb gave no display: $(oneline "$work/xvfb.log")"
    return 1
  fi
  mkdir -p "$work/openbox-home"
  DISPLAY=:$display HOME=$work/openbox-home XDG_CONFIG_HOME=$work/openbox-home openbox --sm-disable \
    >"$work/openbox.log" 2>&1 &
  children+=("$!")
  for _ in $(seq 100); do # openbox owns the screen's manager selection once it manages windows
    DISPLAY=:$display xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && return 0
    sleep 0.05
  done
  screen_problem="openbox did not start: $(oneline "$work/openbox.log")"
  display=
  return 1
}

screen_up && export DISPLAY=:$display
# One server for the whole run, so that each program does not start Wine's services again. Its output goes
# to a log: a simulator that ends hangs up its terminal, and the server, which holds that terminal, answers
# the hang-up with a dump of all its objects (tens of thousands of lines).
timeout 30 wineserver -p >"$work/wineserver.log" 2>&1
stage_end

# The programs' icon and version, read from the built files: the icon is the one drawn from the window
# icon (drawn again here from its drawing, so a stale or foreign icon fails), the version the project's.
version=$(sed -n 's/^project(kt540 VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
stage_start resources
if python3 "$root/data/windows/make-icon.py" "$work/expected.ico" 2>"$work/icon.err"; then
  for program in kt540-config kt540ctl; do
    case $program in
      kt540-config) description="KT540 配置工具 (KT540 configuration tool)" ;;
      kt540ctl) description="KT540 命令行工具 (KT540 command-line tool)" ;;
    esac
    if said=$(python3 "$root/tests/windows/check-resources.py" "$deploy/$program.exe" "$work/expected.ico" \
      --version "$version" --field "ProductName=KT540 配置工具" --field CompanyName=Velmora \
      --field "FileVersion=$version" --field "ProductVersion=$version" --field "FileDescription=$description" \
      --field "OriginalFilename=$program.exe"); then
      ok "resources $program.exe: $said"
    else
      fail "resources $program.exe: $said"
    fi
  done
  if [ -n "$installer" ]; then
    if said=$(python3 "$root/tests/windows/check-resources.py" "$installer" "$work/expected.ico"); then
      ok "resources $(basename "$installer"): $said"
    else
      fail "resources $(basename "$installer"): $said"
    fi
  fi
else
  fail "resources: make-icon.py did not draw the icon: $(oneline "$work/icon.err")"
fi
stage_end

# (a) The unit tests.
stage_start unit
export WINEPATH=
if [ ! -f "$tests/Qt6Core.dll" ]; then
  qt=$(bash "$root/scripts/windows-qt.sh" --print) || { fail "unit: $tests holds no Qt and Qt for Windows is not built"; exit 1; }
  WINEPATH="$(winepath -w "$qt/bin" 2>/dev/null);$(winepath -w "$deploy" 2>/dev/null)"
fi
units=0
while IFS= read -r exe; do
  name=$(basename "$exe" .exe)
  units=$((units + 1))
  rm -f "$work/$name.txt"
  run 300 "$name" "$exe" -o "$name.txt,txt"
  totals=$(grep -m1 '^Totals:' "$work/$name.txt" 2>/dev/null)
  if [ "$rc" = 0 ] && [ -n "$totals" ]; then
    ok "unit $name: $totals"
  elif [ "$rc" = 124 ]; then
    fail "unit $name: did not end within 300 s"
  elif [ -z "$totals" ]; then
    fail "unit $name: exit $rc and no results: $(oneline "$work/$name.err")"
  else
    fail "unit $name: exit $rc, $totals: $(grep -A2 '^FAIL!' "$work/$name.txt" | head -12 | tr '\n' ' ')"
  fi
done < <(find "$tests" -maxdepth 1 -name '*tst_*.exe' ! -name '*tst_window*' | sort)
[ "$units" -gt 0 ] || fail "unit: no unit test programs (*tst_*.exe) in $tests"
stage_end

# (b) kt540ctl.exe against the simulator on COM5.
stage_start ctl
if start_sim sim1 --setup --link "$com5"; then
  run 60 show "$ctl" -p COM5 show
  "$linuxctl" -p "$sim_dev" show >"$work/show.linux" 2>&1
  if [ "$rc" = 0 ] && cmp -s "$work/show.out" "$work/show.linux" && grep -qE '^baud( +9600){6}$' "$work/show.out"; then
    ok "ctl show: exit 0, the table the Linux kt540ctl prints for the same switch"
  else
    fail "ctl show: exit $rc: $(oneline "$work/show.err") / differs from Linux: $(diff "$work/show.linux" "$work/show.out" | head -6 | tr '\n' ' ')"
  fi

  cat >"$work/profile.json" <<'JSON'
{"format": "kt540-profile/1",
 "ports": {"master2": {"parity": "EVEN", "baud": 115200}, "master4": {"overflow_time": 37}},
 "switch": {"work_mode": "收完再发", "slave_timeout": -7}}
JSON
  run 60 apply "$ctl" -p COM5 apply profile.json
  got=$("$linuxctl" -p "$sim_dev" show --json 2>&1)
  if [ "$rc" = 0 ] && grep -qx 'parity master2: NONE -> EVEN' "$work/apply.out" &&
    grep -qx 'baud master2: 9600 -> 115200' "$work/apply.out" &&
    echo "$got" | python3 -c '
import json, sys
d = json.load(sys.stdin)
p = d["ports"]
assert p["master2"]["parity"] == "EVEN" and p["master2"]["baud"] == 115200, p["master2"]
assert p["master4"]["overflow_time"] == 37, p["master4"]
assert p["master1"]["parity"] == "NONE" and p["master1"]["baud"] == 9600, p["master1"]
' 2>"$work/apply.check"; then
    ok "ctl apply: exit 0, $(wc -l <"$work/apply.out") changes told, and the simulator holds them (read back by the Linux kt540ctl)"
  else
    fail "ctl apply: exit $rc: $(oneline "$work/apply.out") $(oneline "$work/apply.err") $(oneline "$work/apply.check")"
  fi

  run 60 diff-same "$ctl" -p COM5 diff profile.json
  if [ "$rc" = 0 ] && [ ! -s "$work/diff-same.out" ]; then
    ok "ctl diff: exit 0 and nothing printed for a switch that matches the profile"
  else
    fail "ctl diff (same): exit $rc: $(oneline "$work/diff-same.out") $(oneline "$work/diff-same.err")"
  fi
  "$linuxctl" -p "$sim_dev" set parity master2 ODD >/dev/null 2>&1
  run 60 diff-other "$ctl" -p COM5 diff profile.json
  if [ "$rc" = 3 ] && grep -q 'master2' "$work/diff-other.out" && grep -q 'ODD' "$work/diff-other.out"; then
    ok "ctl diff: exit 3 and the difference named ($(oneline "$work/diff-other.out"))"
  else
    fail "ctl diff (differs): exit $rc, expected 3: $(oneline "$work/diff-other.out") $(oneline "$work/diff-other.err")"
  fi
  stop_sim "$sim_pid"
else
  fail "ctl: the simulator did not start"
fi

# A busy port: a first kt540ctl.exe holds COM5 (the simulator answers 3 s late); a second one is refused.
if start_sim sim2 --setup --delay-ms 3000 --link "$com5"; then
  (cd "$work" && timeout -k 5 60 wine "$ctl" -p COM5 show --timeout 6000 >"$work/holder.out" 2>"$work/holder.err") &
  holder=$!
  children+=("$holder")
  if wait_log sim2 " in  " 20; then
    run 30 busy "$ctl" -p COM5 show
    wait "$holder"
    holder_rc=$?
    if [ "$rc" = 4 ] && grep -qi 'busy' "$work/busy.err" && [ "$holder_rc" = 0 ]; then
      ok "ctl busy: a second kt540ctl.exe on the held COM5 exits 4 ($(oneline "$work/busy.err")); the holder ends with 0"
    else
      fail "ctl busy: exit $rc, expected 4 with 'busy': $(oneline "$work/busy.err"); the holder exited $holder_rc: $(oneline "$work/holder.err")"
    fi
  else
    fail "ctl busy: the first kt540ctl.exe sent nothing within 20 s: $(oneline "$work/holder.err")"
    wait "$holder"
  fi
  stop_sim "$sim_pid"
else
  fail "ctl busy: the simulator did not start"
fi

# A port that vanishes: the simulator is killed while kt540ctl.exe waits for its reply.
if start_sim sim3 --setup --delay-ms 2000 --link "$com5"; then
  began=$(now)
  (cd "$work" && timeout -k 5 60 wine "$ctl" -p COM5 show --timeout 4000 --retries 0 >"$work/gone.out" 2>"$work/gone.err") &
  victim=$!
  children+=("$victim")
  if wait_log sim3 " in  " 20; then
    kill -KILL "$sim_pid"
    wait "$sim_pid" 2>/dev/null
    killed=$(now)
    wait "$victim"
    rc=$?
    tr -d '\r' <"$work/gone.err" >"$work/gone.err.txt"
    took=$(seconds_since "$killed")
    if [ "$rc" = 1 ] && grep -q 'went away' "$work/gone.err.txt"; then
      ok "ctl vanished port: exit 1 ${took} s after the simulator was killed: $(oneline "$work/gone.err.txt")"
    elif [ "$rc" = 124 ]; then
      fail "ctl vanished port: kt540ctl.exe hung (ended by timeout after $(seconds_since "$began") s)"
    else
      fail "ctl vanished port: exit $rc after ${took} s, expected 1 and 'went away': $(oneline "$work/gone.err.txt")"
    fi
  else
    fail "ctl vanished port: kt540ctl.exe sent nothing within 20 s: $(oneline "$work/gone.err")"
    wait "$victim"
  fi
  # A killed simulator leaves its link; the next simulator refuses a link whose terminal exists, and on a
  # busy machine another program may have got that terminal's number already.
  stop_sim "$sim_pid"
  rm -f "$com5"
else
  fail "ctl vanished port: the simulator did not start"
fi

# Ctrl+C: kt540ctl.exe waits for a late reply and is interrupted; Wine hands the SIGINT to the program as
# Windows hands it a Ctrl+C. The wait ends at once with exit 1 and the interrupted report.
if start_sim sim4 --setup --delay-ms 5000 --link "$com5"; then
  (cd "$work" && timeout -k 5 60 wine "$ctl" -p COM5 show --timeout 7777 --retries 0 >"$work/int.out" 2>"$work/int.err") &
  interrupted_run=$!
  children+=("$interrupted_run")
  if wait_log sim4 " in  " 20; then
    target=$(pgrep -n -f 'kt540ctl.exe -p COM5 show --timeout 7777')
    [ -n "$target" ] && kill -INT "$target"
    signalled=$(now)
    wait "$interrupted_run"
    rc=$?
    tr -d '\r' <"$work/int.err" >"$work/int.err.txt"
    took=$(seconds_since "$signalled")
    if [ -z "$target" ]; then
      fail "ctl Ctrl+C: no kt540ctl.exe process found to interrupt"
    elif [ "$rc" = 1 ] && grep -q 'interrupted' "$work/int.err.txt"; then
      ok "ctl Ctrl+C: exit 1 ${took} s after the interrupt: $(oneline "$work/int.err.txt")"
    else
      fail "ctl Ctrl+C: exit $rc after ${took} s, expected 1 and 'interrupted': $(oneline "$work/int.err.txt")"
    fi
  else
    fail "ctl Ctrl+C: kt540ctl.exe sent nothing within 20 s: $(oneline "$work/int.err")"
    wait "$interrupted_run"
  fi
  stop_sim "$sim_pid"
else
  fail "ctl Ctrl+C: the simulator did not start"
fi

# Through ser2net: RFC 2217 on a free loopback port, in the foreground with a configuration of this run's.
free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1]); s.close()'
}
listening() { # PORT PID: the process holds a socket listening on 127.0.0.1:PORT
  local hex inode fd
  hex=$(printf '0100007F:%04X' "$1")
  for inode in $(awk -v local="$hex" '$2 == local && $4 == "0A" { print $10 }' /proc/net/tcp); do
    for fd in /proc/"$2"/fd/*; do
      [ "$(readlink "$fd" 2>/dev/null)" = "socket:[$inode]" ] && return 0
    done
  done
  return 1
}
if [ ! -x "$ser2net" ]; then
  fail "ctl ser2net: ser2net is not installed (scripts/setup.sh)"
elif start_sim sim4 --setup; then
  sim4=$sim_pid
  "$linuxctl" -p "$sim_dev" set overflow-time master3 23 >/dev/null 2>&1
  served=false
  for _ in 1 2 3; do
    tcp=$(free_port)
    cat >"$work/ser2net.yaml" <<YAML
connection: &kt540
  accepter: telnet(rfc2217),tcp,127.0.0.1,$tcp
  timeout: 0
  connector: serialdev,$sim_dev,9600n82,local
  options:
    max-connections: 1
    kickolduser: false
YAML
    "$ser2net" -n -d -u -c "$work/ser2net.yaml" >"$work/ser2net.log" 2>&1 &
    ser2net_pid=$!
    children+=("$ser2net_pid")
    for _ in $(seq 100); do
      listening "$tcp" "$ser2net_pid" && { served=true; break; }
      kill -0 "$ser2net_pid" 2>/dev/null || break
      sleep 0.05
    done
    $served && break
    kill -KILL "$ser2net_pid" 2>/dev/null
    wait "$ser2net_pid" 2>/dev/null
  done
  if $served; then
    run 60 net "$ctl" -p "rfc2217://127.0.0.1:$tcp" show
    "$linuxctl" -p "$sim_dev" show >"$work/net.linux" 2>&1
    if [ "$rc" = 0 ] && cmp -s "$work/net.out" "$work/net.linux" && grep -qE '^overflow-time +4 +4 +4 +23 +4 +4$' "$work/net.out"; then
      ok "ctl ser2net: show through rfc2217://127.0.0.1:$tcp, exit 0, the switch's values (master3's overflow time 23)"
    else
      fail "ctl ser2net: exit $rc: $(oneline "$work/net.err") / differs: $(diff "$work/net.linux" "$work/net.out" | head -6 | tr '\n' ' ')"
    fi
    kill -TERM "$ser2net_pid" 2>/dev/null
    timeout 5 tail --pid="$ser2net_pid" -f /dev/null 2>/dev/null || kill -KILL "$ser2net_pid" 2>/dev/null
    wait "$ser2net_pid" 2>/dev/null
  else
    fail "ctl ser2net: ser2net did not listen: $(oneline "$work/ser2net.log")"
  fi
  stop_sim "$sim4"
else
  fail "ctl ser2net: the simulator did not start"
fi
stage_end

# (c) The window on COM5, offscreen: it reads the baud rate the simulator holds (not the power-up 9600).
stage_start window
window=$(find "$tests" -maxdepth 1 -name '*tst_window*.exe' | sort | head -1)
if [ -z "$window" ]; then
  fail "window: no window test (*tst_window*.exe) in $tests"
elif start_sim sim5 --setup --link "$com5"; then
  "$linuxctl" -p "$sim_dev" set baud all 19200 >/dev/null 2>&1
  name=$(basename "$window" .exe)
  rm -f "$work/$name.txt"
  KT540_TEST_PORT=5 KT540_TEST_EXPECT=19200 WINEQT_QPA_PLATFORM=offscreen run 120 "$name" "$window" -o "$name.txt,txt"
  totals=$(grep -m1 '^Totals:' "$work/$name.txt" 2>/dev/null)
  if [ "$rc" = 0 ] && [ -n "$totals" ] && grep -qF 'in  00 03 00 40 00 02' "$work/sim5.log"; then
    ok "window $name: $totals; the simulator got the window's read"
  else
    fail "window $name: exit $rc, ${totals:-no results}: $(grep -A2 '^FAIL!' "$work/$name.txt" 2>/dev/null | head -8 | tr '\n' ' ') $(oneline "$work/$name.err")"
  fi
  stop_sim "$sim_pid"
else
  fail "window: the simulator did not start"
fi
stage_end

# (d) How long the window takes to end once it is closed (Alt+F4, the close button: WM_CLOSE), measured
# from outside by a driver program, on Windows' own platform.
stage_start close
closer=$(find "$tests" -maxdepth 1 -name '*close_time*.exe' | sort | head -1)
if [ -z "$closer" ]; then
  fail "close: no close_time driver (*close_time*.exe) in $tests"
elif ! screen_up; then
  fail "close: $screen_problem"
else
  DISPLAY=:$display KT540_PORTS="1=rfc2217://127.0.0.1:9" \
    run 120 close "$closer" "$(winepath -w "$deploy/kt540-config.exe" 2>/dev/null)" --runs 3 --bound 1000
  if [ "$rc" = 0 ]; then
    ok "close: $(oneline "$work/close.out")"
  else
    fail "close: exit $rc: $(oneline "$work/close.out") $(oneline "$work/close.err")"
  fi
fi
stage_end

# (e) Every text of the main window and the splash fits its control across and up and down, on Windows'
# own platform with the faces Wine gives (the test's file, tests/gui/tst_textfit.cpp), in each language.
stage_start texts
fitter=$(find "$tests" -maxdepth 1 -name '*textfit*.exe' | sort | head -1)
if [ -z "$fitter" ]; then
  fail "texts: no text fit test (*textfit*.exe) in $tests"
elif ! screen_up; then
  fail "texts: $screen_problem"
else
  for language in zh $(cd "$root/src/translations" && ls kt540-config_*.ts | sed 's/^kt540-config_//; s/\.ts$//'); do
    rm -f "$work/textfit-$language.txt"
    DISPLAY=:$display KT540_LANG=$language run 120 "textfit-$language" "$fitter" -o "textfit-$language.txt,txt"
    totals=$(tr -d '\r' <"$work/textfit-$language.txt" 2>/dev/null | grep -m1 '^Totals:')
    if [ "$rc" = 0 ] && [ -n "$totals" ]; then
      ok "texts $language: $totals"
    else
      fail "texts $language: exit $rc, ${totals:-no results}: $(tr -d '\r' <"$work/textfit-$language.txt" 2>/dev/null | grep '^FAIL!' | head -4 | cut -c1-250 | tr '\n' ' ')"
    fi
  done
fi
stage_end

# reg_key KEY present|absent: whether the registry holds KEY as wanted, asked through Wine's reg.exe up to
# five times over about two seconds (a query that fails for another reason than an absent key is asked
# again); what reg said last is in $work/reg.txt.
reg_key() {
  local attempt answer
  for attempt in 1 2 3 4 5; do
    timeout 30 wine reg query "$1" >"$work/reg.raw" 2>&1
    answer=$?
    tr -d '\r' <"$work/reg.raw" >"$work/reg.txt"
    echo "(exit $answer)" >>"$work/reg.txt"
    if [ "$answer" = 0 ]; then
      [ "$2" = present ] && return 0
    elif grep -q 'Unable to find' "$work/reg.txt"; then
      [ "$2" = absent ] && return 0
    fi
    [ "$attempt" = 5 ] || sleep 0.5
  done
  return 1
}

# (f) The installer: a silent install, the files, the installed kt540ctl.exe and window, a silent uninstall.
if [ -n "$installer" ]; then
  stage_start installer
  dir="$prefix/drive_c/Program Files/KT540"
  programs="$prefix/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs"
  key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\KT540'
  # start_menu LANGUAGE: the folder and its entries an install in LANGUAGE makes, as "FOLDER" then one
  # "ENTRY|ARGUMENTS|TARGET" a line, ordered ("silent": a silent install that chose no language, the
  # Chinese Start menu every install had before the language could be chosen).
  start_menu() {
    local exe='C:\Program Files\KT540\kt540-config.exe' doc='C:\Program Files\KT540\doc'
    local uninstaller='C:\Program Files\KT540\uninstall.exe'
    case $1 in
      silent | zh)
        echo "KT540 配置工具"
        echo "KT540 Configuration (English).lnk|--lang en|$exe"
        [ "$1" = zh ] && echo "KT540 設定工具 (繁體中文).lnk|--lang zh_TW|$exe"
        echo "KT540 配置工具.lnk||$exe"
        echo "使用手册 (kt540-config).lnk||$doc\kt540-config.txt"
        echo "卸载 KT540 配置工具.lnk||$uninstaller"
        echo "命令行手册 (kt540ctl).lnk||$doc\kt540ctl.txt" ;;
      en)
        echo "KT540 Configuration"
        echo "Command-line manual (kt540ctl).lnk||$doc\kt540ctl.txt"
        echo "KT540 Configuration.lnk|--lang en|$exe"
        echo "KT540 設定工具 (繁體中文).lnk|--lang zh_TW|$exe"
        echo "KT540 配置工具 (简体中文).lnk||$exe"
        echo "Manual (kt540-config).lnk||$doc\kt540-config.txt"
        echo "Uninstall KT540 Configuration.lnk||$uninstaller" ;;
      zh_TW)
        echo "KT540 設定工具"
        echo "KT540 Configuration (English).lnk|--lang en|$exe"
        echo "KT540 設定工具.lnk|--lang zh_TW|$exe"
        echo "KT540 配置工具 (简体中文).lnk||$exe"
        echo "使用手冊 (kt540-config).lnk||$doc\kt540-config.txt"
        echo "命令列手冊 (kt540ctl).lnk||$doc\kt540ctl.txt"
        echo "解除安裝 KT540 設定工具.lnk||$uninstaller" ;;
    esac
  }
  # check_start_menu LANGUAGE: the Start menu holds that language's folder with exactly its entries, each
  # starting its target with its arguments, and no other KT540 folder; the registry records the folder.
  # What differs is in $menu_problems.
  check_start_menu() {
    local folder want
    folder=$(start_menu "$1" | head -1)
    menu=$programs/$folder
    want=$(start_menu "$1" | tail -n +2 | LC_ALL=C sort)
    menu_problems=$(python3 - "$programs" "$folder" "$want" <<'PY'
import os, struct, sys
programs, folder, want = sys.argv[1], sys.argv[2], sys.argv[3].splitlines()
def link(path):  # a shell link's arguments and target path (MS-SHLLINK)
    data = open(path, "rb").read()
    flags = struct.unpack_from("<I", data, 20)[0]
    pos = 76
    if flags & 0x01:  # the target's ID list
        pos += 2 + struct.unpack_from("<H", data, pos)[0]
    target = ""
    if flags & 0x02:  # the link information: the local path
        size, header, info_flags, _, base = struct.unpack_from("<IIIII", data, pos)
        if info_flags & 1:
            if header >= 0x24:
                at = pos + struct.unpack_from("<I", data, pos + 28)[0]
                end = at
                while data[end:end + 2] != b"\0\0":
                    end += 2
                target = data[at:end].decode("utf-16-le")
            else:
                at = pos + base
                target = data[at:data.index(b"\0", at)].decode("mbcs" if os.name == "nt" else "latin-1")
        pos += size
    arguments = ""
    for bit in (0x04, 0x08, 0x10, 0x20):  # name, relative path, working folder, arguments
        if flags & bit:
            count = struct.unpack_from("<H", data, pos)[0]
            text = data[pos + 2:pos + 2 + 2 * count].decode("utf-16-le").rstrip("\0")  # Wine counts the NUL
            pos += 2 + 2 * count
            if bit == 0x20:
                arguments = text
    return arguments, target.rstrip("\0")
problems = []
others = [d for d in os.listdir(programs) if "KT540" in d and d != folder]
if others:
    problems.append("other KT540 folders: " + ", ".join(others))
path = os.path.join(programs, folder)
if not os.path.isdir(path):
    print("no Start menu folder " + folder)
    sys.exit(0)
have = []
for name in sorted(os.listdir(path)):
    try:
        arguments, target = link(os.path.join(path, name))
    except (OSError, ValueError, struct.error) as e:
        arguments, target = "?", "unreadable (%s)" % e
    have.append("%s|%s|%s" % (name, arguments, target))
have.sort()
if have != sorted(want):
    problems.append("entries %s, expected %s" % (" / ".join(sorted(set(have) - set(want))) or "-",
                                                  " / ".join(sorted(set(want) - set(have))) or "-"))
print("; ".join(problems))
PY
)
    # Exported, since reg.exe prints a Chinese name in the console's code page as question marks.
    rm -f "$work/reg-menu.reg"
    timeout 30 wine reg export "$key" 'C:\kt540-menu.reg' /y >/dev/null 2>&1
    iconv -f UTF-16 -t UTF-8 "$prefix/drive_c/kt540-menu.reg" 2>/dev/null | tr -d '\r' >"$work/reg-menu.txt"
    if ! grep -qF "\"StartMenuFolder\"=\"C:\\\\ProgramData\\\\Microsoft\\\\Windows\\\\Start Menu\\\\Programs\\\\$folder\"" "$work/reg-menu.txt"; then
      menu_problems+="${menu_problems:+; }the registry does not record the folder ($(grep StartMenuFolder "$work/reg-menu.txt" || echo none))"
    fi
  }
  # uninstall_gone: after uninstall.exe, whose work goes on after it returns, the folder, the Start menu
  # folder $menu and the uninstall key are gone (waited for up to 30 s); what is left in $left.
  uninstall_gone() {
    for _ in $(seq 300); do
      [ -e "$dir" ] || [ -e "$menu" ] || break
      sleep 0.1
    done
    left=
    [ -e "$dir" ] && left+="$(find "$dir" | head -5 | tr '\n' ' ')"
    [ -e "$menu" ] && left+=" the Start menu folder ($(ls "$menu" | tr '\n' ' '))"
    reg_key "$key" absent || left+=" the uninstall key ($(oneline "$work/reg.txt"))"
    [ -z "$left" ]
  }

  run 120 setup "$installer" /S
  missing=()
  for file in kt540-config.exe kt540ctl.exe Qt6Core.dll Qt6Gui.dll Qt6Widgets.dll qt.conf \
    plugins/platforms/qwindows.dll translations/qtbase_zh_CN.qm translations/qtbase_zh_TW.qm doc/kt540ctl.txt doc/kt540-config.txt \
    readme.txt uninstall.exe; do
    [ -f "$dir/$file" ] || missing+=("$file")
  done
  check_start_menu silent
  [ -z "$menu_problems" ] || missing+=("Start menu: $menu_problems")
  reg_key "$key" present || missing+=("the uninstall registry key ($(oneline "$work/reg.txt"))")
  if [ "$rc" = 0 ] && [ ${#missing[@]} -eq 0 ]; then
    ok "installer: setup /S put $(find "$dir" -type f | wc -l) files in C:\\Program Files\\KT540, the Chinese Start menu of before ($(ls "$menu" | wc -l) entries) and the uninstall key"
  else
    fail "installer: setup /S exit $rc; missing: ${missing[*]}"
  fi
  if said=$(python3 "$root/tests/windows/check-resources.py" "$dir/uninstall.exe" "$work/expected.ico"); then
    ok "installer: the installed uninstall.exe carries the icon ($said)"
  else
    fail "installer: the installed uninstall.exe: $said"
  fi
  if timeout 30 wine reg query "$key" /v DisplayIcon 2>&1 | tr -d '\r' | grep -qF 'C:\Program Files\KT540\kt540-config.exe'; then
    ok "installer: the installed programs' list shows the icon of kt540-config.exe (DisplayIcon)"
  else
    fail "installer: DisplayIcon is not the installed kt540-config.exe"
  fi
  run 30 installed-version 'C:\Program Files\KT540\kt540ctl.exe' --version
  if [ "$rc" = 0 ] && grep -qx "kt540ctl $version" "$work/installed-version.out"; then
    ok "installer: the installed kt540ctl.exe --version says '$(oneline "$work/installed-version.out")'"
  else
    fail "installer: the installed kt540ctl.exe --version: exit $rc: $(oneline "$work/installed-version.out") $(oneline "$work/installed-version.err")"
  fi
  # The installed window on the platform it ships (Windows' own, no offscreen), on a virtual screen: it must
  # load the platform plugin shipped in the installed folder and still be running after 8 s.
  if ! screen_up; then
    fail "installer: the installed window was not started: $screen_problem"
  else
    DISPLAY=:$display WINEQT_DEBUG_PLUGINS=1 WINEQT_FORCE_STDERR_LOGGING=1 \
      run 8 window-installed 'C:\Program Files\KT540\kt540-config.exe'
    if [ "$rc" = 124 ] && grep -q 'Program Files/KT540/plugins/platforms/qwindows.dll" loaded library' "$work/window-installed.err"; then
      ok "installer: the installed window runs on Windows' platform plugin from its own folder (still up after 8 s)"
    else
      fail "installer: the installed window: exit $rc within 8 s: $(grep -iE 'error|fail|cannot|could not' "$work/window-installed.err" | head -5 | tr '\n' ' ')"
    fi
  fi

  # The uninstaller copies itself away and returns at once: its work is waited for by its result.
  run 60 uninstall 'C:\Program Files\KT540\uninstall.exe' /S
  if [ "$rc" = 0 ] && uninstall_gone; then
    ok "installer: uninstall.exe /S removed the folder, the Start menu entries and the uninstall key"
  else
    fail "installer: uninstall.exe /S exit $rc; left: $left"
  fi

  # Each language chosen on the command line, silently: its Start menu; then an uninstaller speaking
  # another language removes it all.
  for pair in en:zh_TW zh_TW:zh zh:en; do
    language=${pair%%:*} other=${pair#*:}
    run 120 "setup-$language" "$installer" /S "/LANG=$language"
    check_start_menu "$language"
    if [ "$rc" = 0 ] && [ -z "$menu_problems" ] && [ -f "$dir/kt540-config.exe" ]; then
      ok "installer /LANG=$language: the Start menu folder '$(basename "$menu")' with its $(ls "$menu" | wc -l) entries, each window with its --lang, recorded in the registry"
    else
      fail "installer /LANG=$language: exit $rc; $menu_problems"
    fi
    run 60 "uninstall-$other" 'C:\Program Files\KT540\uninstall.exe' /S "/LANG=$other"
    if [ "$rc" = 0 ] && uninstall_gone; then
      ok "installer /LANG=$language: uninstall.exe /S /LANG=$other removed the folder, the Start menu folder and the key"
    else
      fail "installer /LANG=$language: uninstall.exe /S /LANG=$other exit $rc; left: $left"
    fi
  done
  run 60 setup-bad "$installer" /S /LANG=fr
  if [ "$rc" != 0 ] && [ ! -e "$dir" ]; then
    ok "installer /LANG=fr: refused (exit $rc), nothing installed"
  else
    fail "installer /LANG=fr: exit $rc, $( [ -e "$dir" ] && echo "installed")"
  fi
  stage_end
fi

echo "wine-tests.sh: stages: $(IFS=,; echo "${timings[*]}" | sed 's/,/, /g'); all $(seconds_since "$run_began") s"
if [ "$failures" -gt 0 ]; then
  echo "wine-tests.sh: $failures check(s) failed"
  exit 1
fi
echo "wine-tests.sh: every check passed"
