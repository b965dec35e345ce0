# sh last_arg.sh ARGS...
# Prints the last argument's bytes in hexadecimal on a line starting with "@@" (see shell_pty.zsh),
# so that a completed line run with this in front of it shows exactly what it passes, control
# characters and all.
for arg; do last=$arg; done
printf '@@%s\n' "$(printf %s "$last" | od -An -v -tx1 | tr -d ' \n')"
