"""The manual's section "From Python": its examples run and print what it shows."""
import doctest
import os
import subprocess
import sys

from conftest import SOURCE, run_program


def section(title):
    text = (SOURCE / "docs" / "manual.md").read_text()
    start = text.index(f"\n## {title}\n")
    end = text.find("\n## ", start + 1)
    return text[start:] if end < 0 else text[start:end]


def test_examples_print_what_the_manual_shows(monkeypatch):
    monkeypatch.chdir(SOURCE)  # the examples run from the repository's top folder
    test = doctest.DocTestParser().get_doctest(section("From Python"), {}, "From Python", "docs/manual.md", 0)
    runner = doctest.DocTestRunner()
    runner.run(test)
    assert len(test.examples) > 20
    assert runner.failures == 0, "see the doctest report above"


def test_the_shown_import_works():
    command = "PYTHONPATH=build/python /usr/bin/python3 -c 'import fuzzytune; print(fuzzytune.__version__)'"
    assert command in section("From Python")
    folder = os.path.join(os.environ["FUZZYTUNE_BUILD_DIR"], "python")
    shown = subprocess.run([sys.executable, "-c", "import fuzzytune; print(fuzzytune.__version__)"],
                           env={**os.environ, "PYTHONPATH": folder}, cwd="/", capture_output=True, text=True)
    assert shown.stdout.split() == run_program("--version").stdout.split()[1:2]
