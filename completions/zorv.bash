# bash completion for zorv                                 -*- shell-script -*-
#
# zorv's servers, tools and flags come from the gateway (TALU_ENDPOINT), so the candidates come from
# zorv itself: `zorv __complete WORDS... PARTIAL` prints one "candidate<TAB>description" a line and
# then ":DIRECTIVE" (bits: 1 error, 2 no blank after the word, 4 no file names, 32 keep the order).
#
# Installed as share/bash-completion/completions/zorv, bash-completion loads it on first use.
# By hand: `source /path/to/zorv.bash` (bash-completion is used when loaded, not required).

_zorv() {
    local cur words cword
    if declare -F _init_completion >/dev/null 2>&1; then
        # Keep "--flag=value" in one word; readline still completes only after the "=".
        _init_completion -n =: || return
    else
        words=("${COMP_WORDS[@]}")
        cword=$COMP_CWORD
        cur=${COMP_WORDS[COMP_CWORD]}
    fi

    local program=${words[0]/#\~/$HOME}
    local out
    out=$("$program" __complete "${words[@]:1:cword-1}" "$cur" 2>/dev/null) || return
    local directive=${out##*:}
    [[ $directive =~ ^[0-9]+$ ]] || return
    (( directive & 1 )) && return

    # What readline replaces: after the "=" of a flag's value, else the whole word.
    local partial=$cur
    [[ $cur == -*=* ]] && partial=${cur#*=}

    local line candidates=() descriptions=()
    while IFS= read -r line; do
        [[ $line == :* || -z $line ]] && continue
        candidates+=("${line%%$'\t'*}")
        if [[ $line == *$'\t'* ]]; then descriptions+=("${line#*$'\t'}"); else descriptions+=(""); fi
    done <<<"$out"

    (( directive & 2 )) && compopt -o nospace 2>/dev/null
    (( directive & 32 )) && compopt -o nosort 2>/dev/null

    if (( ${#candidates[@]} == 0 )); then
        # Only where zorv allows it: file names.
        (( directive & 4 )) || compopt -o default 2>/dev/null
        COMPREPLY=()
        return
    fi

    local i
    COMPREPLY=()
    for i in "${!candidates[@]}"; do
        [[ ${candidates[i]} == "$partial"* ]] || continue
        COMPREPLY+=("${candidates[i]}")
    done

    # Listing the choices (a second TAB): show each with its description, cut to the terminal's
    # width. A single choice is inserted as it is.
    if (( ${#COMPREPLY[@]} > 1 )) && [[ ${COMP_TYPE:-} == 63 ]]; then
        local width=0 c
        for c in "${COMPREPLY[@]}"; do (( ${#c} > width )) && width=${#c}; done
        local columns=${COLUMNS:-80} listed=()
        for i in "${!candidates[@]}"; do
            [[ ${candidates[i]} == "$partial"* ]] || continue
            c=${candidates[i]}
            if [[ -n ${descriptions[i]} ]]; then
                printf -v c '%-*s  (%s)' "$width" "$c" "${descriptions[i]}"
                (( ${#c} > columns - 2 )) && c="${c:0:columns-6}...)"
            fi
            listed+=("$c")
        done
        COMPREPLY=("${listed[@]}")
    fi
}

complete -F _zorv zorv
