"""fuzzytune.Controller against the program: outputs, documents, exports, and what it refuses."""
import pickle

import numpy as np
import pytest

import fuzzytune
from conftest import ROBUST, bits, run_program, same_bits, write_rows

# Points on and off the breakpoints, beyond the outer ones, and at zero.
POINTS = [(0.1, 0.2), (0.0, 0.0), (-3.0, 2.5), (12.0, -40.0), (0.14537586693476248, -1.123733768070906),
          (-1e-300, 1e-300), (5e3, 5e3)]


@pytest.fixture(scope="module")
def drawn(tmp_path_factory):
    """A controller of drawn breakpoints, as a file of 21 numbers and as Python has it."""
    row = fuzzytune.draw(1, seed=11)[0]
    return write_rows(tmp_path_factory.mktemp("drawn") / "row.txt", row), fuzzytune.Controller(row)


@pytest.mark.parametrize("error, rate", POINTS)
def test_output_is_the_programs(error, rate):
    controller = fuzzytune.Controller.read(ROBUST)
    printed = run_program("--evaluate", ROBUST, "--at", f"{error!r},{rate!r}").stdout
    expected = float(printed.splitlines()[-1].rsplit(": ", 1)[1])
    assert bits(controller.output(error, rate)) == bits(expected)


def test_vectorised_output_is_every_single_call_and_broadcasts():
    controller = fuzzytune.Controller.read(ROBUST)
    errors = np.linspace(-6, 6, 97)
    rates = np.linspace(-4, 4, 89)
    grid_e, grid_r = np.meshgrid(errors, rates)
    surface = controller.output(grid_e, grid_r)
    assert surface.shape == grid_e.shape
    singles = np.array([[controller.output(float(e), float(r)) for e in errors] for r in rates])
    assert same_bits(surface, singles)
    # Broadcast as numpy does, from lists and integers too; two numbers give a number.
    assert same_bits(controller.output(errors[:, None], rates[None, :]), singles.T)
    assert same_bits(controller.output([1, 2], 0), [controller.output(1.0, 0.0), controller.output(2.0, 0.0)])
    assert isinstance(controller.output(1, 0), float)
    with pytest.raises(ValueError):
        controller.output(np.zeros(3), np.zeros(4))


def test_document_reads_back_as_the_file_and_keeps_its_record():
    controller = fuzzytune.Controller.read(ROBUST)
    assert controller.to_json() == ROBUST.read_text()
    assert (controller.seed, controller.generation, controller.method) == (2, 999, "pso")
    assert controller.settings == {"population": 50, "mutants": 0, "immigrants": 0, "generations": 1000}
    assert controller.training["scenarios"] == "robust:300:7"
    assert bits(controller.cost) == bits(0.9593869870572964)
    again = fuzzytune.Controller.parse(controller.to_json())
    assert same_bits(again.breakpoints, controller.breakpoints)
    assert pickle.loads(pickle.dumps(controller)).to_json() == controller.to_json()


def test_breakpoints_make_the_controller_of_that_row(drawn, tmp_path):
    path, controller = drawn
    assert controller.cost is None and controller.seed is None and controller.settings is None
    assert same_bits(fuzzytune.Controller.read(path).breakpoints, controller.breakpoints)
    # The document of a row alone, as the program writes it for --best when nothing else is known.
    assert '"cost": null' in controller.to_json()


@pytest.mark.parametrize("source", ["robust", "drawn"])
def test_exports_are_the_files_an_evaluation_writes(source, drawn, tmp_path):
    path, controller = (ROBUST, fuzzytune.Controller.read(ROBUST)) if source == "robust" else drawn
    # Every format of the program's table: a to_ method each, the names export() lists.
    formats = [name[3:] for name in dir(fuzzytune.Controller) if name.startswith("to_") and name != "to_json"]
    with pytest.raises(ValueError) as refused:
        controller.export("svg")
    assert sorted(str(refused.value).split("the formats: ")[1].split(", ")) == sorted(formats)
    assert "fll" in formats and "c" in formats
    options = [word for f in formats for word in (f"--export-{f}", tmp_path / f"out.{f}")]
    run_program("--evaluate", path, *options)
    for f in formats:
        assert getattr(controller, f"to_{f}")() == (tmp_path / f"out.{f}").read_text(), f
        assert f in fuzzytune.Controller.export.__doc__
    assert controller.export("C") == (tmp_path / "out.c").read_text()


@pytest.mark.parametrize("c_type", ["double", "float", "q15", "q31"])
def test_c_export_of_each_number_type_is_the_programs(c_type, tmp_path):
    run_program("--evaluate", ROBUST, "--export-c", tmp_path / "out.c", "--c-type", c_type)
    written = (tmp_path / "out.c").read_text()
    controller = fuzzytune.Controller.read(ROBUST)
    assert controller.to_c(c_type) == written
    assert controller.export("c", c_type=c_type) == written


@pytest.mark.parametrize("make, error, words", [
    (lambda tmp: fuzzytune.Controller.read(ROBUST).to_c("int8"), ValueError,
     "Controller.to_c(): no C type 'int8'; the types: double, float, q15 or q31"),
    # The program takes the types' names as written only.
    (lambda tmp: fuzzytune.Controller.read(ROBUST).export("c", c_type="Q15"), ValueError, "no C type 'Q15'"),
    (lambda tmp: fuzzytune.Controller.read(ROBUST).export("fll", c_type="float"), ValueError,
     "c_type is the C export's number type; the FLL export takes none"),
    (lambda tmp: fuzzytune.Controller.read(ROBUST).export("c", c_type=15), TypeError, "c_type must be a str"),
    (lambda tmp: fuzzytune.Controller.read(tmp / "missing.json"), FileNotFoundError, "cannot open controller file"),
    (lambda tmp: fuzzytune.Controller.read(tmp), IsADirectoryError, "Is a directory"),
    (lambda tmp: fuzzytune.Controller.read(write_rows(tmp / "short.txt", range(20))), ValueError, "short.txt"),
    (lambda tmp: fuzzytune.Controller.parse('{"format": "x"}', "given"), ValueError, "given"),
    (lambda tmp: fuzzytune.Controller(np.zeros(20)), ValueError, "got shape (20,)"),
    (lambda tmp: fuzzytune.Controller(np.zeros((3, 21))), ValueError, "got shape (3, 21)"),
    (lambda tmp: fuzzytune.Controller([0.0] * 20 + [float("nan")]), ValueError, "breakpoint 20 is not a finite"),
    (lambda tmp: fuzzytune.Controller("twenty-one numbers"), TypeError, "21 breakpoints"),
    (lambda tmp: fuzzytune.Controller.read(3), TypeError, "path"),
    (lambda tmp: fuzzytune.Controller.read(ROBUST).export("svg"), ValueError, "no format 'svg'; the formats: c, fll,"),
    # As --evaluate refuses it: no range of finite width holds breakpoints this far apart.
    (lambda tmp: fuzzytune.Controller([-1.7e308] + [0.0] * 5 + [1.7e308] + [0.0] * 14).to_fll(), ValueError,
     "Controller.to_fll(): the controller cannot be exported: its error breakpoints spread too far"),
])
def test_refusals_are_exceptions_with_the_reason(make, error, words, tmp_path):
    with pytest.raises(error) as raised:
        make(tmp_path)
    assert words in str(raised.value)
