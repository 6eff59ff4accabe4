#!/usr/bin/env bash
# cross_test.sh ARCH SOURCE_DIR HOST_BUILD CROSS_BUILD JOBS: the program built for another
# processor (scripts/cross-build ARCH) and run under its emulator gives this machine's bytes:
# - the lower layers' own tests (labels base, fuzzy, plant, tuner, search: every kernel's
#   exactness checks, whatever kernels there are; base holds the sine and cosine sweep against
#   MPFR, here on a share of its arguments, FUZZYTUNE_SWEEP_SHARE) and the independent
#   reference's recorded runs (label reference), run by CTest in the cross build through its
#   emulator;
# - every recorded run in tests/golden on one and on three threads;
# - scenario assessments' output and report, of the shipped controllers' structures;
# - a checkpoint written here resumed there, and one written there resumed here, to the bytes
#   of the uninterrupted run (log, trace, controller file, final checkpoint) and of each other.
# Exit status 77 (skipped) with the reason when the cross build could not be made here.
set -euo pipefail
arch=$1
source_dir=$2
host=$3/fuzzytune
cross_build=$4
jobs=$5
sweep_share=${FUZZYTUNE_CROSS_SWEEP_SHARE:-25}

if [ -f "$cross_build/.skipped" ]; then
    echo "cross $arch skipped: $(cat "$cross_build/.skipped")"
    exit 77
fi
if [ ! -x "$cross_build/fuzzytune" ]; then
    echo "cross $arch skipped: no cross build in $cross_build (make cross builds it)"
    exit 77
fi
emulator=$(sed -n 's/^CMAKE_CROSSCOMPILING_EMULATOR:[A-Z]*=//p' "$cross_build/CMakeCache.txt" | tr ';' ' ')
[ -n "$emulator" ] || { echo "cross test: $cross_build is not a cross build" >&2; exit 1; }
read -r -a emulate <<< "$emulator"
cross() { "${emulate[@]}" "$cross_build/fuzzytune" "$@"; }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() {
    echo "cross $arch: $*" >&2
    failures=$((failures + 1))
}
same() {  # same WHAT FILE_A FILE_B
    cmp -s "$2" "$3" || fail "$1 differs ($(cmp "$2" "$3" 2>&1 | head -1))"
}
started=$SECONDS

echo "== $arch: the lower layers' tests, the reference and the sweep (1/$sweep_share), under ${emulate[0]}"
if ! (cd "$cross_build" && FUZZYTUNE_SWEEP_SHARE=$sweep_share \
      ctest -j "$jobs" --output-on-failure -L '^(base|fuzzy|plant|tuner|search|reference)$' > "$scratch/ctest.log" 2>&1); then
    cat "$scratch/ctest.log" >&2
    fail "the cross build's tests failed"
fi
grep -E 'tests passed|^(base|fuzzy|plant|tuner|search|reference) *=' "$scratch/ctest.log" || true
grep -h 'arguments, .* on the slow path, .* threads' "$cross_build"/Testing/Temporary/LastTest.log || true

echo "== $arch: the recorded runs"
for recorded in "$source_dir"/tests/golden/*.out; do
    name=$(basename "$recorded" .out)
    IFS=_ read -r seed pop mutants immigrants generations <<< "${name#seed}"
    for threads in 1 3; do
        dir="$scratch/golden/$name-$threads"
        mkdir -p "$dir"
        (cd "$dir" && printf '%s\n' "$pop" "$mutants" "$immigrants" "$generations" . |
            cross --seed "$seed" --threads "$threads" --trace x1.txt > out 2> err) ||
            fail "$name on $threads threads: exit status $? ($(head -c 300 "$dir/err"))"
        same "$name.out on $threads threads" "$dir/out" "$recorded"
        same "$name.log on $threads threads" "$dir/Veltrano_Genetic_Algorithm.txt" "${recorded%.out}.log"
        same "$name.trace on $threads threads" "$dir/x1.txt" "${recorded%.out}.trace"
    done
done

echo "== $arch: scenario assessments"
# The breakpoints' robust controller on two sets; the other shipped structures on one.
for case in robust:kicks robust:robust:40:3 best:robust:40:3 pd:robust:40:3; do
    name=${case%%:*}
    set=${case#*:}
    controller=$source_dir/examples/$name-controller.json
    for side in host cross; do
        dir="$scratch/assess/$name-${set//:/_}-$side"
        mkdir -p "$dir"
        if [ $side = host ]; then run=("$host"); else run=(cross); fi
        status=0
        (cd "$dir" && "${run[@]}" --evaluate "$controller" --scenarios "$set" --report report.json --threads 2 \
            > out 2> err) || status=$?
        echo "$status" > "$dir/status"
    done
    for file in out err status report.json; do
        same "the assessment of $name-controller.json on $set: $file" "$scratch/assess/$name-${set//:/_}-host/$file" \
            "$scratch/assess/$name-${set//:/_}-cross/$file"
    done
done

echo "== $arch: checkpoints between this machine and $arch"
# A run tuned over a scenario set: the whole, and its first half checkpointed on each side.
settings=(--seed 9 --threads 2 --scenarios robust:6:2 --trace x1.txt --best best.json --checkpoint run.ckpt)
tune() {  # tune DIR GENERATIONS RUNNER...
    local dir=$1 generations=$2
    shift 2
    mkdir -p "$dir/out"
    (cd "$dir" && printf '40\n4\n4\n%s\nout\n' "$generations" | "$@" "${settings[@]}" > stdout 2> stderr) ||
        fail "tuning in $dir: exit status $?"
}
resume() {  # resume FROM DIR RUNNER...
    local from=$1 dir=$2
    shift 2
    cp -r "$from" "$dir"
    (cd "$dir" && "$@" --resume run.ckpt --generations 12 --threads 3 --trace x1.txt --best best.json \
        > stdout 2> stderr) || fail "resuming in $dir: exit status $?"
}
tune "$scratch/whole" 12 "$host"
tune "$scratch/half-host" 6 "$host"
tune "$scratch/half-cross" 6 cross
same "the half run's checkpoint written on $arch" "$scratch/half-cross/run.ckpt" "$scratch/half-host/run.ckpt"
resume "$scratch/half-host" "$scratch/host-to-host" "$host"
resume "$scratch/half-host" "$scratch/host-to-cross" cross
resume "$scratch/half-cross" "$scratch/cross-to-host" "$host"
for way in host-to-host host-to-cross cross-to-host; do
    for file in out/Veltrano_Genetic_Algorithm.txt x1.txt best.json run.ckpt; do
        same "$way: $file against the uninterrupted run" "$scratch/$way/$file" "$scratch/whole/$file"
    done
    same "$way: stdout" "$scratch/$way/stdout" "$scratch/host-to-host/stdout"
done

echo "== $arch: $((SECONDS - started)) s"
if [ "$failures" -gt 0 ]; then
    echo "cross $arch: $failures differences" >&2
    exit 1
fi
echo "cross $arch: the same bytes"
