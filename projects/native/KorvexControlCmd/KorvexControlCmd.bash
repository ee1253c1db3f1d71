# bash completion for KorvexControlCmd: the command word first, then option
# names and their values.  The specifiers are the tool's own list
# (getTargetSpecifiers), asked of the program being completed.  Works with the
# bash-completion package's helpers and without them.
#
# A specifier may hold any character but a comma, a slash and control
# characters, so the line is read here as the shell will read it: the words
# and the one being completed are dequoted from COMP_LINE (COMP_WORDS splits at
# = and : and keeps the quotes), and each completion is quoted to continue
# what was typed, in the quoting open at the cursor, from the point where
# readline replaces text (after the opening quote, or after the last = or :).

# Splits COMP_LINE up to the cursor into the words the shell will see:
# _KorvexControlCmd_values gets their values, _KorvexControlCmd_quote the
# quoting open at the cursor (none, ' or "), _KorvexControlCmd_typed the
# current word's text as typed from readline's start of replacement.
_KorvexControlCmd_split() {
    local line=${COMP_LINE:0:COMP_POINT} char value="" quote="" inword=0 start=0 index
    local breaks=${COMP_WORDBREAKS- $'\t\n'\"\'@><=\;|\&(:}
    _KorvexControlCmd_values=()
    for ((index = 0; index < ${#line}; index++)); do
        char=${line:index:1}
        if [[ $quote == "'" ]]; then
            if [[ $char == "'" ]]; then quote=""; start=$((index + 1)); else value+=$char; fi
        elif [[ $quote == '"' ]]; then
            if [[ $char == '"' ]]; then
                quote=""
                start=$((index + 1))
            elif [[ $char == '\' && $index -lt $((${#line} - 1)) && ${line:index+1:1} == [\$\`\"\\] ]]; then
                value+=${line:index+1:1}
                index=$((index + 1))
            else
                value+=$char
            fi
        elif [[ $char == [[:blank:]] ]]; then
            ((inword)) && _KorvexControlCmd_values+=("$value")
            value="" inword=0 start=$((index + 1))
        else
            inword=1
            case $char in
                \\)
                    index=$((index + 1))
                    value+=${line:index:1}
                    ;;
                \' | \")
                    quote=$char
                    start=$((index + 1))
                    ;;
                *)
                    value+=$char
                    [[ $breaks == *"$char"* ]] && start=$((index + 1))
                    ;;
            esac
        fi
    done
    _KorvexControlCmd_values+=("$value")
    _KorvexControlCmd_quote=$quote
    _KorvexControlCmd_typed=${line:start}
}

# Sets COMPREPLY to the words after $1 that start with the current word's
# value, each as the text that replaces readline's: what was typed from its
# start, then the rest of the word quoted for the open quoting.
_KorvexControlCmd_reply() {
    local prefix=$1 word
    local -a rests=()
    shift
    if [[ -z $prefix ]]; then
        rests=("$@")
    else
        for word in "$@"; do
            [[ $word == "$prefix"* ]] && rests+=("${word:${#prefix}}")
        done
    fi
    COMPREPLY=()
    ((${#rests[@]})) || return 0
    case $_KorvexControlCmd_quote in
        \') rests=("${rests[@]//\'/\'\\\'\'}") ;;
        \") rests=("${rests[@]//[\$\`\"\\]/\\&}") ;;
        *)
            # What the shell would expand, split or take as syntax (! for history).
            local special='[][[:space:]$`"'\''\*?(){}<>|&;!#~]'
            rests=("${rests[@]//$special/\\&}")
            ;;
    esac
    COMPREPLY=("${rests[@]/#/"$_KorvexControlCmd_typed"}")
}

# The program named by the command's first word, found as bash would run it.
_KorvexControlCmd_program() {
    local word=$1
    # shellcheck disable=SC2088
    case $word in
        "~/"*) printf '%s\n' "$HOME/${word#"~/"}" ;;
        */*) printf '%s\n' "$word" ;;
        *) type -P -- "$word" ;;
    esac
}

_KorvexControlCmd() {
    # Bytes throughout: COMP_POINT counts them.  & in a replacement is the
    # matched text (bash 5.2's patsub_replacement).
    local LC_ALL=C cur cword restore
    local -a _KorvexControlCmd_values=()
    local _KorvexControlCmd_quote _KorvexControlCmd_typed
    restore=$(shopt -p patsub_replacement 2>/dev/null) || restore=""
    shopt -s patsub_replacement 2>/dev/null || true
    _KorvexControlCmd_split
    cword=$((${#_KorvexControlCmd_values[@]} - 1))
    cur=${_KorvexControlCmd_values[cword]}
    COMPREPLY=()

    if ((cword == 1)); then
        _KorvexControlCmd_reply "$cur" getTargetSpecifiers getAppPath launchApp isAppRunning
    elif (((cword - 2) % 2 == 0)); then
        # After the command word the tool reads pairs of an option name and its
        # value, so a word at an odd distance from it is the previous option's value.
        [[ $cur == -* ]] && _KorvexControlCmd_reply "$cur" --specifier --focus --cmdLine
    elif ((cword > 1)); then
        case ${_KorvexControlCmd_values[cword - 1]} in
            --focus)
                _KorvexControlCmd_reply "$cur" true false
                ;;
            --specifier)
                local program list
                local -a specifiers=()
                if program=$(_KorvexControlCmd_program "${_KorvexControlCmd_values[0]}") &&
                    [[ -n $program ]] && list=$("$program" getTargetSpecifiers 2>/dev/null); then
                    # Each specifier is followed by a comma.
                    IFS=, read -r -a specifiers <<<"$list"
                    _KorvexControlCmd_reply "$cur" "${specifiers[@]}"
                fi
                ;;
        esac
    fi
    eval "$restore"
    return 0
}

complete -F _KorvexControlCmd KorvexControlCmd
