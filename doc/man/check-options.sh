#!/usr/bin/env bash
# Compares the options a manual page documents with the options a program's help lists:
#   check-options.sh PROGRAM PAGE.scd [HELP-ARGS]...
# The program's help is PROGRAM --help, plus PROGRAM HELP-ARGS COMMAND for each command that the
# page's COMMANDS section names when HELP-ARGS are given (e.g. "help" for "kt540ctl help scan").
# An option in the help is a -x or --xyz at the start of an indented help line (before the gap that
# starts its description); in the page, one in bold at the start of an option's line.
set -euo pipefail
program=$1
page=$2
shift 2

help_options() { # stdin: help text
    grep -E '^[[:space:]]+-' | sed -E 's/^[[:space:]]+//; s/ {2,}.*//' |
        grep -oE '(^|[ ,[])--?[A-Za-z0-9][A-Za-z0-9-]*' | grep -oE -- '--?[A-Za-z0-9-]+' || true
}

page_options() {
    grep -E '^[[:space:]]*\*-' "$page" | grep -oE -- '\*--?[A-Za-z0-9][A-Za-z0-9-]*\*' | tr -d '*' || true
}

page_commands() { # the bold word starting each line of the COMMANDS section
    awk '/^# /{ inside = ($0 == "# COMMANDS") } inside && /^\*[a-z]+\*/' "$page" | grep -oE '^\*[a-z]+\*' | tr -d '*'
}

help_text=$("$program" --help)
if [ $# -gt 0 ]; then
    while read -r command; do
        help_text+=$'\n'$("$program" "$@" "$command")
    done < <(page_commands)
fi

documented=$(page_options | sort -u)
listed=$(help_options <<<"$help_text" | sort -u)
name=$(basename "$program")

if [ -z "$listed" ] || [ -z "$documented" ]; then
    echo "$name: no options found (help: ${listed:-none}; page: ${documented:-none})" >&2
    exit 1
fi
missing=$(comm -23 <(echo "$listed") <(echo "$documented"))
extra=$(comm -13 <(echo "$listed") <(echo "$documented"))
[ -n "$missing" ] && echo "$name: in the help but not in $(basename "$page"):" $missing >&2
[ -n "$extra" ] && echo "$name: in $(basename "$page") but not in the help:" $extra >&2
[ -z "$missing" ] && [ -z "$extra" ] || exit 1
echo "$name: the page and the help list the same $(wc -l <<<"$listed") options:" $listed
