#!/usr/bin/env bash
# Calls the bash completion of KorvexControlCmd with prepared COMP_WORDS and
# compares COMPREPLY, the specifiers coming from the built tool over fixture
# data folders.
#   CompletionTest.sh plain|helpers COMPLETION_FILE TOOL
# plain: bash alone; helpers: with the bash-completion package's functions
# loaded first (exit 77, a skip, when it is not installed).
set -euo pipefail

mode=$1 completion=$2 tool=$3
fixtures=$(cd "$(dirname "$0")" && pwd)/fixtures
helpers=/usr/share/bash-completion/bash_completion

scratch=$(mktemp -d /tmp/korvex-completion-XXXXXX)
trap 'rm -rf "$scratch"' EXIT
# The tool as a command in PATH, and in the current folder.
mkdir "$scratch/bin" "$scratch/here"
ln -s "$tool" "$scratch/bin/KorvexControlCmd"
ln -s "$tool" "$scratch/here/KorvexControlCmd"
cd "$scratch/here"
export PATH=$scratch/bin:/usr/bin:/bin HOME=$scratch
export XDG_DATA_HOME=$fixtures/home XDG_DATA_DIRS=$fixtures/data

if [ "$mode" = helpers ]; then
    [ -r "$helpers" ] || { echo "no $helpers: skipped"; exit 77; }
    set +eu
    # shellcheck disable=SC1090
    . "$helpers"
    set -eu
fi
# shellcheck disable=SC1090
. "$completion"
function=$(complete -p KorvexControlCmd | sed -n 's/.*-F \([^ ]*\) .*/\1/p')
[ -n "$function" ] || { echo "FAIL: no completion function for KorvexControlCmd"; exit 1; }

failures=0
# check LINE EXPECTED: completes at the end of LINE; EXPECTED is COMPREPLY
# joined by spaces.
check() {
    local line=$1 expected=$2 actual
    read -r -a COMP_WORDS <<<"$line"
    [[ $line == *' ' ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMP_LINE=$line
    COMP_POINT=${#line}
    COMPREPLY=()
    set +eu
    "$function" "${COMP_WORDS[0]}" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}" \
        2>"$scratch/err"
    set -eu
    actual="${COMPREPLY[*]}"
    if [ "$actual" != "$expected" ] || [ -s "$scratch/err" ]; then
        echo "FAIL [$line]: expected [$expected], got [$actual] $(cat "$scratch/err")"
        failures=$((failures + 1))
    fi
}

all_commands="getTargetSpecifiers getAppPath launchApp isAppRunning"
all_options="--specifier --focus --cmdLine"
all_specifiers="alpha alpine beta kde-konsole"

check "KorvexControlCmd " "$all_commands"
check "KorvexControlCmd get" "getTargetSpecifiers getAppPath"
check "KorvexControlCmd x" ""
check "KorvexControlCmd launchApp -" "$all_options"
check "KorvexControlCmd launchApp --f" "--focus"
check "KorvexControlCmd launchApp " ""
check "KorvexControlCmd launchApp --focus " "true false"
check "KorvexControlCmd launchApp --focus f" "false"
check "KorvexControlCmd launchApp --cmdLine " ""
check "KorvexControlCmd getAppPath --specifier " "$all_specifiers"
check "KorvexControlCmd getAppPath --specifier al" "alpha alpine"
check "KorvexControlCmd getAppPath --specifier z" ""
check "KorvexControlCmd launchApp --specifier alpha --focus true --c" "--cmdLine"
check "KorvexControlCmd launchApp --specifier alpha --focus " "true false"
# The word after an option name is its value, even when it looks like an option.
check "KorvexControlCmd isAppRunning --specifier -" ""
check "KorvexControlCmd isAppRunning --specifier --focus -" "$all_options"
check "KorvexControlCmd isAppRunning --specifier --focus --specifier b" "beta"
# The tool run for the specifiers is the one being completed.
check "$tool getAppPath --specifier k" "kde-konsole"
check "./KorvexControlCmd getAppPath --specifier b" "beta"
check "NoSuchKorvexControlCmd getAppPath --specifier " ""

[ "$failures" -eq 0 ]
