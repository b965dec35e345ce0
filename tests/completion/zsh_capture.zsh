# zsh -f zsh_capture.zsh LINE
# Types LINE and a TAB into an interactive zsh on a pseudo-terminal (zpty) whose completion system
# loads the _zorv found on $ZORV_ZSH_FPATH, and prints what it offered, one match a line:
# "match" or "match -- description". compadd is wrapped to print the matches it is given after
# zsh's own matching; the completion widget then exits the shell.
zmodload zsh/zpty
zpty z zsh -f -i
zpty -w z "stty columns 300 2>/dev/null; PROMPT=; fpath=($ZORV_ZSH_FPATH \$fpath); autoload -Uz compinit; compinit -u -D"
zpty -w z 'bindkey "^I" complete-word; zstyle ":completion:*" list-grouped false; zstyle ":completion:*" insert-tab false'
zpty -w z 'null-line() { echo -E - $'"'"'\0'"'"' }; compprefuncs=(null-line); comppostfuncs=(null-line exit)'
cat <<'Z' | zpty -w z
compadd() {
  if [[ ${@[1,(i)(-|--)]} == *-(O|A|D)\ * ]]; then builtin compadd "$@"; return; fi
  typeset -a __hits __dscr; local __d __i __rest
  if (( $@[(I)-d] )); then
    __d=${@[$[${@[(i)-d]}+1]]}
    if [[ $__d == \(* ]]; then eval "__dscr=$__d"; else __dscr=("${(@P)__d}"); fi
  fi
  builtin compadd -A __hits -D __dscr "$@"
  local -A __p; zparseopts -E P:=__p
  for __i in {1..$#__hits}; do
    __rest=
    (( $#__dscr >= __i )) && __rest=${${${__dscr[$__i]}#$__hits[$__i]}##[[:blank:]]#}
    print -r -- "$IPREFIX${__p[-P]}$__hits[$__i]${__rest:+ $__rest}"
  done
}
Z
zpty -n -w z "$1"$'\t'
integer seen=0
while zpty -r z; do :; done | while IFS= read -r line; do
  if [[ $line == *$'\0\r' ]]; then (( seen++ )) && exit 0 || continue; fi
  (( seen )) && print -r -- "${line%$'\r'}"
done
