#!/usr/bin/env bash
# The bash completion against the program's own help: every command of
# `pexu --help`, and for each command exactly the options its --help lists,
# also after " + " in a chain.
# usage: test_completion.sh PEXU COMPLETION_FILE
set -u
pexu="$1"
source "$2"
failures=0

completions() { # the words completed for the command line "$@" (last word: the one typed)
    COMP_WORDS=(pexu "$@")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    _pexu
    printf '%s\n' "${COMPREPLY[@]}" | sort
}

expect_same() { # what wanted got
    if [ "$2" != "$3" ]; then
        echo "FAIL: $1"
        diff <(echo "$2") <(echo "$3") | sed 's/^/    /'
        failures=$((failures + 1))
    else
        echo "ok: $1"
    fi
}

# Indented words of a help section ("Commands:" or "Options:"), first
# column only, each name of "-n,--transactions" apart.
section_words() {
    awk -v section="$1" '
        /^[A-Z][A-Za-z]*:$/ { inside = ($0 == section ":"); next }
        inside && /^  [^ ]/ { split($1, names, ","); for (i in names) print names[i] }
    ' | sort
}

commands="$("$pexu" --help | section_words Commands)"
[ -n "$commands" ] || { echo "FAIL: no commands in pexu --help"; exit 1; }
top_options="$("$pexu" --help | section_words Options)"
expect_same "first word: every command and the program's options" \
    "$(printf '%s\n' $commands $top_options | sort)" "$(completions "")"
expect_same "a command's start" "$(printf '%s\n' $commands | grep '^w')" "$(completions w)"

for command in $commands; do
    wanted="$("$pexu" "$command" --help | section_words Options)"
    expect_same "options of $command" "$wanted" "$(completions "$command" 1 -)"
    expect_same "options of $command after a chain" "$wanted" "$(completions read 1 2 + "$command" -)"
done
expect_same "a new command after +" "$(completions "")" "$(completions read 1 2 + "")"

[ "$failures" -eq 0 ]
