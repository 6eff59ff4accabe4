"""cost() over a batch of rows beside the program's own scoring of the same rows, and the cost of
one Controller.output(e, r) call from Python beside the same call in the program.

    PYTHONPATH=build/python /usr/bin/python3 python/bench/cost_bench.py \\
        --program-bench build-bench/bench/fuzzytune_bench

The program's side is the benchmark BM_ScoreRows (the same rows: draw(rows, 1)) and
BM_ControllerCall of fuzzytune_bench (`make bench` builds it). The two sides run in turn, round
after round, so that a change in the machine's speed meets both; each round's figure is a
median of several repeats, each of calls back to back for half a second as Google Benchmark
runs them, and the ratio is taken round by round.
"""
import argparse
import json
import statistics
import subprocess
import time
import timeit

import numpy as np

import fuzzytune


def module_per_row(rows, threads, repeats, fresh, seconds=0.5):
    """Seconds a row through Problem.cost (its threads kept) or cost() (a Problem a call): as
    the program's benchmark measures, calls back to back for at least `seconds` a repeat; the
    median over the repeats of the wall time, and of the calling thread's processor time."""
    problem = fuzzytune.Problem(threads=threads)
    problem.cost(rows)  # threads started, memory touched
    wall, processor = [], []
    for _ in range(repeats):
        calls = 0
        started, started_processor = time.perf_counter(), time.thread_time()
        while calls == 0 or time.perf_counter() - started < seconds:
            if fresh:
                fuzzytune.cost(rows, threads=threads)
            else:
                problem.cost(rows)
            calls += 1
        wall.append((time.perf_counter() - started) / calls)
        processor.append((time.thread_time() - started_processor) / calls)
    return statistics.median(wall) / len(rows), statistics.median(processor) / len(rows)


def program_benchmark(binary, name, repeats):
    """The median real time and processor time (of its calling thread) of one benchmark of the
    program, in seconds."""
    shown = subprocess.run([binary, f"--benchmark_filter=^{name}$", "--benchmark_format=json",
                            f"--benchmark_repetitions={repeats}", "--benchmark_report_aggregates_only=true"],
                           capture_output=True, text=True, check=True).stdout
    found = [b for b in json.loads(shown)["benchmarks"] if b.get("aggregate_name") == "median"]
    if not found:
        raise SystemExit(f"{binary}: no benchmark {name}")
    scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[found[0]["time_unit"]]
    return found[0]["real_time"] * scale, found[0]["cpu_time"] * scale


def output_call_seconds(controller, calls):
    """Seconds of one scalar output(e, r) call from Python, and of one element of a vectorised call."""
    error, rate = 0.013, -0.27
    scalar = min(timeit.repeat(lambda: controller.output(error, rate), number=calls, repeat=5)) / calls
    errors = np.linspace(-0.2, 0.2, calls)
    rates = np.full(calls, rate)
    vector = min(timeit.repeat(lambda: controller.output(errors, rates), number=1, repeat=5)) / calls
    return scalar, vector


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--program-bench", required=True, help="the program's fuzzytune_bench")
    parser.add_argument("--rows", type=int, default=10000, choices=[10000])
    parser.add_argument("--rounds", type=int, default=7)
    parser.add_argument("--repeats", type=int, default=5)
    arguments = parser.parse_args()
    rows = fuzzytune.draw(arguments.rows, seed=1)

    per_row = {}  # the module's median seconds a row, by thread count and call
    for threads, label in [(1, "1 thread"), (0, "all threads")]:
        keyword = threads or None  # None: one per hardware thread, as --threads absent
        # Wall time; on one thread also the scoring thread's processor time, which the
        # machine's other work disturbs less.
        ratios = {"Problem.cost": [], "cost()": [], "Problem.cost processor": []}
        module_seconds = {"Problem.cost": [], "cost()": []}
        for _ in range(arguments.rounds):
            wall, processor = program_benchmark(
                arguments.program_bench, f"BM_ScoreRows/rows:{arguments.rows}/threads:{threads}/real_time",
                arguments.repeats)
            wall, processor = wall / arguments.rows, processor / arguments.rows
            for name, fresh in [("Problem.cost", False), ("cost()", True)]:
                module_wall, module_processor = module_per_row(rows, keyword, arguments.repeats, fresh)
                module_seconds[name].append(module_wall)
                ratios[name].append(module_wall / wall)
                if threads == 1 and not fresh:
                    ratios["Problem.cost processor"].append(module_processor / processor)
            print(f"{label}: program {wall * 1e6:.2f} us a row; module/program "
                  + ", ".join(f"{name} {values[-1]:.3f}" for name, values in ratios.items() if values), flush=True)
        print(f"{label}, {arguments.rows} rows, median of {arguments.rounds} rounds: module/program "
              + ", ".join(f"{name} {statistics.median(values):.3f}" for name, values in ratios.items() if values))
        for name, values in module_seconds.items():
            per_row[threads, name] = statistics.median(values)
    print("all threads over one thread, the module: " + ", ".join(
        f"{name} {per_row[1, name] * 1e6:.2f} -> {per_row[0, name] * 1e6:.2f} us a row, "
        f"{per_row[1, name] / per_row[0, name]:.2f}x" for name in ("Problem.cost", "cost()")))

    controller = fuzzytune.Controller(fuzzytune.draw(1, seed=1)[0])
    program_call = program_benchmark(arguments.program_bench, "BM_ControllerCall", arguments.repeats)[0]
    scalar, vector = output_call_seconds(controller, 200000)
    print(f"output(e, r): one call from Python {scalar * 1e9:.0f} ns, in the program {program_call * 1e9:.1f} ns "
          f"(the call's overhead {(scalar - program_call) * 1e9:.0f} ns); an element of a vectorised call "
          f"{vector * 1e9:.1f} ns")


if __name__ == "__main__":
    main()
