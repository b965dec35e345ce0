#!/bin/sh
# man_page.sh PAGE [VERSION]: the page renders with groff's warnings all on, and with man's, without
# a word on standard error, carries the sections a reader looks for, and names the program's version.
set -eu
page=$1
version=${2:-}
fail() { echo "man_page: $*" >&2; exit 1; }
warnings=$(groff -ww -man -Tutf8 -z "$page" 2>&1) || fail "groff failed: $warnings"
[ -z "$warnings" ] || fail "groff: $warnings"
text=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings=all -l "$page" 2>"${TMPDIR:-/tmp}/man_page.$$") || fail "man failed"
warnings=$(cat "${TMPDIR:-/tmp}/man_page.$$"); rm -f "${TMPDIR:-/tmp}/man_page.$$"
[ -z "$warnings" ] || fail "man: $warnings"
for section in NAME SYNOPSIS DESCRIPTION OUTPUT ENVIRONMENT "EXIT STATUS" NOTES "SHELL COMPLETION" EXAMPLES; do
  printf '%s\n' "$text" | grep -qx "$section" || fail "no section $section"
done
for word in TALU_ENDPOINT TALU_TOKEN "__complete"; do
  printf '%s\n' "$text" | grep -q -- "$word" || fail "$word not mentioned"
done
if [ -n "$version" ]; then
  grep -q "^\.TH ZORV 1 \"[0-9-]*\" \"zorv $version\"" "$page" || fail "the .TH line does not name zorv $version"
fi
echo "man_page: $page renders cleanly"
