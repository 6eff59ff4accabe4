"""Scenario sets and simulate() against the program's step trace, and what they refuse."""
import csv
import json

import numpy as np
import pytest

import fuzzytune
from conftest import ROBUST, run_program, same_bits, tuned

# Scenarios that use every field: noise, a clamped force, another plant, a short and a long run.
FIELDS = [
    {"name": "noisy", "start_angle": 0.05, "sensor_noise": 4e-4, "noise_seed": 18446744073709551615},
    {"name": "clamped, heavy", "start_force": 180, "force_limit": 90, "total_mass": 2.1, "duration": 0.5},
    {"start_rate": -0.3, "gravity": 9.81, "actuator_gain": 420, "actuator_damping": -80,
     "centripetal_factor": 0.3, "duration": 7.25},
]


def test_a_set_is_the_same_from_its_name_its_file_and_a_list(tmp_path):
    path = tmp_path / "set.json"
    path.write_text(json.dumps({"scenarios": FIELDS}))
    by_file = fuzzytune.scenario_set(path)
    by_list = fuzzytune.scenario_set(FIELDS)
    by_objects = fuzzytune.scenario_set([fuzzytune.Scenario(**f) for f in FIELDS[:2]] + FIELDS[2:])
    assert [s.to_dict() for s in by_file] == [s.to_dict() for s in by_list] == [s.to_dict() for s in by_objects]
    assert by_file.text == str(path) and by_list.text is None
    assert by_list[2].name == "scenario 3" and fuzzytune.Scenario().name == "scenario" and by_list[1].force_limit == 90 and by_list[-1].duration == 7.25
    # Read back from its fields, a scenario is itself.
    assert [fuzzytune.Scenario(**s.to_dict()).to_dict() for s in by_list] == [s.to_dict() for s in by_list]
    assert len(fuzzytune.scenario_set("kicks")) == 8
    assert [s.to_dict() for s in fuzzytune.scenario_set("robust:40:9")][:3] == \
           [s.to_dict() for s in fuzzytune.scenario_set("robust:3:9")]


@pytest.mark.parametrize("structure", [None, "sugeno:force=own", "pd:force=own"])
def test_simulate_is_the_programs_step_trace(structure, tmp_path):
    path = tmp_path / "set.json"
    path.write_text(json.dumps({"scenarios": FIELDS}))
    trace = tmp_path / "steps.csv"
    # The shipped controller, or a tuned one whose estimate of the force follows its outputs.
    file = ROBUST if structure is None else tuned(tmp_path, structure)
    run_program("--evaluate", file, "--scenarios", path, "--trace-csv", trace)
    with trace.open() as f:
        rows = list(csv.DictReader(f))
    controller = fuzzytune.Controller.read(file)
    for number, scenario in enumerate(fuzzytune.scenario_set(path), start=1):
        steps = [r for r in rows if r["scenario"] == str(number)]
        run = fuzzytune.simulate(controller, scenario)
        assert len(run["t"]) == len(steps) == round(scenario.duration / 0.01)
        assert [f"{t:.2f}" for t in run["t"]] == [r["t"] for r in steps]
        for column in ["angle", "angular_rate", "error", "error_rate", "output", "force"]:
            expected = [float(r[column]) if r[column] else np.nan for r in steps]
            assert same_bits(run[column], expected), column


def test_simulate_takes_the_nominal_run_a_dict_and_breakpoints():
    controller = fuzzytune.Controller.read(ROBUST)
    nominal = fuzzytune.simulate(controller)
    assert same_bits(fuzzytune.simulate(controller.breakpoints, {"name": "n"})["angle"], nominal["angle"])
    # The nominal run's angles sum to the tuner's cost, in step order.
    assert float(sum(abs(a) for a in nominal["angle"])) == fuzzytune.cost(controller)


@pytest.mark.parametrize("value, error, words", [
    ("robust:x", ValueError, "the count 'x'"),
    ("missing.json", FileNotFoundError, "cannot open scenario file 'missing.json'"),
    ([{"mass": 2}], ValueError, 'scenario_set(): scenario 1 (index 0): unknown key "mass"'),
    ([{}, {"duration": 1e9}], ValueError, 'scenario 2 (index 1): key "duration"'),
    ([{"start_angle": float("nan")}], ValueError, 'key "start_angle" is not a finite number'),
    ([{"name": 3}], ValueError, 'key "name" needs a string'),
    ([], ValueError, "empty list"),
    ([3], TypeError, "a scenario is a Scenario or a dict"),
    (3.5, TypeError, "a scenario set is"),
])
def test_bad_sets_are_refused(value, error, words, tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    with pytest.raises(error) as raised:
        fuzzytune.scenario_set(value)
    assert words in str(raised.value)


def test_bad_scenarios_are_refused():
    with pytest.raises(ValueError, match='key "sensor_noise"'):
        fuzzytune.Scenario(sensor_noise=-1)
    with pytest.raises(TypeError, match="a scenario is"):
        fuzzytune.simulate(fuzzytune.Controller.read(ROBUST), "kicks")
    with pytest.raises(IndexError):
        fuzzytune.scenario_set("kicks")[8]
