#!/usr/bin/env python3
"""Runs the hand-written mutants of tests/mutants.txt: each must fail the tests.

  tests/run_mutants.py [MUTANTS] [--build CMD] [--test CMD] [--only N,...]

A mutant is one line FILE|OLD|NEW: OLD (where \\n stands for a line break)
must occur exactly once in FILE. Each mutant is applied alone, the release
build and its tests are run, and the file is put back, also when the run is
interrupted. A mutant that builds and passes the tests is a behaviour no test
pins down. Prints one line per mutant, then the counts; exits 1 when a mutant
survived or could not be applied.
"""
import argparse
import shlex
import subprocess
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent


def parse(path):
    for number, line in enumerate(path.read_text().splitlines(), 1):
        if not line.strip() or line.lstrip().startswith("#"):
            continue
        file, old, new = (part.replace("\\n", "\n") for part in line.split("|", 2))
        yield number, ROOT / file, old, new


def passes(command):
    return subprocess.run(shlex.split(command), cwd=ROOT, capture_output=True).returncode == 0


def try_mutant(file, old, new, build, test):
    original = file.read_text()
    if original.count(old) != 1:
        return f"not applied: the old text occurs {original.count(old)} times"
    try:
        file.write_text(original.replace(old, new))
        if not passes(build):
            return "does not build"
        return "caught" if not passes(test) else "SURVIVED"
    finally:
        file.write_text(original)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("mutants", nargs="?", default=str(ROOT / "tests/mutants.txt"))
    parser.add_argument("--build", default="cmake --build --preset release")
    parser.add_argument("--test", default="ctest --preset release -j2 --stop-on-failure")
    parser.add_argument("--only", default="", help="line numbers to run, comma-separated")
    args = parser.parse_args()
    only = {int(n) for n in args.only.split(",") if n}
    outcomes = {}
    for number, file, old, new in parse(Path(args.mutants)):
        if only and number not in only:
            continue
        outcome = try_mutant(file, old, new, args.build, args.test)
        outcomes[outcome] = outcomes.get(outcome, 0) + 1
        print(f"line {number}: {outcome}  ({file.relative_to(ROOT)}: {old.strip()[:60]!r})", flush=True)
    subprocess.run(shlex.split(args.build), cwd=ROOT, capture_output=True)
    print(", ".join(f"{count} {outcome}" for outcome, count in sorted(outcomes.items())))
    return 0 if set(outcomes) <= {"caught", "does not build"} else 1


sys.exit(main())
