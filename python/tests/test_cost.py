"""cost() and Problem against the program's own scoring, on any thread count; the lock let go."""
import json
import os
import threading

import numpy as np
import pytest

import fuzzytune
from conftest import bits, run_program, same_bits, speed_kept_beside, write_rows

# Ways of scoring a row over a set, as a run's options give them.
SCORINGS = [
    {"scenarios": "robust:24:3", "settle_weight": 2, "effort_weight": 0.001},
    {"scenarios": "kicks", "aggregate": "max", "band": 0.02, "settle_weight": 1},
    {"scenarios": "robust:30:8", "aggregate": "cvar:0.25", "force_limit": 150},
]


def options(keywords):
    return [word for key, value in keywords.items() for word in (f"--{key.replace('_', '-')}", value)]


def best_of_run(tmp_path, *words):
    """The controller file the program's run with these options writes for its best row."""
    best = tmp_path / "best.json"
    run_program("--folder", tmp_path, "--trace", tmp_path / "x1.txt", "--best", best, "--quiet", *words)
    return fuzzytune.Controller.read(best)


def test_nominal_cost_is_the_runs(tmp_path):
    best = best_of_run(tmp_path, "--seed", 5, "--population", 60, "--mutants", 6, "--immigrants", 6,
                       "--generations", 8)
    for threads in (1, 4):
        assert bits(fuzzytune.cost(best, threads=threads)) == bits(best.cost)
        assert bits(fuzzytune.cost(best.breakpoints, threads=threads)) == bits(best.cost)


@pytest.mark.parametrize("scoring", SCORINGS)
def test_cost_over_a_set_is_the_runs(scoring, tmp_path):
    best = best_of_run(tmp_path, "--seed", 3, "--method", "pso_gen", "--population", 20, "--generations", 4,
                       *options(scoring))
    for threads in (1, 3):
        assert bits(fuzzytune.cost(best, threads=threads, **scoring)) == bits(best.cost)
    # A row among others in a batch costs what it costs alone.
    rows = np.vstack([fuzzytune.draw(5, seed=2), best.breakpoints, fuzzytune.draw(30, seed=4)])
    assert bits(fuzzytune.Problem(threads=2, **scoring).cost(rows)[5]) == bits(best.cost)


def test_batch_costs_are_the_evaluations_of_each_row(tmp_path):
    rows = fuzzytune.draw(12, seed=21)
    costs = fuzzytune.cost(rows, threads=3)
    for i, row in enumerate(rows):
        report = tmp_path / f"r{i}.json"
        run_program("--evaluate", write_rows(tmp_path / f"row{i}.txt", row), "--scenarios", "nominal",
                    "--report", report)
        assert bits(costs[i]) == bits(json.loads(report.read_text())["scenarios"][0]["cost"])


@pytest.mark.parametrize("scoring", [{}, SCORINGS[0], SCORINGS[2]])
def test_every_thread_count_gives_the_same_costs(scoring):
    rows = fuzzytune.draw(300 if scoring else 3000, seed=7)
    one = fuzzytune.Problem(threads=1, **scoring).cost(rows)
    assert one.shape == (len(rows),)
    for threads in (2, 7):
        assert same_bits(fuzzytune.Problem(threads=threads, **scoring).cost(rows), one)
    assert same_bits([fuzzytune.cost(row, **scoring) for row in rows[:5]], one[:5])


def test_problem_scores_points_as_the_library_methods_do():
    problem = fuzzytune.Problem(bounds=(10, 3, 100), threads=2)
    lower, upper = problem.get_bounds()
    assert list(lower) == [-10.0] * 7 + [-3.0] * 7 + [-100.0] * 7 and list(upper) == [-x for x in lower]
    points = np.random.default_rng(1).uniform(lower, upper, (40, 21))
    ordered = points.copy()
    for first in (0, 7, 14):
        ordered[:, first:first + 7].sort(axis=1)
    fitness = [problem.fitness(p)[0] for p in points]
    assert same_bits(fitness, problem.cost(ordered))
    assert same_bits(problem.batch_fitness(points.ravel()), fitness)
    assert same_bits(fuzzytune.Problem().get_bounds()[0][:7], [-5.0] * 7)  # the draw ranges


def test_cost_lets_other_python_threads_run():
    rows = fuzzytune.draw(100000, seed=3)
    problem = fuzzytune.Problem(threads=2)
    kept, seconds = speed_kept_beside(lambda: problem.cost(rows))
    # Holding the lock, the scoring would have stopped this thread's loop for the whole call.
    assert seconds > 0.05 and kept > 0.2


def test_threads_sharing_a_problem_get_their_own_costs():
    problem = fuzzytune.Problem(threads=3)
    batches = [fuzzytune.draw(2000, seed=seed) for seed in range(6)]
    alone = [problem.cost(rows) for rows in batches]
    together = [None] * len(batches)

    def score(i):
        together[i] = problem.cost(batches[i])

    workers = [threading.Thread(target=score, args=(i,)) for i in range(len(batches))]
    for worker in workers:
        worker.start()
    for worker in workers:
        worker.join()
    assert all(same_bits(a, b) for a, b in zip(alone, together))


def threads_now():
    return len(os.listdir("/proc/self/task"))


def test_cost_keeps_its_scoring_threads_for_the_next_call_with_the_same_options():
    rows = fuzzytune.draw(1000, seed=9)
    one = fuzzytune.Problem(threads=1).cost(rows)
    fuzzytune.cost(rows, threads=4)
    started = threads_now()
    for _ in range(3):
        assert same_bits(fuzzytune.cost(rows, threads=4), one)
    assert threads_now() == started
    # Another set or thread count between calls: its own costs, and the old team let go.
    over_set = fuzzytune.Problem(threads=1, **SCORINGS[0]).cost(rows[:50])
    assert same_bits(fuzzytune.cost(rows[:50], threads=4, **SCORINGS[0]), over_set)
    assert same_bits(fuzzytune.cost(rows, threads=4), one)
    assert same_bits(fuzzytune.cost(rows, threads=2), one)
    assert threads_now() == started - 2
    assert same_bits(fuzzytune.cost(rows, threads=1), one)
    assert threads_now() == started - 3


def test_an_empty_batch_costs_nothing():
    assert fuzzytune.cost(np.zeros((0, 21))).shape == (0,)


@pytest.mark.parametrize("rows, keywords, error, words", [
    (np.zeros((3, 20)), {}, ValueError, "got shape (3, 20)"),
    (np.zeros((2, 3, 21)), {}, ValueError, "got shape (2, 3, 21)"),
    (np.array([[0.0] * 21, [0.0] * 4 + [np.nan] + [0.0] * 16]), {}, ValueError, "row 1, breakpoint 4 is not a finite"),
    (np.full(21, np.inf), {}, ValueError, "row 0, breakpoint 0"),
    ("rows", {}, TypeError, "rows of 21 breakpoints"),
    (np.zeros(21), {"population": 40}, TypeError, "unexpected keyword argument 'population'"),
    (np.zeros(21), {"settle_weight": -1}, ValueError, "option --settle-weight needs a decimal number of at least 0"),
    (np.zeros(21), {"band": 0.02}, ValueError, "option --band needs --scenarios SET or --settle-weight W"),
    (np.zeros(21), {"aggregate": "median"}, ValueError, "option --aggregate needs mean, max or cvar"),
    (np.zeros(21), {"scenarios": "robust:0"}, ValueError, "--scenarios robust:0"),
    (np.zeros(21), {"scenarios": "missing.json"}, FileNotFoundError, "cannot open scenario file"),
    (np.zeros(21), {"threads": 0}, ValueError, "option --threads needs a whole number from 1 to 1024"),
    (np.zeros(21), {"threads": True}, TypeError, "threads takes a value"),
])
def test_bad_rows_and_options_are_refused(rows, keywords, error, words, tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    with pytest.raises(error) as raised:
        fuzzytune.cost(rows, **keywords)
    assert words in str(raised.value)
