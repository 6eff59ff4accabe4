"""tune() against the program's runs: the same files and report, the callback's stop, the refusals."""
import os
import signal
import threading

import pytest

import fuzzytune
from conftest import bits, run_program, speed_kept_beside

GA = {"seed": 1, "population": 30, "mutants": 3, "immigrants": 5, "generations": 6}
# A library method over a set, scored with weights and a clamped force.
OVER_A_SET = {"seed": 9, "method": "pso_gen", "population": 16, "generations": 5, "scenarios": "robust:12:5",
              "settle_weight": 3, "force_limit": 160, "bounds": (8, 2, 80)}


def words(keywords):
    out = []
    for key, value in keywords.items():
        out.append("--" + key.replace("_", "-"))
        if value is not True:
            out.append(",".join(map(str, value)) if isinstance(value, tuple) else value)
    return out


def outputs(folder):
    return {"folder": folder, "trace": folder / "x1.txt", "best": folder / "best.json"}


def files(folder):
    return {p.name: p.read_bytes() for p in sorted(folder.iterdir())}


@pytest.mark.parametrize("settings, threads", [(GA, 1), (GA, 4), (OVER_A_SET, 1), (OVER_A_SET, 3)])
def test_a_run_is_the_programs_run(settings, threads, tmp_path):
    program, module = tmp_path / "program", tmp_path / "module"
    program.mkdir()
    module.mkdir()
    printed = run_program(*words({**settings, **outputs(program), "threads": threads})).stdout
    result = fuzzytune.tune(**settings, **outputs(module), threads=threads)
    assert files(module) == files(program)
    assert result.report == printed
    assert result.best.to_json() == (program / "best.json").read_text()
    log = (program / "Veltrano_Genetic_Algorithm.txt").read_text().split()
    assert [f"{c:f}" for c in result.best_costs] == log
    assert bits(result.best_costs[-1]) == bits(result.best.cost)
    assert (result.generations, result.seed, result.stopped_by, result.status) == \
           (settings["generations"], settings["seed"], "finished", 0)
    assert result.method == settings.get("method", "ga") and result.evaluations > 0


def test_callback_sees_every_generation_and_stops_a_run_that_resumes_exactly(tmp_path):
    whole, parts = tmp_path / "whole", tmp_path / "parts"
    whole.mkdir()
    parts.mkdir()
    settings = {**GA, "generations": 9}
    uninterrupted = fuzzytune.tune(**settings, **outputs(whole))
    seen = []

    def stop_after_three(progress):
        seen.append(progress)
        return progress.generation == 2

    checkpoint = parts / "run.ckpt"
    stopped = fuzzytune.tune(**settings, **outputs(parts), checkpoint=checkpoint, callback=stop_after_three)
    assert [p.generation for p in seen] == [0, 1, 2] and {p.generations for p in seen} == {9}
    assert [bits(p.cost) for p in seen] == [bits(c) for c in stopped.best_costs]
    assert bits(seen[-1].breakpoints[20]) == bits(stopped.best.breakpoints[20])
    assert (stopped.generations, stopped.stopped_by, stopped.status) == (3, "callback", 130)
    assert "stopped by SIGINT after 3 generations" in stopped.messages
    resumed = fuzzytune.tune(resume=checkpoint, trace=parts / "x1.txt", best=parts / "best.json")
    assert resumed.stopped_by == "finished" and resumed.generations == 9
    assert resumed.best.to_json() == uninterrupted.best.to_json()
    assert (parts / "Veltrano_Genetic_Algorithm.txt").read_bytes() == \
           (whole / "Veltrano_Genetic_Algorithm.txt").read_bytes()


def test_an_exception_in_the_callback_ends_the_run_and_is_raised(tmp_path):
    def fail(progress):
        if progress.generation == 1:
            raise ZeroDivisionError("from the callback")

    with pytest.raises(ZeroDivisionError, match="from the callback"):
        fuzzytune.tune(**GA, **outputs(tmp_path), callback=fail)
    # The generations before it are logged whole.
    assert len((tmp_path / "Veltrano_Genetic_Algorithm.txt").read_text().splitlines()) == 2


def test_an_interrupt_stops_the_run_at_a_generation_and_raises(tmp_path):
    # Python's own handler, also where the test was started with SIGINT ignored (a background job).
    previous = signal.signal(signal.SIGINT, signal.default_int_handler)
    timer = threading.Timer(0.3, os.kill, (os.getpid(), signal.SIGINT))
    try:
        timer.start()
        with pytest.raises(KeyboardInterrupt):
            # Should the interrupt be lost, the time limit ends the run and the test fails.
            fuzzytune.tune(**{**GA, "generations": 2000000}, **outputs(tmp_path), threads=1, time_limit=60)
    finally:
        timer.join()
        signal.signal(signal.SIGINT, previous)
    lines = (tmp_path / "Veltrano_Genetic_Algorithm.txt").read_text().splitlines()
    assert 0 < len(lines) < 2000000 and all(line.count(".") == 1 for line in lines)


def test_a_run_lets_other_python_threads_run():
    kept, seconds = speed_kept_beside(lambda: fuzzytune.tune(
        **{**GA, "population": 400, "mutants": 40, "immigrants": 40, "generations": 60}, threads=1))
    assert seconds > 0.05 and kept > 0.2


def test_without_a_seed_the_clock_gives_one_and_says_which(capfd):
    result = fuzzytune.tune(population=10, mutants=1, immigrants=1, generations=1)
    assert result.messages.startswith(f"fuzzytune: seed {result.seed}\n")
    assert capfd.readouterr().err == result.messages


@pytest.mark.parametrize("keywords, error, words", [
    ({"population": 30, "generations": 5}, ValueError, "tune() needs mutants, immigrants"),
    ({"method": "pso", "population": 20}, ValueError, "tune() needs generations"),
    ({**GA, "population": "many"}, ValueError, "option --population needs a whole number, got 'many'"),
    ({**GA, "population": 1}, ValueError, "--population must be at least 2"),
    ({**GA, "method": "pso"}, ValueError, "--mutants belongs to --method ga"),
    ({**GA, "colour": "red"}, TypeError, "unexpected keyword argument 'colour'"),
    ({**GA, "quiet": 1}, TypeError, "quiet takes True or False"),
    ({**GA, "callback": 5}, TypeError, "callback takes a function"),
    ({"evaluate": "best.json"}, ValueError, "tune() runs a tuning run or resumes one"),
    ({**GA, "folder": "no/such/folder"}, ValueError, "--folder no/such/folder"),
    ({**GA, "scenarios": "missing.json"}, FileNotFoundError, "cannot open scenario file 'missing.json'"),
    ({"resume": "missing.ckpt"}, FileNotFoundError, "missing.ckpt"),
])
def test_bad_options_are_refused(keywords, error, words, tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    with pytest.raises(error) as raised:
        fuzzytune.tune(**keywords)
    assert words in str(raised.value)
    assert list(tmp_path.iterdir()) == []
