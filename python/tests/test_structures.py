"""Controllers of every structure in the module against the program: files, outputs, scoring,
assessment, exports, and what is refused."""
import pickle
import re

import numpy as np
import pytest

import fuzzytune
from conftest import bits, run_program, same_bits, tuned

STRUCTURES = ["breakpoints", "breakpoints:force=own", "scaled", "scaled:force=own", "sugeno", "sugeno:force=own",
              "pd", "pd:force=own"]
# Inside the sets, on a breakpoint's neighbourhood, beyond the outer peaks, and at zero.
POINTS = [(0.1, 0.2), (0.0, 0.0), (-3.0, 2.5), (0.0123, -0.987)]


@pytest.fixture(scope="module")
def files(tmp_path_factory):
    """A tuned controller file of each structure."""
    return {s: tuned(tmp_path_factory.mktemp(s.replace(":", "-").replace("=", "-")), s) for s in STRUCTURES}


def draw_boxes():
    """Each structure's parameters' draw range in parameter order, as --help-controller lists them."""
    boxes, name = {}, None
    for line in run_program("--help-controller").stdout.splitlines():
        if re.match(r"^\S+: ", line):
            name = line.split(": ", 1)[0]
            boxes[name] = []
        found = re.match(r"^ {4}(\w+)(?:\[(\d+)\])?  drawn from \[(\S+), (\S+)\]", line)
        if found:
            boxes[name] += [(float(found[3]), float(found[4]))] * int(found[2] or 1)
    return boxes


@pytest.mark.parametrize("structure", STRUCTURES)
def test_files_read_and_made_round_trip(structure, files):
    read = fuzzytune.Controller.read(files[structure])
    assert read.to_json() == files[structure].read_text()
    assert read.structure == structure
    assert len(read.parameters) == len(read.parameter_names) == len(set(read.parameter_names))
    assert read.uses_estimate == structure.endswith(":force=own")
    # Made from its name and numbers: the same controller, a file that reads back as it.
    made = fuzzytune.Controller(structure, read.parameters)
    assert made.structure == structure and same_bits(made.parameters, read.parameters)
    again = fuzzytune.Controller.parse(made.to_json())
    assert again.structure == structure and same_bits(again.parameters, read.parameters)
    assert pickle.loads(pickle.dumps(read)).to_json() == read.to_json()
    # The parameters are a copy.
    read.parameters[0] = 1e9
    assert same_bits(read.parameters, again.parameters)


@pytest.mark.parametrize("structure", STRUCTURES)
def test_output_is_the_programs(structure, files):
    controller = fuzzytune.Controller.read(files[structure])
    made = fuzzytune.Controller(structure, controller.parameters)
    for error, rate in POINTS:
        printed = run_program("--evaluate", files[structure], "--at", f"{error!r},{rate!r}").stdout
        expected = float(printed.splitlines()[-1].rsplit(": ", 1)[1])
        assert bits(controller.output(error, rate)) == bits(expected), (error, rate)
        assert bits(made.output(error, rate)) == bits(expected), (error, rate)
    errors, rates = np.array(POINTS).T
    assert same_bits(controller.output(errors, rates), [controller.output(e, r) for e, r in POINTS])


@pytest.mark.parametrize("structure", [s for s in STRUCTURES if s.endswith(":force=own")])
def test_the_estimate_enters_as_the_structure_states(structure, files):
    controller = fuzzytune.Controller.read(files[structure])
    kf = controller.parameters[controller.parameter_names.index("kf")]
    assert kf != 0
    for error, rate in POINTS:
        assert bits(controller.output(error, rate, 0.0)) == bits(controller.output(error, rate))
        assert bits(controller.output(error, rate, 40.0)) == bits(controller.output(error, rate) - kf * 40.0)
    estimates = np.array([-40.0, 0.0, 25.0])
    assert same_bits(controller.output(0.1, 0.2, estimates), [controller.output(0.1, 0.2, f) for f in estimates])


@pytest.mark.parametrize("structure", STRUCTURES)
def test_problem_has_the_structures_dimension_bounds_and_order(structure):
    box = draw_boxes()[structure]
    problem = fuzzytune.Problem(structure=structure, threads=2)
    lower, upper = problem.get_bounds()
    assert problem.structure == structure and problem.dimension == len(box)
    assert same_bits(lower, [b[0] for b in box]) and same_bits(upper, [b[1] for b in box])
    points = np.random.default_rng(5).uniform(lower, upper, (30, problem.dimension))
    rows = problem.put_in_order(points)
    assert same_bits(problem.put_in_order(rows), rows)
    assert same_bits(problem.batch_fitness(points.ravel()), [problem.fitness(p)[0] for p in points])
    costs = problem.cost(rows)
    assert same_bits(np.where(np.isnan(costs), np.inf, costs), problem.batch_fitness(points.ravel()))


def test_the_order_is_the_structures():
    """The peaks are put ascending; the table stays as it is."""
    problem = fuzzytune.Problem(structure="sugeno")
    point = np.arange(35.0)[::-1].copy()
    row = problem.put_in_order(point)
    assert same_bits(row[:5], np.sort(point[:5])) and same_bits(row[5:10], np.sort(point[5:10]))
    assert same_bits(row[10:], point[10:])


@pytest.mark.parametrize("structure, scoring", [
    ("sugeno:force=own", ["--scenarios", "robust:12:3", "--settle-weight", 2]),
    ("scaled", ["--scenarios", "kicks", "--aggregate", "max"]),
    ("pd", []),
])
def test_scoring_is_the_runs(structure, scoring, tmp_path):
    best = fuzzytune.Controller.read(tuned(tmp_path, structure, *scoring))
    keywords = {scoring[i][2:].replace("-", "_"): scoring[i + 1] for i in range(0, len(scoring), 2)}
    for threads in (1, 3):
        problem = fuzzytune.Problem(structure=structure, threads=threads, **keywords)
        assert bits(problem.cost(best)) == bits(best.cost)
        assert bits(problem.cost(best.parameters)) == bits(best.cost)
    assert bits(fuzzytune.cost(best, structure=structure, **keywords)) == bits(best.cost)
    # The same run from Python: the same file.
    ran = fuzzytune.tune(structure=structure, seed=3, method="pso_gen", population=20, generations=3, **keywords)
    assert ran.best.to_json() == best.to_json()


def test_the_callback_sees_the_structures_parameters_also_when_resumed(tmp_path):
    seen = []
    run = dict(structure="sugeno", seed=3, method="de", population=20, generations=5)
    whole = fuzzytune.tune(**run, callback=lambda progress: seen.append((progress.parameters, progress.breakpoints)))
    assert len(seen) == 5 and all(b is None for _, b in seen)
    assert same_bits(seen[-1][0], whole.best.parameters)
    # Stopped after generation 1 and resumed from its checkpoint: the same run and parameters.
    checkpoint = tmp_path / "run.ckpt"
    fuzzytune.tune(**run, folder=tmp_path, checkpoint=checkpoint, callback=lambda progress: progress.generation == 1)
    resumed = []
    again = fuzzytune.tune(resume=checkpoint, callback=lambda progress: resumed.append(progress.parameters))
    assert len(resumed) == 3 and same_bits(resumed, [p for p, _ in seen[2:]])
    assert again.best.to_json() == whole.best.to_json()


@pytest.mark.parametrize("structure", ["sugeno:force=own", "pd"])
def test_assessment_is_the_programs(structure, files):
    controller = fuzzytune.Controller.read(files[structure])
    printed = run_program("--evaluate", files[structure], "--scenarios", "robust:20:5").stdout
    assert fuzzytune.assess(controller, "robust:20:5").text() == printed


# The breakpoints' exports are test_controller's. The C export in each number type, as --c-type
# names it, then the interchange formats.
EXPORTS = [("c", t) for t in ("double", "float", "q15", "q31")] + [(name, None) for name in ("fll", "fis", "fcl")]
# The C file's number types each structure is written in, so that the comparison is not of
# refusals alone.
C_TYPES = {"breakpoints:force=own": {"double", "float"}, "scaled": {"double", "float", "q15", "q31"},
           "scaled:force=own": {"double", "float"}, "sugeno": {"double", "float"},
           "sugeno:force=own": {"double", "float"}, "pd": {"double"}, "pd:force=own": {"double"}}


@pytest.mark.parametrize("structure", STRUCTURES[1:])
def test_exports_are_the_programs_or_refused_with_its_reason(structure, files, tmp_path):
    controller = fuzzytune.Controller.read(files[structure])
    c_types = set()
    for name, c_type in EXPORTS:
        out = tmp_path / f"{c_type or 'out'}.{name}"
        typed = ["--c-type", c_type] if c_type else []
        done = run_program("--evaluate", files[structure], f"--export-{name}", out, *typed, check=False)
        export = (lambda: controller.to_c(c_type)) if c_type else getattr(controller, f"to_{name}")
        if done.returncode == 0:
            assert export() == out.read_text(), (name, c_type)
            assert controller.export(name, c_type=c_type) == out.read_text()
            c_types |= {c_type} if c_type else set()
            continue
        assert done.returncode == 2 and not out.exists()
        reason = done.stderr.strip().split("cannot be exported: ", 1)[1]
        with pytest.raises(ValueError) as raised:
            export()
        assert str(raised.value) == f"Controller.to_{name}(): the controller cannot be exported: {reason}"
    assert c_types == C_TYPES[structure]


@pytest.mark.parametrize("make, error, words", [
    (lambda: fuzzytune.Controller("pd", [90.0, 6.0, 1.0]), ValueError,
     "Controller(): a controller needs 2 parameters of structure pd in parameter order, got shape (3,)"),
    (lambda: fuzzytune.Controller("sugeno", np.zeros(21)), ValueError, "needs 35 parameters of structure sugeno"),
    (lambda: fuzzytune.Controller("pd", [90.0, np.inf]), ValueError, "parameter kde is not a finite number"),
    (lambda: fuzzytune.Controller("pid", [1.0]), ValueError, "Controller(): no structure 'pid' (breakpoints, "),
    (lambda: fuzzytune.Controller("pd:force=x", [1.0]), ValueError, "structure pd is not built with 'force=x'"),
    (lambda: fuzzytune.Controller("pd", [90.0, 6.0]).output(0.1, 0.2, 3.0), ValueError,
     "structure pd takes no estimate"),
    (lambda: fuzzytune.Controller("pd", [90.0, 6.0]).output([0.1], [0.2], [3.0]), ValueError,
     "structure pd takes no estimate"),
    (lambda: fuzzytune.Controller("pd", [90.0, 6.0]).breakpoints, AttributeError, "structure pd has no breakpoints"),
    (lambda: fuzzytune.cost(fuzzytune.Controller("pd", [90.0, 6.0])), ValueError,
     "cost(): a controller of structure pd, but the problem scores structure breakpoints (give structure='pd')"),
    (lambda: fuzzytune.cost(np.zeros((4, 3)), structure="pd"), ValueError,
     "needs rows of 2 parameters of structure pd, shape (2,) or (n, 2), got shape (4, 3)"),
    (lambda: fuzzytune.cost([[1.0, 2.0], [3.0, np.nan]], structure="pd"), ValueError,
     "row 1, parameter kde is not a finite number"),
    (lambda: fuzzytune.Problem(structure="pid"), ValueError, "Problem(): no structure 'pid'"),
    (lambda: fuzzytune.Problem(structure="pd").fitness(np.zeros(3)), ValueError, "needs rows of 2 parameters"),
])
def test_refusals_name_the_fault(make, error, words):
    with pytest.raises(error) as raised:
        make()
    assert words in str(raised.value)
