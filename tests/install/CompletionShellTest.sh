#!/usr/bin/env bash
# The completion in a real interactive bash on a terminal (driven by expect),
# over specifiers that hold a space, =, $, *, :, a quote and a double quote:
# what Tab inserts, after unquoted, escaped, single- and double-quoted
# prefixes, must be one shell word whose value is the specifier.
#   CompletionShellTest.sh plain|helpers COMPLETION_FILE TOOL
# plain: bash alone; helpers: the bash-completion package's functions loaded
# first (exit 77, a skip, when it is not installed).
set -euo pipefail

mode=$1 completion=$2 tool=$3
here=$(cd "$(dirname "$0")" && pwd)
helpers=/usr/share/bash-completion/bash_completion
[ "$mode" = plain ] || [ -r "$helpers" ] || { echo "no $helpers: skipped"; exit 77; }

scratch=$(mktemp -d /tmp/korvex-completion-shell-XXXXXX)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/bin" "$scratch/data/applications" "$scratch/home"
ln -s "$tool" "$scratch/bin/KorvexControlCmd"
for id in "sp my app" "kx my app" "eq=val" 'dl$HOME' 'st*r' "co:lon" "qu'ote" 'dq"x' alpha alpine; do
    printf '[Desktop Entry]\nType=Application\nName=Entry\nExec=sh\n' >"$scratch/data/applications/$id.desktop"
done
{
    echo "PS1='READY> '"
    echo "bind 'set bell-style none'"
    [ "$mode" = plain ] || printf '. %q\n' "$helpers"
    printf '. %q\n' "$completion"
} >"$scratch/rc"

cases=(
    sp 'sp my app'
    'sp\ m' 'sp my app'
    '"kx m' 'kx my app'
    "'kx" 'kx my app'
    eq 'eq=val'
    'eq=' 'eq=val'
    dl 'dl$HOME'
    '"dl' 'dl$HOME'
    st 'st*r'
    co 'co:lon'
    'co:' 'co:lon'
    qu "qu'ote"
    "'qu" "qu'ote"
    '"qu' "qu'ote"
    dq 'dq"x'
    '"dq' 'dq"x'
    al alp
)
env -i PATH="$scratch/bin:/usr/bin:/bin" HOME="$scratch/home" TERM=dumb LC_ALL=C.UTF-8 \
    XDG_DATA_HOME="$scratch/home" XDG_DATA_DIRS="$scratch/data" \
    timeout --kill-after=5 200 expect -f "$here/CompletionShell.exp" "$scratch/rc" "${cases[@]}"
