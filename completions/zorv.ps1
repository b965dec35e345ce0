# PowerShell completion for zorv. zorv's servers, tools and flags come from the gateway
# (TALU_ENDPOINT), so the candidates come from zorv itself: `zorv __complete WORDS... PARTIAL` prints
# one "candidate<TAB>description" a line and then ":DIRECTIVE" (bits: 1 error, 2 no blank after the
# word, 4 no file names, 32 keep the order).
#
# Enable it by dot-sourcing this file from your profile ($PROFILE):  . /path/to/zorv.ps1
#
# Names and values come from peers and may hold anything: what goes on the command line has every
# character PowerShell reads specially escaped with a backtick, so the line passes the name and
# runs no part of it.

Register-ArgumentCompleter -Native -CommandName 'zorv', 'zorv.exe' -ScriptBlock {
    param($WordToComplete, $CommandAst, $CursorPosition)

    # The words before the cursor, as typed; the last one is the word being completed.
    $Elements = @($CommandAst.CommandElements | Where-Object { $_.Extent.StartOffset -lt $CursorPosition })
    $Program = $Elements[0].Extent.Text
    $Words = @()
    if ($Elements.Count -gt 1) {
        $Words = @($Elements[1..($Elements.Count - 1)] | ForEach-Object { $_.Extent.Text })
    }
    if ($WordToComplete -ne '' -and $Words.Count -gt 0) {
        $Words = @($Words | Select-Object -SkipLast 1)
    }
    $Words += $WordToComplete

    # Before PowerShell 7.3 an empty argument does not reach a native program unless quoted.
    if ($PSVersionTable.PSVersion -lt [version]'7.3.0') {
        $Words = @($Words | ForEach-Object { if ($_ -eq '') { '""' } else { $_ } })
    }

    $Output = @(& $Program __complete @Words 2>$null)
    if ($Output.Count -eq 0) { return }
    $Last = $Output[-1]
    if ($Last -notmatch '^:(\d+)$') { return }
    $Directive = [int]$Matches[1]
    if ($Directive -band 1) { return }

    # A flag's value after "--flag=": the completion replaces the whole word, flag included.
    $Prefix = ''
    if ($WordToComplete -match '^(-[^=]*=)') { $Prefix = $Matches[1] }

    $Candidates = @()
    foreach ($Line in $Output[0..($Output.Count - 2)]) {
        # A value that zorv sends as the quoted word $'...' holds a control character: this script
        # does not decode it, so it is not offered.
        if ($Output.Count -lt 2 -or $Line -eq '' -or $Line.StartsWith("`$'")) { continue }
        $Name, $Description = $Line -split "`t", 2
        if (-not $Description) { $Description = $Name }
        $Candidates += [pscustomobject]@{ Name = $Name; Description = $Description }
    }

    if ($Candidates.Count -eq 0) {
        # An empty answer keeps PowerShell from offering file names where zorv takes none.
        if ($Directive -band 4) { '' }
        return
    }

    $Space = if ($Directive -band 2) { '' } else { ' ' }
    foreach ($c in $Candidates) {
        $Value = $Prefix + $c.Name
        if (-not $Value.StartsWith($WordToComplete)) { continue }
        # Blanks, quotes (typographic ones too), $, `, braces, parentheses, separators, redirections.
        $Escaped = $Value -replace '[\s#@$;,''"`{}()|<>&\u2018\u2019\u201A\u201B\u201C\u201D\u201E]', '`$0'
        [System.Management.Automation.CompletionResult]::new($Escaped + $Space, $c.Name, 'ParameterValue', $c.Description)
    }
}
