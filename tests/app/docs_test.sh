#!/usr/bin/env bash
# docs_test.sh SOURCE_DIR: the maintainers' documents name what is there: every path and test
# they cite exists, every folder of src/ is described, and the stop signals and the lane count
# are the code's.
set -euo pipefail
cd "$1"
status=0
fail() {
    echo "docs test: $*" >&2
    status=1
}
docs=(docs/design.md docs/performance.md)

# Paths in backquotes from a folder of the repository (placeholders such as <layer> aside).
while IFS= read -r path; do
    [ -e "$path" ] || fail "'$path' is named in the documents but does not exist"
done < <(grep -oh '`[^` ]*`' "${docs[@]}" | tr -d '`' | grep -E '^(src|tests|bench|scripts|tools|docs|examples|\.ci)/' |
         grep -v '[<*]' | sort -u)

# Tests cited as Suite.Name.
while IFS= read -r name; do
    grep -rqE "TEST(_F|_P)?\(${name%%.*}, ${name#*.}\)" tests || fail "test $name is cited but does not exist"
done < <(grep -oh '`[A-Z][A-Za-z0-9]*\.[A-Z][A-Za-z0-9]*`' "${docs[@]}" | tr -d '`' | sort -u)

# Every layer and every concern of src/io/ has its place in design.md.
for dir in src/*/; do
    grep -qF "### \`$dir\`" docs/design.md || fail "design.md does not describe $dir"
done
for dir in src/io/*/; do
    sub=${dir#src/io/}
    grep -qF "| \`$sub\` |" docs/design.md || fail "design.md does not describe $dir"
done

# The signals that stop a run at a generation boundary, as the failure model lists them.
while IFS= read -r signal; do
    grep -qw "$signal" docs/design.md || fail "design.md does not list $signal among the stop signals"
done < <(grep -ohw 'SIG[A-Z0-9]*' src/base/StopSignalList.hpp | grep -vx 'SIGRTMIN\|SIGRTMAX' | sort -u)

lanes=$(grep -rhoE 'constexpr int kDefaultLanes = [0-9]+' src | grep -oE '[0-9]+$' || true)
[ -n "$lanes" ] || fail "kDefaultLanes not found in src/"
grep -qF "\`kDefaultLanes\` ($lanes)" docs/design.md || fail "design.md does not give kDefaultLanes as $lanes"
exit $status
