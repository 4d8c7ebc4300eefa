#!/usr/bin/env bash
# Checks a generated manual page: man renders it without a warning, it names the command
# (not the build path it was made from), documents every option of the command's --help, and
# carries the hand-written sections.
# Usage: man_page_test.sh PAGE COMMAND
set -uo pipefail
page=$1
command=$2
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
[[ -z $warnings ]] || fail "man --warnings reports: $warnings"
text=$(MANWIDTH=80 man -l "$page" 2>/dev/null | col -b)

synopsis=$(sed -n '/^SYNOPSIS/,/^[A-Z]/p' <<<"$text")
grep -q "quarnel-cli \[OPTIONS\]" <<<"$synopsis" || fail "synopsis: $synopsis"
grep -q / <<<"$synopsis" && fail "synopsis shows a path: $synopsis"
for section in NAME DESCRIPTION OPTIONS EXAMPLES "EXIT STATUS" FILES "SEE ALSO"; do
    grep -q "^$section\$" <<<"$text" || fail "no section $section"
done
for option in $("$command" --help | grep -oE '^ {1,4}-[^ ]+' | tr ',' ' '); do
    grep -qE "^ +(.*,)?$option([ ,]|$)" <<<"$text" || fail "option $option is not documented"
done

((failures == 0)) || exit 1
echo "manual page $page is clean"
