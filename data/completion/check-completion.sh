#!/usr/bin/env bash
# Runs a bash completion against a table of command lines, the way bash calls it on Tab:
#   check-completion.sh COMPLETION-FILE PROGRAM CASES-FILE
# Each case is "LINE => WORDS": completing at the end of LINE must offer exactly WORDS (in any order;
# "-" for none). PROGRAM stands for the command word, so that the completion asks the built program.
set -uo pipefail
completion=$1
program=$2
cases=$3

source /usr/share/bash-completion/bash_completion || exit 1
source "$completion" || exit 1
name=$(basename "$completion")
function=$(complete -p "$name" | sed -nE 's/.*-F ([^ ]+).*/\1/p')
[ -n "$function" ] || { echo "$completion does not register a function for $name" >&2; exit 1; }

failed=0
checked=0
while IFS= read -r case; do
    [[ -z $case || $case == \#* ]] && continue
    line=${case%% => *}
    expected=$(tr ' ' '\n' <<<"${case#* => }" | grep -vx -- '-' | sort | xargs)
    read -ra COMP_WORDS <<<"$line"
    [[ $line == *' ' ]] && COMP_WORDS+=("")
    COMP_WORDS[0]=$program
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMP_LINE="$program ${line#* }"
    COMP_POINT=${#COMP_LINE}
    COMPREPLY=()
    "$function" "$program" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}" 2>/dev/null
    got=$(printf '%s\n' "${COMPREPLY[@]}" | grep -v '^$' | sort | xargs)
    checked=$((checked + 1))
    if [ "$got" != "$expected" ]; then
        echo "'$line': offered '$got', expected '$expected'" >&2
        failed=1
    fi
done <"$cases"
[ "$checked" -gt 0 ] || { echo "no cases in $cases" >&2; exit 1; }
[ "$failed" -eq 0 ] && echo "$name: $checked completions as expected"
exit "$failed"
