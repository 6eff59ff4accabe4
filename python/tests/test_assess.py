"""assess() against the program's assessment: the report, the console's account, the verdict."""
import json
import math

import numpy as np
import pytest

import fuzzytune
from conftest import ROBUST, bits, run_program, write_rows

SET = "robust:300:404"
REQUIRE = "fell.count = 0, settled.share >= 0.99, peak_force.max <= 150"


@pytest.fixture(scope="module")
def program(tmp_path_factory):
    """The program's assessment of the robust controller's breakpoints (a file without a record of
    its training) at a band of 0.002 rad, with requirements: stdout and reports."""
    folder = tmp_path_factory.mktemp("assess")
    row = write_rows(folder / "robust.txt", fuzzytune.Controller.read(ROBUST).breakpoints)
    words = ["--evaluate", row, "--scenarios", SET, "--band", "0.002", "--require", REQUIRE]
    out = run_program(*words, "--report", folder / "r.json").stdout
    run_program(*words, "--report", folder / "r.csv")
    return out, (folder / "r.json").read_text(), (folder / "r.csv").read_text(), row


@pytest.fixture(scope="module")
def assessment(program):
    return fuzzytune.assess(fuzzytune.Controller.read(program[3]), SET, band=0.002, require=REQUIRE)


def test_reports_and_account_are_the_programs(program, assessment):
    out, report, table, _ = program
    assert assessment.to_json() == report
    assert assessment.to_csv() == table
    assert assessment.text() == out
    assert assessment.verdict["lines"] == out.split("\n\n")[-1].splitlines()


def test_metrics_and_summary_are_the_reports_numbers(program, assessment):
    report = json.loads(program[1])
    metrics = assessment.metrics
    assert len(metrics) == len(report["scenarios"]) == 300
    assert assessment.names == [s["name"] for s in report["scenarios"]]
    # Every column of the report, in its order, and the docstring names each.
    assert list(metrics.dtype.names) == [k for k in report["scenarios"][0] if k not in ("name", "scenario")]
    for field in metrics.dtype.names:
        assert field in type(assessment).metrics.__doc__, field
        column = [s[field] for s in report["scenarios"]]
        if metrics.dtype[field] == np.bool_:
            assert list(metrics[field]) == column, field
        else:
            assert [bits(v) for v in metrics[field]] == [bits(math.nan if v is None else v) for v in column], field
    summary = assessment.summary
    assert {k: summary[k] for k in ("count", "settled", "fell")} == \
           {k: report["summary"][k] for k in ("count", "settled", "fell")}
    for spread in ("cost", "residual", "settling_time", "peak_force"):
        for stat, value in report["summary"][spread].items():
            # The report writes what is not finite (no settling) as null.
            assert summary[spread][stat] == (math.inf if value is None else value)
    verdicts = assessment.verdicts
    assert verdicts.count("settled") == summary["settled"] and verdicts.count("fell") == summary["fell"]


@pytest.mark.parametrize("require, passed", [
    (None, None),
    ("settled.share >= 0.999", True),                      # 999 of 1000
    ("settled.share >= 0.9995", False),
    (["fell.count = 0", "peak_force.max <= 140", "cost.p95 <= 2.5"], True),
    ("peak_force.median <= 50", False),
    ("settling_time.p95 <= 0.5", True),
    ("settling_time.max <= 10", False),                    # the worst is none: never within a limit
])
def test_verdict_is_the_requirements_met(require, passed):
    found = fuzzytune.assess(fuzzytune.Controller.read(ROBUST), "robust:1000:101", require=require)
    if passed is None:
        assert found.verdict is None
        return
    assert found.verdict["passed"] is passed
    checks = found.verdict["checks"]
    assert found.verdict["met"] == sum(c["met"] for c in checks)
    assert all((c["worst"] is None) == c["met"] for c in checks)


@pytest.mark.parametrize("keywords, error, words", [
    ({"band": 0}, ValueError, "band needs a finite number above 0"),
    ({"band": math.inf}, ValueError, "band"),
    ({"require": "overshoot.max <= 1"}, ValueError, "overshoot"),
    ({"require": "missing.req"}, FileNotFoundError, "missing.req"),
    ({"require": ["fell.count = 0", 3]}, TypeError, "a requirement is a string"),
    ({"require": 5}, TypeError, "require takes requirements"),
])
def test_bad_arguments_are_refused(keywords, error, words, tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    with pytest.raises(error, match=words.replace(".", r"\.")):
        fuzzytune.assess(fuzzytune.Controller.read(ROBUST), "kicks", **keywords)
