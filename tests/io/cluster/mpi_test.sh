#!/usr/bin/env bash
# mpi_test.sh BINARY MPI(ON|OFF): runs under mpirun on 1, 2 and 4 processes give the bytes of
# the run without MPI (stdout, log, trace, --best, checkpoint), for the GA, pso_gen and pso
# over a scenario set, pso_gen on another controller structure, and a resume on another number of processes; a killed process ends the
# job non-zero with the checkpoint whole; SIGUSR1 to mpirun stops at a generation boundary and
# the resume gives the uninterrupted run; a process started with other arguments is refused.
set -uo pipefail
binary=$1
built_with_mpi=$2
if [ "$built_with_mpi" != ON ]; then
    echo "skipped: this build has no MPI (FUZZYTUNE_MPI=OFF; install libopenmpi-dev and configure again)"
    exit 77
fi
if ! command -v mpirun >/dev/null 2>&1; then
    echo "skipped: mpirun not found (install openmpi-bin)"
    exit 77
fi
# OpenMPI refuses to run as root unless told; only this test's runs are told.
export OMPI_ALLOW_RUN_AS_ROOT=1 OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1
export OMPI_MCA_rmaps_base_oversubscribe=1
# A sanitizer build: what OpenMPI allocates for good at start-up is no leak of the program's.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"
failures=0
fail() {
    echo "mpi test: $*" >&2
    failures=$((failures + 1))
}

# run DIR COMMAND...: the command in DIR, its outputs there under the same names for every run
# (the checkpoint records them).
outputs=(--folder out --trace trace.txt --best best.json)
run() {
    local dir=$1
    shift
    mkdir -p "$dir/out"
    (cd "$dir" && "$@" "${outputs[@]}" > stdout 2> stderr < /dev/null)
}
# same A B WHAT: every file of run A is in B with the same bytes.
same() {
    local f
    for f in $(cd "$1" && ls stdout trace.txt best.json out/* run.ckpt 2>/dev/null); do
        cmp -s "$1/$f" "$2/$f" || fail "$3: $f differs from the run without MPI"
    done
}
mpi() { mpirun -np "$1" --oversubscribe "$binary" "${@:2}"; }

ga=(--seed 3 --population 40 --generations 8 --mutants 4 --immigrants 4 --scenarios robust:12:5 --threads 2 --quiet)
batch=(--seed 4 --method pso_gen --population 30 --generations 6 --scenarios robust:20:3 --threads 2 --quiet)
one_row=(--seed 2 --method pso --population 12 --generations 4 --scenarios robust:30:7 --settle-weight 5 --threads 2 --quiet)
# The GA on the nominal run too: shares of rows rather than of pairs.
nominal=(--seed 5 --population 60 --generations 6 --mutants 6 --immigrants 6 --threads 3 --quiet)
# Another structure, of more parameters than the breakpoints: the peers score its rows as
# process 0 does.
structure=(--seed 6 --controller sugeno:force=own --method pso_gen --population 16 --generations 4 --scenarios robust:10:3
           --threads 2 --quiet)
for name in ga batch one_row nominal structure; do
    declare -n args=$name
    ckpt=()
    [ "$name" = ga ] || [ "$name" = nominal ] && ckpt=(--checkpoint-every 0)
    [ ${#ckpt[@]} -gt 0 ] && ckpt+=(--checkpoint run.ckpt)
    run "$name.solo" "$binary" "${args[@]}" ${ckpt[@]+"${ckpt[@]}"} || fail "$name without MPI failed: $(cat "$name.solo/stderr")"
    for np in 1 2 4; do
        d=$name.np$np
        run "$d" mpi "$np" "${args[@]}" ${ckpt[@]+"${ckpt[@]}"} || fail "$name on $np processes failed: $(cat "$d/stderr")"
        cmp -s "$name.solo/stderr" "$d/stderr" || fail "$name on $np processes: stderr differs: $(cat "$d/stderr")"
        same "$name.solo" "$d" "$name on $np processes"
    done
    unset -n args
done

# Resume across process counts: 4 generations on 3 processes, 2 more on 2, the rest without MPI.
# Each part reports its last generation on stdout: the last part's is the whole run's.
half=("${ga[@]/#8/4}")
run resume mpi 3 "${half[@]}" --checkpoint-every 0 --checkpoint run.ckpt || fail "the first part failed: $(cat resume/stderr)"
(cd resume && mpi 2 --resume run.ckpt --generations 6 --trace trace.txt --best best.json --quiet \
    > part2.out 2>> stderr < /dev/null) || fail "the resume on 2 processes failed: $(cat resume/stderr)"
(cd resume && "$binary" --resume run.ckpt --generations 8 --trace trace.txt --best best.json --quiet \
    > stdout 2>> stderr < /dev/null) || fail "the resume without MPI failed: $(cat resume/stderr)"
same ga.solo resume "resumed on 3, 2 and 1 processes"

long=(--seed 7 --population 200 --generations 400 --mutants 20 --immigrants 20 --scenarios robust:40:9
      --threads 1 --quiet --checkpoint-every 0)
run long.solo "$binary" "${long[@]}" --checkpoint run.ckpt --generations 30 ||
    fail "the long run without MPI failed: $(cat long.solo/stderr)"

# waits until DIR's checkpoint exists and the log has LINES lines
wait_for() {
    for _ in $(seq 600); do
        [ -s "$1/run.ckpt" ] && [ "$(cat "$1"/out/* 2>/dev/null | wc -l)" -ge "$2" ] && return 0
        sleep 0.1
    done
    return 1
}
# start_long DIR: the long run on 3 processes in DIR, in the background; its launcher's pid in job.
start_long() {
    mkdir -p "$1/out"
    cd "$1"
    mpirun -np 3 --oversubscribe "$binary" "${long[@]}" --generations 30 "${outputs[@]}" --checkpoint run.ckpt \
        > stdout 2> stderr < /dev/null &
    job=$!
    cd ..
}
# the pid of process RANK of the job under mpirun PID
rank_pid() {
    local p
    for p in $(pgrep -P "$1"); do
        if tr '\0' '\n' < "/proc/$p/environ" 2>/dev/null | grep -qx "OMPI_COMM_WORLD_RANK=$2"; then
            echo "$p"
            return
        fi
    done
}

# A process killed mid-run: the job ends non-zero, the checkpoint resumes to the same bytes.
# On a loaded machine the job may end before its process 1 is found: start it again then.
for attempt in 1 2 3; do
    rm -rf killed
    start_long killed
    wait_for killed 3 || fail "the job to kill wrote no checkpoint"
    victim=$(rank_pid "$job" 1)
    [ -n "$victim" ] && break
    kill -0 "$job" 2>/dev/null && break
    wait "$job"
    echo "mpi test: the job to kill ended before its process 1 was found (try $attempt)"
done
[ -n "$victim" ] || fail "process 1 of the job not found"
kill -KILL "$victim"
wait "$job"
status=$?
[ "$status" -ne 0 ] || fail "a job with a killed process ended with status 0"
grep -q "rank 1" killed/stderr || fail "the launcher did not name the killed rank: $(cat killed/stderr)"
(cd killed && "$binary" --resume run.ckpt --trace trace.txt --best best.json --quiet > /dev/null 2> resume.err) ||
    fail "the checkpoint of the killed job did not resume: $(cat killed/resume.err)"
for f in run.ckpt best.json; do
    cmp -s long.solo/$f killed/$f || fail "killed job resumed: $f differs from the uninterrupted run"
done

# SIGUSR1 to mpirun, which forwards it: process 0 stops at the boundary, every process ends.
start_long usr1
wait_for usr1 3 || fail "the job to stop wrote no checkpoint"
kill -USR1 "$job"
wait "$job"
status=$?
[ "$status" -eq 138 ] || fail "a job stopped by SIGUSR1 ended with status $status, not 138"
grep -q "fuzzytune: stopped by SIGUSR1 after" usr1/stderr || fail "SIGUSR1: $(cat usr1/stderr)"
(cd usr1 && mpi 2 --resume run.ckpt --trace trace.txt --best best.json --quiet > stdout 2> resume.err < /dev/null) ||
    fail "the stopped job did not resume: $(cat usr1/resume.err)"
same long.solo usr1 "stopped by SIGUSR1 and resumed on 2 processes"

# SIGTERM to mpirun: the launcher kills the processes soon after; the checkpoint stays whole.
start_long term
wait_for term 3 || fail "the job to end wrote no checkpoint"
kill -TERM "$job"
wait "$job"
status=$?
[ "$status" -ne 0 ] || fail "a job ended by SIGTERM ended with status 0"
(cd term && "$binary" --resume run.ckpt --trace trace.txt --best best.json --quiet > stdout 2> resume.err) ||
    fail "the checkpoint of the job ended by SIGTERM did not resume: $(cat term/resume.err)"
# (Its stdout holds only the resumed generations' report when process 0 was killed outright.)
for f in run.ckpt best.json trace.txt $(cd long.solo && ls out/*); do
    f=${f#long.solo/}
    cmp -s "long.solo/$f" "term/$f" || fail "ended by SIGTERM and resumed: $f differs from the uninterrupted run"
done

# A process started with other arguments than process 0 is refused, and so is the job.
mpirun -np 1 "$binary" --seed 1 --generations 2 : -np 1 "$binary" --seed 2 --generations 2 \
    > refused.out 2> refused.err < /dev/null
status=$?
[ "$status" -eq 2 ] || fail "a process with other arguments: status $status"
grep -q "fuzzytune: MPI rank 1 started with other arguments or another version" refused.err ||
    fail "a process with other arguments: $(cat refused.err)"

[ "$failures" -eq 0 ] && echo "mpi: the same bytes on 1, 2 and 4 processes"
exit $((failures > 0))
