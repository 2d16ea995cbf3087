#!/usr/bin/env bash
# Checks the Debian package on this machine, as root (or through sudo), and leaves the machine as it
# found it:
#   1. lintian: no errors;
#   2. apt-get install ./kt540-config_<version>_<arch>.deb;
#   3. the installed programs run (kt540-sim --help, kt540ctl --help, kt540-config offscreen for a
#      second), their manual pages and bash completion are found, the font rule is enabled, the
#      AppStream metadata passes `appstreamcli validate --no-net` and the icons are in place;
#   4. apt-get purge, then nothing of the package is left: its files, the font rule's link, the
#      folders it created, dpkg's record of it, and no package it pulled in.
#   scripts/package-check.sh [PACKAGE.deb]   (default: build it with scripts/package.sh)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
name=kt540-config
fontlink=/etc/fonts/conf.d/65-kt540-simsun.conf

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
apt() { $sudo env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 -y -q "$@"; }
fail() { echo "package-check: $*" >&2; exit 1; }
# Whether dpkg has the package in any state but "not installed" (unpacked, config files left, ...).
known() { [[ "$(dpkg-query -W -f='${db:Status-Abbrev}' "$1" 2>/dev/null)" == [a-z][^n]* ]]; }
packages() { dpkg-query -W -f='${db:Status-Abbrev} ${binary:Package}\n' | awk '$1 != "un" { print $2 }' | sort; }

if [ $# -gt 0 ]; then
    deb=$(realpath "$1")
else
    # Its build output goes to our standard error as it comes (reopening /dev/stderr instead would
    # truncate a log file that standard error is redirected to).
    deb=$(bash "$root/scripts/package.sh" | tail -n 1)
fi
[ -f "$deb" ] || fail "no package at '$deb'"
echo "== Checking $deb"

known "$name" && fail "$name is on this machine already; the check would remove it (apt-get purge $name first)"
[ -e "$fontlink" ] || [ -L "$fontlink" ] && fail "$fontlink exists and belongs to no package (left by an older scripts/setup.sh? run scripts/setup.sh)"

echo "== lintian"
lintian --fail-on error "$deb"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
dpkg-deb -c "$deb" | awk '{ sub(/ -> .*/, ""); print $NF }' | sed 's|^\./|/|; s|/$||' | grep -v '^/\?$' >"$work/contents"
grep -q '^/usr/bin/' "$work/contents" || fail "the package holds no program"
packages >"$work/packages-before"
while read -r path; do
    [ -e "$path" ] || [ -L "$path" ] && echo "$path"
done <"$work/contents" >"$work/present-before"

# The packages pulled in by the install are removed again (the package itself first).
cleanup() {
    if known "$name"; then apt purge "$name" >/dev/null || true; fi
    local added
    added=$(comm -13 "$work/packages-before" <(packages) | xargs)
    if [ -n "$added" ]; then apt purge $added >/dev/null || true; fi
    rm -rf "$work"
}
trap cleanup EXIT

echo "== apt-get install $deb"
apt install --no-install-recommends "$deb"

echo "== Running the installed programs"
programs=$(grep -oE '^/usr/bin/[^/]+$' "$work/contents" | xargs -n1 basename | xargs)
echo "programs: $programs"
/usr/bin/kt540-sim --help >/dev/null
if [[ " $programs " == *" kt540ctl "* ]]; then
    /usr/bin/kt540ctl --help >/dev/null
fi
# The window, offscreen, with empty settings and no ports: still running after a second means it
# started (timeout's status 124 means it had to stop it).
mkdir -m 700 "$work/home" "$work/runtime"
status=0
HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_RUNTIME_DIR=$work/runtime \
    QT_QPA_PLATFORM=offscreen timeout 1 /usr/bin/kt540-config >"$work/window.log" 2>&1 || status=$?
[ "$status" -eq 124 ] || { cat "$work/window.log" >&2; fail "kt540-config ended with status $status within a second"; }
echo "kt540-config ran for a second offscreen"

page=kt540-sim
[[ " $programs " == *" kt540ctl "* ]] && page=kt540ctl
excluded=$(grep -ls '^path-exclude=/usr/share/man' /etc/dpkg/dpkg.cfg.d/* 2>/dev/null || true)
if [ -n "$excluded" ]; then
    # Minimal images tell dpkg not to unpack manual pages; the package still holds them.
    grep -qx "/usr/share/man/man1/$page.1.gz" "$work/contents" || fail "the package holds no manual page $page(1)"
    echo "manual pages: this machine excludes /usr/share/man ($excluded); the package holds $page(1)"
else
    where=$(man -w "$page")
    echo "man -w $page: $where"
fi

for program in $programs; do
    [ -f "/usr/share/bash-completion/completions/$program" ] || continue
    bash -c 'source /usr/share/bash-completion/bash_completion && __load_completion "$1" && complete -p "$1"' \
        _ "$program" >/dev/null || fail "bash does not load the completion of $program"
    echo "bash completion of $program loads"
done

[ "$(readlink -e "$fontlink")" = /usr/share/fontconfig/conf.avail/65-kt540-simsun.conf ] ||
    fail "$fontlink does not lead to the installed font rule"
if command -v fc-conflist >/dev/null; then
    grep -qF "+ $fontlink:" <<<"$(fc-conflist)" || fail "fontconfig does not read $fontlink"
fi
echo "font rule enabled: $fontlink"

# The AppStream metadata as software centres read it (warnings fail the check as errors do; --no-net: the
# check needs no network), and the icon sizes they show.
metainfo=$(grep -E '^/usr/share/metainfo/[^/]+\.metainfo\.xml$' "$work/contents" | xargs)
[ -n "$metainfo" ] || fail "the package holds no AppStream metadata in /usr/share/metainfo"
appstreamcli validate --no-net $metainfo || fail "appstreamcli validate finds faults in $metainfo"
for size in 24 48 64 128 256; do
    icon=/usr/share/icons/hicolor/${size}x${size}/apps/$name.png
    [ -f "$icon" ] || fail "no icon $icon"
done
echo "AppStream metadata valid: $metainfo; icons of 24 to 256 px"

echo "== apt-get purge $name"
apt purge "$name"
known "$name" && fail "dpkg still keeps $name: $(dpkg-query -W -f='${Status}' "$name")"
left=$(while read -r path; do
    if [ -e "$path" ] || [ -L "$path" ]; then grep -qxF "$path" "$work/present-before" || echo "$path"; fi
done <"$work/contents")
[ -z "$left" ] || fail "left after purge: $left"
[ -e "$fontlink" ] || [ -L "$fontlink" ] && fail "the font rule's link $fontlink is left"
added=$(comm -13 "$work/packages-before" <(packages) | xargs)
if [ -n "$added" ]; then
    echo "== apt-get purge $added (pulled in by the install)"
    apt purge $added
fi
cmp -s "$work/packages-before" <(packages) || fail "the installed packages differ from before: $(diff "$work/packages-before" <(packages) | grep '^[<>]' | xargs)"
echo "== The package installs, runs and purges cleanly; the machine is as it was"
