#!/usr/bin/env bash
# slurm_test.sh BINARY MPI(ON|OFF): a one-node Slurm of its own (munge, slurmctld, slurmd in a
# scratch folder, on free ports) runs the manual's two recipes: one MPI run through sbatch and
# srun, whose files are those of the run without MPI, and a job array of runs. Skipped, with the
# reason, where the daemons cannot start.
set -uo pipefail
binary=$1
built_with_mpi=$2
skip() {
    echo "skipped: $*"
    exit 77
}
[ "$built_with_mpi" = ON ] || skip "this build has no MPI (FUZZYTUNE_MPI=OFF)"
for tool in munged slurmctld slurmd sbatch srun sinfo; do
    command -v "$tool" >/dev/null 2>&1 || skip "$tool not found (install slurm-wlm and munge)"
done
[ "$(id -u)" -eq 0 ] || skip "the test's Slurm runs its daemons as root, and this is not root"
scratch=$(mktemp -d)
chmod 755 "$scratch"  # munged wants every folder of its socket's path searchable
pids=()
cleanup() {
    local pid
    for pid in ${pids[@]+"${pids[@]}"}; do
        kill "$pid" 2>/dev/null
    done
    for pid in ${pids[@]+"${pids[@]}"}; do
        for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    done
    rm -rf "$scratch"
}
trap cleanup EXIT
cd "$scratch"
# A sanitizer build: what OpenMPI allocates for good at start-up is no leak of the program's.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("", 0)); print(s.getsockname()[1])'; }
host=$(hostname)
mkdir -p state spool munge
head -c 1024 /dev/urandom > munge/munge.key
chmod 400 munge/munge.key
munged --key-file="$scratch/munge/munge.key" --socket="$scratch/munge/sock" --pid-file="$scratch/munge/pid" \
    --log-file="$scratch/munge/log" --seed-file="$scratch/munge/seed" 2> munge.err ||
    skip "munged did not start: $(cat munge.err)"
pids+=("$(cat munge/pid)")
cat > slurm.conf <<CONF
ClusterName=fuzzytune-test
SlurmctldHost=$host
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
AuthInfo=socket=$scratch/munge/sock
SlurmctldPort=$(free_port)
SlurmdPort=$(free_port)
StateSaveLocation=$scratch/state
SlurmdSpoolDir=$scratch/spool
SlurmctldPidFile=$scratch/slurmctld.pid
SlurmdPidFile=$scratch/slurmd.pid
SlurmctldLogFile=$scratch/slurmctld.log
SlurmdLogFile=$scratch/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
SchedulerType=sched/builtin
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
ReturnToService=2
MpiDefault=pmix
JobAcctGatherType=jobacct_gather/none
NodeName=$host CPUs=$(nproc) State=UNKNOWN
PartitionName=test Nodes=$host Default=YES MaxTime=INFINITE State=UP
CONF
export SLURM_CONF=$scratch/slurm.conf
slurmctld -f "$SLURM_CONF" 2> ctld.err || skip "slurmctld did not start: $(cat ctld.err)"
for _ in $(seq 50); do [ -s slurmctld.pid ] && break; sleep 0.1; done
[ -s slurmctld.pid ] || skip "slurmctld wrote no pid file: $(tail -3 slurmctld.log 2>/dev/null)"
pids+=("$(cat slurmctld.pid)")
slurmd -f "$SLURM_CONF" 2> slurmd.err || skip "slurmd did not start: $(cat slurmd.err)"
for _ in $(seq 50); do [ -s slurmd.pid ] && break; sleep 0.1; done
[ -s slurmd.pid ] || skip "slurmd wrote no pid file: $(tail -3 slurmd.log 2>/dev/null)"
pids+=("$(cat slurmd.pid)")
for _ in $(seq 100); do sinfo -h -o %t 2>/dev/null | grep -qx idle && break; sleep 0.2; done
sinfo -h -o %t 2>/dev/null | grep -qx idle || skip "the node did not come up: $(tail -3 slurmd.log 2>/dev/null)"

failures=0
fail() {
    echo "slurm test: $*" >&2
    failures=$((failures + 1))
}
args=(--seed 2 --method pso --population 12 --generations 4 --scenarios robust:30:7 --settle-weight 5 --bounds 10,3,100
      --quiet --no-progress)
mkdir -p alone/out mpi
(cd alone && "$binary" "${args[@]}" --threads 2 --folder out --trace out/x1.txt --best out/robust.json > stdout 2> stderr)

# One MPI run: the manual's batch script, three tasks of two CPUs.
cat > mpi/robust.sbatch <<JOB
#!/bin/bash
#SBATCH --job-name=fuzzytune-robust
#SBATCH --nodes=1
#SBATCH --ntasks=3
#SBATCH --cpus-per-task=2
#SBATCH --signal=USR1@120
#SBATCH --output=slurm.out
#SBATCH --error=slurm.err
mkdir -p out
exec srun $binary ${args[*]} --threads "\$SLURM_CPUS_PER_TASK" \\
    --folder out --trace out/x1.txt --best out/robust.json
JOB
(cd mpi && timeout 120 sbatch --wait robust.sbatch > /dev/null) || fail "the MPI job failed: $(cat mpi/slurm.out 2>/dev/null)"
for f in out/x1.txt out/robust.json; do
    cmp -s "alone/$f" "mpi/$f" || fail "the MPI job's $f differs from the run without MPI"
done
cmp -s alone/stdout mpi/slurm.out || fail "the MPI job's stdout differs from the run's: $(cat mpi/slurm.out)"
cmp -s alone/stderr mpi/slurm.err || fail "the MPI job's stderr differs from the run's: $(cat mpi/slurm.err)"

# The job array of the manual's sweeps, three seeds.
mkdir -p sweep
cat > sweep.sbatch <<JOB
#!/bin/bash
#SBATCH --job-name=fuzzytune-sweep
#SBATCH --array=1-3
#SBATCH --cpus-per-task=1
#SBATCH --output=sweep/slurm-%A_%a.out
seed=\$SLURM_ARRAY_TASK_ID
dir=$scratch/sweep/\$seed
mkdir -p "\$dir"
exec $binary --seed "\$seed" --quiet --no-progress --threads "\$SLURM_CPUS_PER_TASK" \\
    --population 20 --mutants 2 --immigrants 2 --generations 5 --time-limit 3500 \\
    --folder "\$dir" --trace "\$dir/x1.txt" --summary "\$dir/summary.jsonl"
JOB
timeout 120 sbatch --wait sweep.sbatch > /dev/null || fail "the job array failed: $(cat sweep/slurm-*.out 2>/dev/null)"
cat sweep/*/summary.jsonl > sweep/summary.jsonl 2>/dev/null
[ "$(wc -l < sweep/summary.jsonl)" -eq 3 ] || fail "the job array left $(wc -l < sweep/summary.jsonl) summaries, not 3"
"$binary" --compare sweep/summary.jsonl > /dev/null || fail "the array's summaries do not compare"

[ "$failures" -eq 0 ] && echo "slurm: the MPI job gives the run's bytes; the array ran every task"
exit $((failures > 0))
