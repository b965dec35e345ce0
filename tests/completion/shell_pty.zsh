# zsh -f shell_pty.zsh [--paced] SHELL SETUP KEYS...
# Runs the interactive SHELL (a command line, split at blanks) on a pseudo-terminal (zpty), as a
# user's terminal would: SETUP is typed as a line first (loading completion), then each KEYS is
# typed as it is, TAB and Enter included, so the shell's line editor completes and runs the lines.
# Prints what the lines printed on lines of their own starting with "@@" (so nothing the editor
# echoes is taken for them), the "@@" cut off; the KEYS print them with printf '\x40@...', so
# that the keys echoed never hold "@@". --paced: each KEYS prints one such line, and the next is
# typed only once it has, as a terminal holds only so much typed ahead (a few KiB) and drops the rest.
zmodload zsh/zpty
integer paced=0
[[ $1 == --paced ]] && { paced=1; shift }
zpty s ${=1}
zpty -w s "$2; echo @@\"\"ready"
zpty -r s out '*@@ready*' || exit 1
shift 2
typeset all= chunk
for keys in "$@"; do
  zpty -n -w s "$keys"
  if (( paced )); then
    zpty -r s chunk '*@@*' || exit 1
    all+=$chunk
  fi
done
zpty -w s 'exit'
while zpty -r s chunk; do all+=$chunk; done
for line in "${(@f)all}"; do
  # What follows the last carriage return is what a terminal shows of the line.
  line=${line%$'\r'}
  line=${line##*$'\r'}
  [[ $line == @@* ]] && print -r -- "${line#@@}"
done
# The loop above ends with the last line's test: the driver itself succeeded.
exit 0
