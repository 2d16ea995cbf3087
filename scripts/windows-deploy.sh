#!/usr/bin/env bash
# Gathers what the Windows programs need to run into one folder, the folder the installer ships:
#
#   windows-deploy.sh BUILD_DIR QT_DIR OUT_DIR            the tool: kt540-config.exe, kt540ctl.exe
#   windows-deploy.sh --tests BUILD_DIR QT_DIR OUT_DIR    the tests: the tool, and every test program
#                                                         under BUILD_DIR/tests with Qt's test library
#
# BUILD_DIR is a MinGW-w64 build of the project, QT_DIR the Qt for Windows it was built against
# (scripts/windows-qt.sh --print). OUT_DIR is made anew. Into it go the programs, Qt's libraries and the
# plugins they load (the Windows platform, the Vista style), GCC's runtime, a qt.conf that points Qt at the
# folder's own plugins and translations, Qt's texts in each Chinese script (its own dialogs' buttons), the manuals as text
# files (UTF-8, CRLF) and a readme with the licences. Every DLL that a program or plugin imports is then
# looked for, recursively: one that is neither in the folder nor one of Windows' own fails the run, named.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
tests=false
if [ "${1-}" = --tests ]; then
  tests=true
  shift
fi
[ $# -eq 3 ] || { echo "usage: windows-deploy.sh [--tests] BUILD_DIR QT_DIR OUT_DIR" >&2; exit 2; }
build=$1 qt=$2 out=$3
fail() { echo "windows-deploy.sh: $*" >&2; exit 1; }
[ -d "$build" ] || fail "no build folder $build"
[ -f "$qt/bin/Qt6Core.dll" ] || fail "$qt is no Qt for Windows (no bin/Qt6Core.dll)"
objdump=x86_64-w64-mingw32-objdump
command -v "$objdump" >/dev/null || fail "$objdump is not installed (scripts/setup.sh --windows)"
gcc_runtime=/usr/lib/gcc/x86_64-w64-mingw32/12-posix
mingw_runtime=/usr/x86_64-w64-mingw32/lib
# Windows' own DLLs are the ones Wine provides as Windows provides them, and the API sets; none is shipped.
wine_dlls=/usr/lib/x86_64-linux-gnu/wine/x86_64-windows
[ -d "$wine_dlls" ] || fail "no $wine_dlls: Wine (64-bit) is needed to tell Windows' own DLLs"

case $out in
  "" | / | "$root" | "$build" | "$qt") fail "refusing to make $out anew" ;;
esac
rm -rf "$out"
mkdir -p "$out/plugins/platforms" "$out/plugins/styles" "$out/translations" "$out/doc"

# The programs.
find_exe() {
  local found
  found=$(find "$build" -name "$1" -type f -not -path '*/CMakeFiles/*' | head -1)
  [ -n "$found" ] || fail "no $1 in $build"
  echo "$found"
}
for program in kt540-config.exe kt540ctl.exe; do
  cp "$(find_exe "$program")" "$out/"
done
if $tests; then
  count=0
  while IFS= read -r exe; do
    cp "$exe" "$out/"
    count=$((count + 1))
  done < <(find "$build/tests" -name '*.exe' -type f -not -path '*/CMakeFiles/*' 2>/dev/null | sort)
  [ "$count" -gt 0 ] || fail "no test programs under $build/tests"
fi

# Plugins: the platform is needed (no window opens without it); the Vista style, the offscreen and the
# minimal platforms where Qt has them (the tests run the window offscreen).
cp "$qt/plugins/platforms/qwindows.dll" "$out/plugins/platforms/" || fail "no platforms/qwindows.dll in $qt"
[ -f "$qt/plugins/styles/qwindowsvistastyle.dll" ] && cp "$qt/plugins/styles/qwindowsvistastyle.dll" "$out/plugins/styles/"
if $tests; then
  for platform in qoffscreen qminimal; do
    [ -f "$qt/plugins/platforms/$platform.dll" ] && cp "$qt/plugins/platforms/$platform.dll" "$out/plugins/platforms/"
  done
fi
# The pictures are PNG, which Qt reads without a plugin; no image format plugin is shipped.

cat >"$out/qt.conf" <<'CONF'
[Paths]
Prefix = .
Plugins = plugins
Translations = translations
CONF
sed -i 's/$/\r/' "$out/qt.conf"
# Qt's translation of its own texts for each language of the languages table that has one.
for name in $(grep -o '"qtbase_[A-Za-z_]*"' "$root/src/text/languages.h" | tr -d '"' | sort -u); do
    qm=/usr/share/qt6/translations/$name.qm
    [ -f "$qm" ] || fail "no $qm (Debian's qt6-translations-l10n)"
    cp "$qm" "$out/translations/"
done

# The DLLs: what each file imports, found in Qt, in GCC's runtime or in MinGW's, copied and then read in
# turn; a name Windows provides is left alone.
imports() { "$objdump" -p "$1" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr -d '\r'; }
# API sets (api-ms-win-*, ext-ms-win-*) are names that Windows itself resolves, whether Wine has them or not.
is_windows_dll() {
  case ${1,,} in
    api-ms-win-* | ext-ms-win-*) return 0 ;;
  esac
  [ -n "$(find "$wine_dlls" -maxdepth 1 -iname "$1" -print -quit)" ]
}
source_of() {
  local dir
  for dir in "$qt/bin" "$gcc_runtime" "$mingw_runtime"; do
    if [ -f "$dir/$1" ]; then
      echo "$dir/$1"
      return 0
    fi
  done
  return 1
}
present() { [ -n "$(find "$out" -maxdepth 1 -iname "$1" -print -quit)" ]; }
missing=()
queue=()
while IFS= read -r file; do queue+=("$file"); done < <(find "$out" -name '*.exe' -o -name '*.dll')
while [ ${#queue[@]} -gt 0 ]; do
  file=${queue[0]}
  queue=("${queue[@]:1}")
  while IFS= read -r dll; do
    [ -n "$dll" ] || continue
    present "$dll" && continue
    is_windows_dll "$dll" && continue
    if [ "$dll" = Qt6Test.dll ] && ! $tests; then
      missing+=("$dll (imported by $(basename "$file"): the tool must not need Qt's test library)")
      continue
    fi
    if from=$(source_of "$dll"); then
      cp "$from" "$out/"
      queue+=("$out/$dll")
    else
      missing+=("$dll (imported by $(basename "$file"))")
    fi
  done < <(imports "$file")
done
if [ ${#missing[@]} -gt 0 ]; then
  printf 'windows-deploy.sh: a DLL is missing: %s\n' "${missing[@]}" >&2
  exit 1
fi

# Debian's GCC runtime carries its debugging sections (libstdc++-6.dll: 23 MB, 2 MB without): every copied
# program and library is stripped of what running it does not need.
find "$out" \( -name '*.exe' -o -name '*.dll' \) -exec x86_64-w64-mingw32-strip --strip-unneeded {} + ||
  fail "stripping the programs failed"

# The manuals as text: UTF-8 with a byte order mark (Notepad's sign of UTF-8) and CRLF line ends, words
# neither hyphenated nor spread out (a plain text file is read, searched and copied from).
for page in kt540ctl kt540-config; do
  scd=$root/doc/man/$page.1.scd
  [ -f "$scd" ] || fail "no manual page $scd"
  {
    printf '\xef\xbb\xbf'
    scdoc <"$scd" | LC_ALL=C.UTF-8 MANWIDTH=80 MAN_KEEP_FORMATTING='' man --nh --nj -l - 2>/dev/null | LC_ALL=C.UTF-8 col -bx | sed 's/$/\r/'
  } >"$out/doc/$page.txt"
  [ "$(wc -l <"$out/doc/$page.txt")" -gt 10 ] || fail "the manual page $page came out empty"
done

# The readme and the licences.
sed 's/$/\r/' "$root/data/windows/readme.txt" >"$out/readme.txt"
mkdir -p "$out/licences"
for licence in LGPL-3 GPL-3; do
  sed 's/$/\r/' "/usr/share/common-licenses/$licence" >"$out/licences/$licence.txt"
done

echo "windows-deploy.sh: $(find "$out" -type f | wc -l) files, $(du -sh "$out" | cut -f1) in $out" >&2
