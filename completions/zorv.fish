# fish completion for zorv. zorv's servers, tools and flags come from the gateway (TALU_ENDPOINT),
# so the candidates come from zorv itself: `zorv __complete WORDS... PARTIAL` prints one
# "candidate<TAB>description" a line, which is fish's own format, and then ":DIRECTIVE" (bits:
# 1 error, 2 no blank after the word, 4 no file names, 32 keep the order).
#
# Installed as share/fish/vendor_completions.d/zorv.fish. By hand: copy it to
# ~/.config/fish/completions/zorv.fish, or `source` it.

function __zorv_complete
    # The words before the cursor's word, unescaped, and the partial word.
    set -l args (commandline -opc)
    set -l program $args[1]
    set -e args[1]
    set -l partial (commandline -ct | string unescape)
    set -l lines ($program __complete $args "$partial" 2>/dev/null)
    or return
    set -l directive (string match -r -- '^:([0-9]+)$' $lines[-1])[2]
    test -n "$directive"; or return
    set -e lines[-1]
    test (math "$directive % 2") -eq 1; and return

    # fish replaces the whole word: a flag's value after "--flag=" keeps its flag in front.
    set -l prefix (string match -r -- '^-[^=]*=' "$partial")
    for line in $lines
        test -n "$line"; and printf '%s%s\n' "$prefix" "$line"
    end
end

# zorv takes no file names: fish offers only what zorv answers.
complete -c zorv -f -a '(__zorv_complete)'
