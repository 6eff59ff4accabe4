#!/usr/bin/env bash
# install_test.sh BUILD_DIR: installs the build into a scratch prefix and checks what lands
# there: the program that runs, a manual page listing every option of --help that the man
# formatter reads without a warning, and the documents.
set -euo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
fail() {
    echo "install test: $*" >&2
    exit 1
}

cmake --install "$build" --prefix "$prefix" >/dev/null

[ -x "$prefix/bin/fuzzytune" ] || fail "bin/fuzzytune missing or not executable"
[ "$("$prefix/bin/fuzzytune" --version)" = "$("$build/fuzzytune" --version)" ] ||
    fail "the installed program is not the built one"

page=$prefix/share/man/man1/fuzzytune.1
[ -s "$page" ] || fail "share/man/man1/fuzzytune.1 missing"
docdir=$prefix/share/doc/fuzzytune
for doc in README.md docs/manual.md docs/design.md docs/performance.md docs/checkpoint.md examples/README.md \
    examples/robust-controller.json; do
    [ -s "$docdir/$doc" ] || fail "share/doc/fuzzytune/$doc missing"
done
# Every link of an installed document to a file resolves under the prefix.
while IFS= read -r doc; do
    while IFS= read -r target; do
        [ -e "$(dirname "$doc")/${target%%#*}" ] || fail "${doc#"$docdir"/} links to $target, not installed"
    done < <(grep -oE '\]\([^)#:]+(#[^)]*)?\)' "$doc" | sed 's/^](//; s/)$//')
done < <(find "$docdir" -name '*.md')
# The installed example is the controller the manual describes.
"$prefix/bin/fuzzytune" --evaluate "$docdir/examples/robust-controller.json" >/dev/null ||
    fail "the installed example does not evaluate"

if command -v groff >/dev/null 2>&1; then
    warnings=$(groff -man -Tutf8 -ww -z "$page" 2>&1)
    [ -z "$warnings" ] || fail "the manual page has formatter warnings: $warnings"
    # As a reader sees it: every option of --help with its value name, typed as it is typed.
    text=$(groff -man -Tascii -rLL=200n "$page" 2>/dev/null | sed 's/.\x08//g')
    options=$("$build/fuzzytune" --help | sed -n 's/^  \(--[a-z-]*\( [^ ][^ ]*\)\?\).*/\1/p')
    [ -n "$options" ] || fail "no options found in --help"
    while IFS= read -r option; do
        grep -qF -- "$option" <<<"$text" || fail "the manual page lacks '$option'"
    done <<<"$options"
else
    echo "groff not found: the manual page's text is not checked"
fi
