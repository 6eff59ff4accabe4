"""What the module's tests share: the built program to compare with, and bit-exact comparison."""
import os
import pathlib
import struct
import subprocess
import threading
import time

import numpy as np
import pytest

BINARY = os.environ.get("FUZZYTUNE_BINARY", "")
SOURCE = pathlib.Path(os.environ.get("FUZZYTUNE_SOURCE_DIR", pathlib.Path(__file__).resolve().parents[2]))
ROBUST = SOURCE / "examples" / "robust-controller.json"


def run_program(*args, cwd=None, check=True):
    """The built program with these arguments and no input; its completed process."""
    if not BINARY:
        pytest.fail("FUZZYTUNE_BINARY does not name the built program (ctest sets it)")
    done = subprocess.run([BINARY, *map(str, args)], cwd=cwd, stdin=subprocess.DEVNULL,
                          capture_output=True, text=True, env={**os.environ, "CI": "1"})
    if check and done.returncode != 0:
        pytest.fail(f"fuzzytune {' '.join(map(str, args))}: exit {done.returncode}: {done.stderr}")
    return done


def tuned(folder, structure, *words):
    """The --best file of a short library-method run of `structure` (with these more options)."""
    best = folder / "best.json"
    run_program("--seed", 3, "--controller", structure, "--method", "pso_gen", "--population", 20, "--generations", 3,
                "--folder", folder, "--trace", folder / "x1.txt", "--best", best, "--quiet", *words)
    return best


def bits(value):
    """A float's 64 bits, so that equal means the same double (nan included)."""
    return struct.pack("<d", float(value))


def same_bits(a, b):
    """Whether two arrays (or numbers) hold the same doubles, bit for bit, in the same shape."""
    a = np.asarray(a, dtype=np.float64)
    b = np.asarray(b, dtype=np.float64)
    return a.shape == b.shape and a.tobytes() == b.tobytes()


def write_rows(path, row):
    """A controller file of 21 numbers in slot order, each written so that it reads back the same."""
    path.write_text(" ".join(repr(float(v)) for v in row) + "\n")
    return path


def speed_kept_beside(call):
    """The share of its own speed a counting loop on this thread keeps while call() runs on
    another one, and the seconds call() took: near 1 when call() lets the interpreter's lock
    go, near 0 when it holds it."""
    count = [0]
    done = threading.Event()

    def count_until_done(limit):
        while count[0] < limit:
            count[0] += 1
            if done.is_set():
                break

    started = time.perf_counter()
    count_until_done(200000)
    rate = 200000 / (time.perf_counter() - started)
    span = {}

    def run():
        before, started = count[0], time.perf_counter()
        call()
        span["counted"], span["seconds"] = count[0] - before, time.perf_counter() - started
        done.set()

    worker = threading.Thread(target=run)
    worker.start()
    count_until_done(float("inf"))
    worker.join()
    return span["counted"] / (rate * span["seconds"]), span["seconds"]
