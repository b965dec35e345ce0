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
    set -l out ($program __complete $args "$partial" 2>/dev/null | string collect)
    or return
    # The last line is the directive; every line before it is a candidate, whatever it starts with.
    set -l directive (string match -r -- '(?m)^:([0-9]+)\z' "$out")[2]
    test -n "$directive"; or return
    test (math "$directive % 2") -eq 1; and return
    set -l body (string replace -r -- '\n?:[0-9]+$' '' "$out" | string collect)

    # fish replaces the whole word: a flag's value after "--flag=" keeps its flag in front. fish
    # puts a "~" that starts a word on the line as it is, where it names a home directory: such a
    # candidate is not offered. The candidates go out as one text where they can (a flag can list a
    # hundred thousand values).
    set -l prefix (string match -r -- '^-[^=]*=' "$partial")
    set -q prefix[1]; or set prefix ''
    if test -n "$prefix"; and not string match -q -- "*\$'*" "$body"
        string replace -ra -- '(?m)^' (string replace -a -- '\\' '\\\\' $prefix | string replace -a -- '$' '\\$') "$body"
        return
    else if not string match -qr -- "(?m)^(~|\\\$')" "$body"
        string join \n -- "$body"
        return
    end
    set -l lines (string split -- \n "$body")
    set -l plain (string match -v -- "\$'*" $lines)
    set -q plain[1]; and printf '%s\n' $prefix$plain | string match -v -- '~*'
    # A value that zorv sends as $'...' is that quoted word's value. fish reads one candidate a
    # line and takes what follows a tab for its description: a value holding a line feed or a tab
    # is not offered.
    for line in (string match -- "\$'*" $lines)
        set -l parts (string split -m 1 \t -- $line)
        set -l value (string sub -s 3 -e -1 -- $parts[1] | string unescape)
        test (count $value) -eq 1; or continue
        string match -q -- '*'\t'*' "$value"; and continue
        string match -q -- '~*' "$prefix$value"; and continue
        set parts[1] $prefix$value
        string join \t -- $parts
    end
end

# zorv takes no file names: fish offers only what zorv answers.
complete -c zorv -f -a '(__zorv_complete)'
