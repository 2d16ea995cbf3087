#!/usr/bin/env bash
# Compares the options (and commands) a manual page documents with those a program's help lists:
#   check-options.sh PROGRAM PAGE.scd [HELP-ARGS]...
# Options in the help: every -x or --xyz in the left column of an indented line of PROGRAM --help
# (option lists, command synopses, examples). In the page: each bold option that starts a line.
# With HELP-ARGS (e.g. "help" for "kt540ctl help scan"), the commands in the page's COMMANDS section
# and in the help's "Commands:" list must be the same, and "PROGRAM HELP-ARGS COMMAND" of each is read
# for options as well.
set -euo pipefail
program=$1
page=$2
shift 2
name=$(basename "$program")
failed=0

help_options() { # stdin: help text
    grep -E '^[[:space:]]+[^[:space:]]' | sed -E 's/^[[:space:]]+//; s/ {2,}.*//' |
        grep -oE '(^|[ ,[])--?[A-Za-z][A-Za-z0-9-]*' | grep -oE -- '--?[A-Za-z][A-Za-z0-9-]*' || true
}

help_commands() { # stdin: help text; the first word of each line of its "Commands:" list
    awk '/^[^ ]/ { inside = ($0 == "Commands:") } inside && /^ +[a-z]/ { print $1 }'
}

page_options() {
    grep -E '^[[:space:]]*\*-' "$page" | grep -oE -- '\*--?[A-Za-z][A-Za-z0-9-]*\*' | tr -d '*' || true
}

page_commands() { # the bold word starting each line of the COMMANDS section
    awk '/^# /{ inside = ($0 == "# COMMANDS") } inside && /^\*[a-z]+\*/' "$page" | grep -oE '^\*[a-z]+\*' | tr -d '*'
}

# compare WHAT HELP-LIST PAGE-LIST: says what only one side has
compare() {
    local only_help only_page
    only_help=$(comm -23 <(echo "$2") <(echo "$3") | xargs)
    only_page=$(comm -13 <(echo "$2") <(echo "$3") | xargs)
    if [ -z "$2" ] || [ -z "$3" ]; then
        echo "$name: no $1 found (help: ${2:-none}; page: ${3:-none})" >&2
        failed=1
        return
    fi
    [ -z "$only_help" ] || { echo "$name: $1 in the help but not in $(basename "$page"): $only_help" >&2; failed=1; }
    [ -z "$only_page" ] || { echo "$name: $1 in $(basename "$page") but not in the help: $only_page" >&2; failed=1; }
    [ -n "$only_help$only_page" ] || echo "$name: the page and the help list the same $1:" $2
}

help_text=$("$program" --help)
if [ $# -gt 0 ]; then
    compare commands "$(help_commands <<<"$help_text" | sort -u)" "$(page_commands | sort -u)"
    while read -r command; do
        command_help=$("$program" "$@" "$command") || { echo "$name $* $command failed" >&2; exit 1; }
        help_text+=$'\n'$command_help
    done < <(page_commands)
fi
compare options "$(help_options <<<"$help_text" | sort -u)" "$(page_options | sort -u)"
exit "$failed"
