# bash completion for KorvexControlCmd: the command word first, then option
# names and their values.  The specifiers are the tool's own list
# (getTargetSpecifiers), asked of the program being completed.  Works with the
# bash-completion package's helpers and without them.

# Sets COMPREPLY to the words of the remaining arguments that start with $1.
_KorvexControlCmd_matching() {
    local prefix=$1 word
    shift
    COMPREPLY=()
    for word in "$@"; do
        [[ $word == "$prefix"* ]] && COMPREPLY+=("$word")
    done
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
    local cur words cword
    if declare -F _get_comp_words_by_ref >/dev/null; then
        # Keeps = and : inside the words, as the tool sees them.
        _get_comp_words_by_ref -n =: cur words cword
    else
        words=("${COMP_WORDS[@]}")
        cword=$COMP_CWORD
        cur=${words[cword]}
    fi
    COMPREPLY=()

    if ((cword == 1)); then
        _KorvexControlCmd_matching "$cur" getTargetSpecifiers getAppPath launchApp isAppRunning
        return 0
    fi

    # After the command word the tool reads pairs of an option name and its
    # value, so a word at an odd distance from it is the previous option's value.
    if (((cword - 2) % 2 == 0)); then
        [[ $cur == -* ]] && _KorvexControlCmd_matching "$cur" --specifier --focus --cmdLine
        return 0
    fi

    case ${words[cword - 1]} in
        --focus)
            _KorvexControlCmd_matching "$cur" true false
            ;;
        --specifier)
            local program list
            local -a specifiers=()
            program=$(_KorvexControlCmd_program "${words[0]}") || return 0
            [[ -n $program ]] || return 0
            list=$("$program" getTargetSpecifiers 2>/dev/null) || return 0
            # Each specifier is followed by a comma.
            IFS=, read -r -a specifiers <<<"$list"
            _KorvexControlCmd_matching "$cur" "${specifiers[@]}"
            # readline replaces only the text after the last : of the word.
            if declare -F __ltrim_colon_completions >/dev/null; then
                __ltrim_colon_completions "$cur"
            fi
            ;;
    esac
    return 0
}

complete -F _KorvexControlCmd KorvexControlCmd
