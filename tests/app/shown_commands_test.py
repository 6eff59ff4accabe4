#!/usr/bin/env python3
"""shown_commands_test.py SOURCE_DIR BUILD_DIR: every command README.md, docs/manual.md and
examples/README.md show is run, and what they show it prints is compared with what it prints.

Shown commands are fenced blocks tagged `sh`; what they print is shown in blocks tagged `text`
after them: each `text` block is compared with the output (stdout and stderr as a terminal
shows them) of the last `sh` block before it. Each of its lines, spaces at the end aside, is a
line of that output, in that order; a line `...` stands for lines left out, a line ending in
`...` for a line that begins with what comes before the dots, and a last line
`(exit status N)` says that the block ends with that status (else it must end with 0). Other
blocks (file contents, formats, examples of messages) have other tags or none and are not run.
The blocks of a document run in the order shown, in one scratch folder of their own, each as a
bash script that stops at the first failing command, with:
- `build/`, `scripts/` linked to the build and the repository's, `examples/` a copy of the
  repository's (a recipe writes into it), and HOME a folder in the scratch folder;
- `/tmp/` in a command made the scratch folder's `tmp/`, so that runs of the test do not meet;
- `make run ARGS="..."` run as `build/fuzzytune ...`, which is what the Makefile runs after
  building, and `make build` left out: the build is there.
A block holding a command of NOT_RUN is not run (nor its output compared), for the reason
given there; a pattern of NOT_RUN that no block matches is an error, so that the list stays
true. The whole test takes about 15 s on 15 cores, and the run of the manual's
worked example of several objectives (200 generations over robust:100) about 8 s more."""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

source, build = sys.argv[1], sys.argv[2]
DOCUMENTS = ["README.md", "docs/manual.md", "examples/README.md"]

# Commands not run here (a regular expression a command matches), with the reason.
NOT_RUN = {
    r"^make test$": "it is the test suite this test is part of",
    r"^make cross$": "it builds for four other processors and runs them under qemu-user for minutes; "
                     "CI runs it, and its tests are the cross_<arch> tests",
    r"^make run\s*(#.*)?$": "it starts the dialogue, which waits for answers on the terminal",
    r"^make python$": "the build this test runs in has built the module; the Python tests test it",
    r"^make install": "it installs under the user's prefix; the install test installs into a scratch prefix",
    r"--generations 1000 ": "the example recipes take about 3 minutes on 15 cores each; the files they made "
                            "are checked by the tests of examples/ (Requirements.*, the notebook)",
    r"--controller sugeno:force=own ": "the best controller's recipe takes about 6 minutes on 15 cores; the file it "
                                       "made is checked by Structure.TheShippedBestControllerBeatsThePdOnASetItNeverSaw",
    r"100000\\n": "a run of 100,000 generations, meant to be stopped; the resume tests stop and resume runs",
    r'"\$HOME"?/sweep/': "it gathers the summaries of the Slurm job array above; the slurm test runs that array",
    r"^cc .*fuzzytune_controller\.c": "it compiles the reader's export; the export tests build exported C with "
                                      "gcc and clang at strict warnings",
    r"^mpirun .* ARGS\.\.\.$": "a pattern (ARGS stands for a run's options); the mpi test runs the program "
                               "under mpirun",
    r"jupyter nbconvert": "the notebook's own test runs it",
}

failures = []
matched = set()


def blocks(path):
    """The fenced blocks of a document: (tag, first line number, lines)."""
    found = []
    lines = open(os.path.join(source, path)).read().split("\n")
    at = 0
    while at < len(lines):
        match = re.match(r"^```(\w*)\s*$", lines[at])
        if match:
            end = at + 1
            while end < len(lines) and lines[end] != "```":
                end += 1
            if end == len(lines):
                failures.append("%s:%d: a fenced block without its end" % (path, at + 1))
            found.append((match.group(1), at + 1, lines[at + 1:end]))
            at = end
        at += 1
    return found


def commands_of(lines):
    """The block's commands, continuation lines joined."""
    joined, command = [], ""
    for line in lines:
        command += line[:-1] if line.endswith("\\") else line
        if not line.endswith("\\"):
            joined.append(command)
            command = ""
    return joined


def script_of(commands, scratch):
    out = []
    for command in commands:
        if command.strip() == "make build":
            continue
        run = re.match(r'^make run ARGS="(.*)"$', command.strip())
        if run:
            command = "build/fuzzytune " + run.group(1)
        out.append(command.replace("/tmp/", scratch + "/tmp/"))
    return "set -euo pipefail\n" + "\n".join(out) + "\n"


def not_shown(shown, printed):
    """The first shown line that is not among the printed ones in order, or None."""
    lines = [line.rstrip() for line in printed.split("\n")]
    at = 0
    for line in shown:
        line = line.rstrip()
        if line in ("", "..."):
            continue
        def same(printed_line):
            return printed_line.startswith(line[:-3]) if line.endswith("...") else printed_line == line

        while at < len(lines) and not same(lines[at]):
            at += 1
        if at == len(lines):
            return line
        at += 1
    return None


started = time.time()
for document in DOCUMENTS:
    scratch = tempfile.mkdtemp(prefix="fuzzytune-shown-")
    for folder in ("tmp", "home"):
        os.makedirs(os.path.join(scratch, folder))
    os.symlink(os.path.abspath(build), os.path.join(scratch, "build"))
    os.symlink(os.path.join(os.path.abspath(source), "scripts"), os.path.join(scratch, "scripts"))
    shutil.copytree(os.path.join(source, "examples"), os.path.join(scratch, "examples"))
    environment = dict(os.environ, HOME=os.path.join(scratch, "home"))
    last = None  # the last sh block: [where, exit status, output, status checked], or None when not run
    ran = 0

    def unchecked_status():
        if last is not None and not last[3] and last[1] != 0:
            failures.append("%s: exit status %d\n%s" % (last[0], last[1], last[2][-3000:]))

    for tag, line, lines in blocks(document):
        where = "%s:%d" % (document, line)
        if tag == "sh":
            unchecked_status()
            commands = commands_of(lines)
            reasons = [(pattern, why) for pattern, why in NOT_RUN.items()
                       if any(re.search(pattern, command.strip()) for command in commands)]
            if reasons:
                matched.update(pattern for pattern, _ in reasons)
                print("%s: not run: %s" % (where, "; ".join(why for _, why in reasons)))
                last = None
                continue
            begun = time.time()
            result = subprocess.run(["bash", "-c", script_of(commands, scratch)], cwd=scratch, env=environment,
                                    stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, timeout=600)
            print("%s: ran in %.1f s" % (where, time.time() - begun))
            ran += 1
            last = [where, result.returncode, result.stdout, False]
        elif tag == "text" and last is not None:
            sh_where, status, printed, checked = last
            shown = list(lines)
            expected = 0
            while shown and shown[-1].strip() == "":
                shown.pop()
            exit_line = re.match(r"^\(exit status (\d+)\)$", shown[-1]) if shown else None
            if exit_line:
                expected = int(exit_line.group(1))
                shown.pop()
            last[3] = True
            if (exit_line or not checked) and status != expected:
                failures.append("%s (shown at %s): exit status %d, shown %d\n%s" %
                                (sh_where, where, status, expected, printed[-3000:]))
            missing = not_shown(shown, printed)
            if missing is not None:
                failures.append("%s: shown but not printed by %s: %r\nprinted:\n%s" %
                                (where, sh_where, missing, printed[-3000:]))
    unchecked_status()
    if ran == 0:
        failures.append("%s: no shown command ran" % document)
    shutil.rmtree(scratch, ignore_errors=True)

for pattern in sorted(set(NOT_RUN) - matched):
    failures.append("NOT_RUN lists %r, which no shown command matches" % pattern)
print("all shown commands in %.1f s" % (time.time() - started))
for failure in failures:
    print("shown commands: " + failure, file=sys.stderr)
sys.exit(1 if failures else 0)
