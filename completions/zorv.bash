# bash completion for zorv                                 -*- shell-script -*-
#
# zorv's servers, tools and flags come from the gateway (TALU_ENDPOINT), so the candidates come from
# zorv itself: `zorv __complete WORDS... PARTIAL` prints one "candidate<TAB>description" a line and
# then ":DIRECTIVE" (bits: 1 error, 2 no blank after the word, 4 no file names, 32 keep the order).
#
# Installed as share/bash-completion/completions/zorv, bash-completion loads it on first use.
# By hand: `source /path/to/zorv.bash` (bash-completion is used when loaded, not required).
#
# Names and values come from peers and may hold anything: what this script puts on the command line
# is quoted for the shell, so that running the line passes the name and never runs a part of it.

# The value of a word as typed ($1), in REPLY: backslashes, '...', "..." and $'...' are taken off, as
# the shell takes them off when the line runs; anything the shell would expand ($x, `...`, globs)
# stays as written, and nothing is run. Sets __zorv_cut to the length of the value before the part
# readline replaces (the text after the last unquoted ":" or "=" that splits words, or after an
# unclosed quote) and __zorv_quote to that unclosed quote ("'", '"', "$'", or empty).
__zorv_dequote() {
    local word=$1 c i=0 n=${#1} j before
    REPLY= __zorv_cut=0 __zorv_quote=
    while ((i < n)); do
        c=${word:i:1}
        case $c in
        \\)
            REPLY+=${word:i+1:1}
            ((i += 2))
            ;;
        \')
            before=$__zorv_cut __zorv_cut=${#REPLY} __zorv_quote=\'
            j=$((i + 1))
            while ((j < n)) && [[ ${word:j:1} != \' ]]; do ((j++)); done
            REPLY+=${word:i+1:j-i-1}
            ((j < n)) && __zorv_quote= __zorv_cut=$before
            ((i = j + 1))
            ;;
        \")
            before=$__zorv_cut __zorv_cut=${#REPLY} __zorv_quote=\"
            for ((j = i + 1; j < n; j++)); do
                c=${word:j:1}
                if [[ $c == \" ]]; then
                    __zorv_quote= __zorv_cut=$before
                    break
                elif [[ $c == \\ && ${word:j+1:1} == [\$\`\"\\] ]]; then
                    REPLY+=${word:j+1:1}
                    ((j++))
                else
                    REPLY+=$c
                fi
            done
            ((i = j + 1))
            ;;
        \$)
            if [[ ${word:i+1:1} != \' ]]; then
                REPLY+=$c
                ((i++))
                continue
            fi
            before=$__zorv_cut __zorv_cut=${#REPLY} __zorv_quote=\$\'
            for ((j = i + 2; j < n; j++)); do
                c=${word:j:1}
                [[ $c == \' ]] && __zorv_quote= __zorv_cut=$before && break
                [[ $c == \\ ]] && ((j++))
            done
            # Quoting without expansions: ANSI-C escapes only, ended at the first unescaped quote
            # (or the word's end, less a backslash that escapes nothing yet).
            local part=${word:i+2:j-i-2}
            ((j > n)) && part=${part%\\}
            eval "part=\$'$part'"
            REPLY+=$part
            ((i = j + 1))
            ;;
        *)
            REPLY+=$c
            ((i++))
            [[ $c == [:=] && $COMP_WORDBREAKS == *"$c"* ]] && __zorv_cut=${#REPLY}
            ;;
        esac
    done
}

# $1 quoted for the shell, in REPLY: as a word of its own, or for the inside of the quote ($2) the
# user opened. A control character goes in as $'...' (with the opened quote closed around it), so
# the line shows it, and passes it, as the escape it is.
__zorv_quote() {
    printf -v REPLY %q "$1"
    if [[ $REPLY == \$\'* ]]; then
        case $2 in
        \' | \") REPLY=$2$REPLY$2 ;;
        \$\') REPLY=${REPLY#\$\'} REPLY=${REPLY%\'} ;;
        esac
        return
    fi
    case $2 in
    \') REPLY=${1//\'/\'\\\'\'} ;;
    \") REPLY=${1//\\/\\\\} REPLY=${REPLY//\$/\\\$} REPLY=${REPLY//\`/\\\`} REPLY=${REPLY//\"/\\\"} ;;
    \$\') REPLY=${1//\\/\\\\} REPLY=${REPLY//\'/\\\'} ;;
    esac
}

# The words of the line as the shell will pass them, in words and cword: readline splits
# "--flag=value" (and "a:b") into words of their own at the "=" and ":" of COMP_WORDBREAKS; the
# pieces that no blank separates are joined again, as bash-completion's _init_completion -n =: does.
__zorv_words() {
    local i w line=$COMP_LINE gap joined=0
    words=() cword=0
    for ((i = 0; i < ${#COMP_WORDS[@]}; i++)); do
        w=${COMP_WORDS[i]}
        gap=${line%%[![:blank:]]*}
        line=${line#"$gap"}
        line=${line#"$w"}
        if ((i > 0)) && [[ -z $gap ]] && { [[ $w =~ ^[=:]+$ ]] || ((joined)); }; then
            words[${#words[@]} - 1]+=$w
        else
            words+=("$w")
        fi
        joined=0
        [[ $w =~ ^[=:]+$ ]] && joined=1
        ((i == COMP_CWORD)) && cword=$((${#words[@]} - 1))
    done
    ((cword < ${#words[@]})) || words+=("")
}

_zorv() {
    local cur words cword REPLY __zorv_cut __zorv_quote
    if declare -F _init_completion >/dev/null 2>&1; then
        # Keep "--flag=value" in one word; readline still completes only after the "=".
        _init_completion -n =: || return
    else
        __zorv_words
        cur=${words[cword]}
    fi

    # zorv is asked about the values of the words, not their quoting.
    local program=${words[0]/#\~/$HOME} word args=()
    for word in "${words[@]:1:cword-1}"; do
        __zorv_dequote "$word"
        args+=("$REPLY")
    done
    __zorv_dequote "$cur"
    local typed=$REPLY cut=$__zorv_cut quote=$__zorv_quote

    local out
    out=$("$program" __complete "${args[@]}" "$typed" 2>/dev/null) || return
    # The last line is the directive; every line before it is a candidate, whatever it starts with.
    local lines=()
    mapfile -t lines <<<"$out"
    local directive=${lines[-1]}
    unset 'lines[-1]'
    [[ $directive =~ ^:([0-9]+)$ ]] || return
    directive=${BASH_REMATCH[1]}
    (( directive & 1 )) && return

    (( directive & 2 )) && compopt -o nospace 2>/dev/null
    (( directive & 32 )) && compopt -o nosort 2>/dev/null

    if (( ${#lines[@]} == 0 )); then
        # Only where zorv allows it: file names.
        (( directive & 4 )) || compopt -o default 2>/dev/null
        COMPREPLY=()
        return
    fi

    # Each candidate as its line names it (what a listing shows), and as the word it stands for: a
    # value that zorv sends as $'...' is that quoted word's value. (Each step works on the whole
    # list at once: a flag can list a hundred thousand values.)
    local i
    if [[ $out == *$'\t'* ]]; then local shown=("${lines[@]%%$'\t'*}"); else local -n shown=lines; fi
    if [[ $out == *"\$'"* ]]; then
        local candidates=("${shown[@]}")
        for i in "${!candidates[@]}"; do
            [[ ${candidates[i]} == "\$'"*"'" ]] || continue
            candidates[i]=${candidates[i]:2:${#candidates[i]}-3}
            candidates[i]=${candidates[i]@E}
        done
    else
        local -n candidates=shown
    fi

    # A flag's value after "--flag=": the candidates are values, the word is the flag and the value.
    local flag=
    [[ $typed == -*=* ]] && flag=${typed%%=*}=

    # Readline replaces the part of the word after the last ":" or "=" (or the opened quote): each
    # candidate goes in as that part of the whole word, quoted. zorv offers only candidates that
    # start with what is typed, but a list's item can come back quoted: one that does not start with
    # the part readline keeps cannot be put on the line.
    local keep=${typed:0:cut} matched=()
    COMPREPLY=()
    if [[ -z $quote && ${#keep} -le ${#flag} ]]; then
        local front=${flag:${#keep}}
        if [[ -n $front ]]; then
            printf -v REPLY '%q\n' "${candidates[@]/#/"$front"}"
        else
            printf -v REPLY '%q\n' "${candidates[@]}"
        fi
        mapfile -t COMPREPLY <<<"${REPLY%$'\n'}"
    else
        local full
        for i in "${!candidates[@]}"; do
            full=$flag${candidates[i]}
            [[ $full == "$keep"* ]] || continue
            matched+=("$i")
            __zorv_quote "${full:cut}" "$quote"
            COMPREPLY+=("$REPLY")
        done
    fi

    # Listing the choices (a second TAB): show each with its description, cut to the terminal's
    # width. Nothing is inserted then; a single choice is inserted as it is.
    if (( ${#COMPREPLY[@]} > 1 )) && [[ ${COMP_TYPE:-} == 63 ]]; then
        (( ${#matched[@]} )) || matched=("${!candidates[@]}")
        local width=0 c description
        for i in "${matched[@]}"; do c=${shown[i]}; (( ${#c} > width )) && width=${#c}; done
        local columns=${COLUMNS:-80} listed=()
        for i in "${matched[@]}"; do
            c=${shown[i]}
            description=
            [[ ${lines[i]} == *$'\t'* ]] && description=${lines[i]#*$'\t'}
            if [[ -n $description ]]; then
                printf -v c '%-*s  (%s)' "$width" "$c" "$description"
                (( ${#c} > columns - 2 )) && c="${c:0:columns-6}...)"
            fi
            listed+=("$c")
        done
        COMPREPLY=("${listed[@]}")
    fi
}

complete -F _zorv zorv
