# zsh -f shell_pty.zsh SHELL SETUP KEYS...
# Runs the interactive SHELL (a command line, split at blanks) on a pseudo-terminal (zpty), as a
# user's terminal would: SETUP is typed as a line first (loading completion), then each KEYS is
# typed as it is, TAB and Enter included, so the shell's line editor completes and runs the lines.
# Prints what the lines printed on lines of their own starting with "@@" (so nothing the editor
# echoes is taken for them), the "@@" cut off; the KEYS print them with printf '\x40@...', so
# that the keys echoed never hold "@@".
zmodload zsh/zpty
zpty s ${=1}
zpty -w s "$2; echo @@\"\"ready"
zpty -r s out '*@@ready*' || exit 1
shift 2
for keys in "$@"; do
  zpty -n -w s "$keys"
done
zpty -w s 'exit'
while zpty -r s; do :; done | while IFS= read -r line; do
  # What follows the last carriage return is what a terminal shows of the line.
  line=${line%$'\r'}
  line=${line##*$'\r'}
  [[ $line == @@* ]] && print -r -- "${line#@@}"
done
# The pipeline above ends with the last line's test: the driver itself succeeded.
exit 0
