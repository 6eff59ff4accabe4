#!/usr/bin/env bash
# scripts_test.sh SOURCE_DIR BUILD_DIR: what the scripts and the Makefile pass on reaches its
# program as one word each, unexpanded: a sweep's settings and seeds, and an install prefix
# with a space in it.
set -euo pipefail
source_dir=$1
build=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() {
    echo "scripts test: $*" >&2
    exit 1
}
cd "$scratch"

# A stand-in program that records its arguments, one a line, and appends a summary line.
cat > program <<'STUB'
#!/usr/bin/env bash
if [ "$1" = --compare ]; then exit 0; fi
folder= summary=
args=("$@")
for ((i = 0; i < ${#args[@]}; i++)); do
    case ${args[i]} in
    --folder) folder=${args[i + 1]} ;;
    --summary) summary=${args[i + 1]} ;;
    esac
done
printf '%s\n' "$@" > "$folder/args"
echo '{}' >> "$summary"
STUB
chmod +x program
touch a-file another-file

# A word that looks like a pattern of file names reaches the program as typed.
"$source_dir/scripts/sweep" --program ./program --seeds 1 --jobs 1 --out out summary.jsonl \
    '--target * --method de' > /dev/null
grep -qx '\*' out/1/1/args || fail "a setting's '*' did not reach the program as typed: $(tr '\n' ' ' < out/1/1/args)"

# Seeds with leading zeros are the numbers they write.
"$source_dir/scripts/sweep" --program ./program --seeds 08-09 --jobs 2 --out zeros --append summary.jsonl \
    '--generations 1' > /dev/null 2> zeros.err || fail "seeds 08-09 failed: $(cat zeros.err)"
[ "$(sed -n 2p zeros/1/8/args)" = 8 ] && [ "$(sed -n 2p zeros/1/9/args)" = 9 ] ||
    fail "seeds 08-09 did not run as 8 and 9"

# No jobs is no limit to xargs: refused.
status=0
"$source_dir/scripts/sweep" --program ./program --jobs 0 --out none summary.jsonl '--generations 1' \
    > /dev/null 2> jobs.err || status=$?
[ "$status" -eq 2 ] || fail "--jobs 0 gave status $status"
grep -q "sweep: --jobs needs at least 1, got 0" jobs.err || fail "--jobs 0: $(cat jobs.err)"
[ ! -e none ] || fail "--jobs 0 made its output folder"

# A summary that holds runs is refused without --append, before anything is written; --help is
# no error.
status=0
"$source_dir/scripts/sweep" --program ./program --seeds 1 --out again summary.jsonl '--generations 1' \
    > /dev/null 2> again.err || status=$?
[ "$status" -eq 2 ] || fail "a second sweep into summary.jsonl gave status $status"
grep -q "sweep: summary.jsonl already holds 3 runs; give --append" again.err || fail "no --append: $(cat again.err)"
[ ! -e again ] && [ "$(wc -l < summary.jsonl)" -eq 3 ] || fail "a refused sweep wrote something"
"$source_dir/scripts/sweep" --help > help.out || fail "sweep --help gave status $?"
grep -q -- "--append" help.out || fail "sweep --help does not show --append"

# make install's commands with a prefix that holds a space, run as make would run them.
prefix="$scratch/with space"
command=$(make -s -n -C "$source_dir" install BUILD="$build" PREFIX="$prefix" | grep 'cmake --install')
(cd "$source_dir" && eval "$command") > /dev/null
[ -x "$prefix/bin/fuzzytune" ] || fail "make install PREFIX='$prefix' put no program there"
