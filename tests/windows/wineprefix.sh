#!/usr/bin/env bash
# Makes a private, fresh 64-bit Wine prefix for the Windows tests:   wineprefix.sh PREFIX [COM5_PATH]
#
# PREFIX is removed and made anew (it must be a folder of this run's own: a path under /tmp or a test's
# folder, never a home's ~/.wine). In the prefix:
#   - every COM port from COM1 to COM100 is mapped to a path that does not exist (PREFIX/ports/absent), so
#     that no scan of the tests ever reaches a real serial device of this machine: Wine hands the machine's
#     own devices (/dev/ttyS0...) to the first free numbers, which are then COM101 and up, and no test names
#     them. (An empty mapping would make a port that opens and swallows every byte: a scan would wait on it.)
#   - COM5 is mapped to COM5_PATH (default PREFIX/ports/com5): a fixed path that a test makes a link to the
#     simulator's pseudo-terminal (kt540-sim --link), so that no run has to restart Wine for a new device;
#   - the window's Chinese fonts (宋体/SimSun and the others the window names) are replaced by Noto CJK;
#   - Mono and Gecko are not installed (nothing here needs them, and their prompts would hang a run);
#   - winemenubuilder is off, so that an installer's Start menu entries stay in the prefix instead of
#     becoming menu entries, icons and MIME types in the home folder of whoever runs the tests.
# Prints the seconds it took on stderr. The caller exports WINEPREFIX=PREFIX and WINEDEBUG=-all for its runs.
set -euo pipefail
[ $# -ge 1 ] && [ -n "$1" ] || { echo "usage: wineprefix.sh PREFIX [COM5_PATH]" >&2; exit 2; }
prefix=$1
case $prefix in
  /*) ;;
  *) prefix=$PWD/$prefix ;;
esac
case $prefix in
  / | "$HOME" | "$HOME/.wine" | "$HOME/.wine/") echo "wineprefix.sh: refusing to remake $prefix" >&2; exit 2 ;;
esac
com5=${2:-$prefix/ports/com5}
started=$(date +%s.%N)

export WINEPREFIX=$prefix WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
# A wineserver left running on this prefix by an earlier run would keep the old registry in memory.
[ -d "$prefix" ] && timeout 20 wineserver -k 2>/dev/null || true
rm -rf "$prefix"
mkdir -p "$prefix" "$(dirname "$com5")"
timeout 180 wine wineboot -i >/dev/null 2>&1 || { echo "wineprefix.sh: wineboot failed in $prefix" >&2; exit 1; }

# The registry, as one UTF-16 file for regedit (the font names are Chinese).
reg=$prefix/kt540-tests.reg
{
  printf 'Windows Registry Editor Version 5.00\r\n\r\n'
  printf '[HKEY_LOCAL_MACHINE\\Software\\Wine\\Ports]\r\n'
  for n in $(seq 1 100); do
    if [ "$n" = 5 ]; then
      printf '"COM5"="%s"\r\n' "$com5"
    else
      printf '"COM%s"="%s"\r\n' "$n" "$prefix/ports/absent"
    fi
  done
  printf '\r\n[HKEY_CURRENT_USER\\Software\\Wine\\DllOverrides]\r\n'
  printf '"winemenubuilder.exe"=""\r\n"mscoree"=""\r\n"mshtml"=""\r\n'
  printf '\r\n[HKEY_CURRENT_USER\\Software\\Wine\\Fonts\\Replacements]\r\n'
  for font in SimSun 宋体 NSimSun 新宋体 "Microsoft YaHei" 微软雅黑 SimHei 黑体; do
    printf '"%s"="Noto Serif CJK SC"\r\n' "$font"
  done
  printf '\r\n'
} | iconv -f UTF-8 -t UTF-16LE | { printf '\xff\xfe'; cat; } >"$reg"
timeout 60 wine regedit /S "$reg" >/dev/null 2>&1 || { echo "wineprefix.sh: regedit failed" >&2; exit 1; }
# The registry reaches its files when the server ends; the port devices are made anew from it at the next start.
timeout 60 wineserver -w || { timeout 10 wineserver -k 2>/dev/null || true; }
rm -f "$prefix"/dosdevices/com[0-9]*
grep -q '"COM5"="' "$prefix/system.reg" || { echo "wineprefix.sh: the port map did not reach the registry" >&2; exit 1; }
grep -q 'Fonts\\\\Replacements' "$prefix/user.reg" || { echo "wineprefix.sh: the font replacements did not reach the registry" >&2; exit 1; }
printf 'wineprefix.sh: %s ready in %.1f s (COM5 = %s)\n' "$prefix" "$(echo "$(date +%s.%N) - $started" | bc)" "$com5" >&2
