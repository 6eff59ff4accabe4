"""The module installed under a prefix imports from there, with PYTHONPATH as the manual says."""
import os
import pathlib
import subprocess
import sys

import pytest


def test_installed_module_imports_from_the_prefix(tmp_path):
    build = os.environ.get("FUZZYTUNE_BUILD_DIR")
    folder = os.environ.get("FUZZYTUNE_PYTHON_INSTALL_DIR")
    if not build or not folder:
        pytest.fail("FUZZYTUNE_BUILD_DIR and FUZZYTUNE_PYTHON_INSTALL_DIR are not set (ctest sets them)")
    subprocess.run(["cmake", "--install", build, "--prefix", tmp_path], check=True, capture_output=True)
    packages = tmp_path / folder
    environment = {k: v for k, v in os.environ.items() if k != "PYTHONPATH"}
    environment["PYTHONPATH"] = str(packages)
    shown = subprocess.run(
        [sys.executable, "-c", "import fuzzytune; print(fuzzytune.__file__); "
                               "print(fuzzytune.cost(fuzzytune.draw(1)[0]))"],
        env=environment, cwd=tmp_path, capture_output=True, text=True, check=True).stdout.split()
    assert pathlib.Path(shown[0]).parent == packages
    import fuzzytune
    assert float(shown[1]) == fuzzytune.cost(fuzzytune.draw(1)[0])
