"""assess() against the program's assessment: the report, the console's account, the verdict."""
import json
import math

import numpy as np
import pytest

import fuzzytune
from conftest import ROBUST, bits, run_program

SET = "robust:300:404"


@pytest.fixture(scope="module")
def program(tmp_path_factory):
    """The program's assessment of the robust controller at a band of 0.002 rad: stdout and reports."""
    folder = tmp_path_factory.mktemp("assess")
    out = run_program("--evaluate", ROBUST, "--scenarios", SET, "--band", "0.002",
                      "--report", folder / "r.json").stdout
    run_program("--evaluate", ROBUST, "--scenarios", SET, "--band", "0.002", "--report", folder / "r.csv")
    return out, (folder / "r.json").read_text(), (folder / "r.csv").read_text()


@pytest.fixture(scope="module")
def assessment():
    return fuzzytune.assess(fuzzytune.Controller.read(ROBUST), SET, band=0.002)


def test_reports_and_account_are_the_programs(program, assessment):
    out, report, table = program
    assert assessment.to_json() == report
    assert assessment.to_csv() == table
    assert assessment.text() == out


def test_metrics_and_summary_are_the_reports_numbers(program, assessment):
    report = json.loads(program[1])
    metrics = assessment.metrics
    assert len(metrics) == len(report["scenarios"]) == 300
    assert assessment.names == [s["name"] for s in report["scenarios"]]
    for field in metrics.dtype.names:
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
    (None, False),                                        # every scenario settles: one does not
    ({}, True),
    ({"settled": 0.99, "fell": 0}, True),
    ({"settled": 0.999}, True),                         # 999 of 1000
    ({"settled": 0.9995}, False),
    ({"peak_force": 140, "cost.p95": 2.5}, True),
    ({"peak_force.median": 50}, False),
    ({"settling_time.p95": 0.5}, True),
    ({"settling_time": 10}, False),                       # the worst is none: never within a limit
])
def test_verdict_checks_each_requirement(require, passed):
    found = fuzzytune.assess(fuzzytune.Controller.read(ROBUST), "robust:1000:101", require=require)
    assert found.verdict["passed"] is passed
    assert all(c["passed"] == (c["value"] >= c["limit"] if c["requirement"] == "settled" else c["value"] <= c["limit"])
               for c in found.verdict["checks"])


@pytest.mark.parametrize("keywords, error, words", [
    ({"band": 0}, ValueError, "band needs a finite number above 0"),
    ({"band": math.inf}, ValueError, "band"),
    ({"require": {"overshoot": 1}}, ValueError, "no requirement 'overshoot'"),
    ({"require": {"cost.p50": 1}}, ValueError, "no requirement 'cost.p50'"),
    ({"require": {"settled": "all"}}, TypeError, "takes a number"),
    ({"require": {"settled": math.nan}}, ValueError, "got nan"),
    ({"require": ["settled"]}, TypeError, "a dict of limits"),
])
def test_bad_arguments_are_refused(keywords, error, words):
    with pytest.raises(error, match=words.replace(".", r"\.")):
        fuzzytune.assess(fuzzytune.Controller.read(ROBUST), "kicks", **keywords)
