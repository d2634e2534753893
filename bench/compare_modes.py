"""Times --keep-time against the default slicing on the same input, run by run.

Usage: compare_modes.py BUILD_DIR [64m|10m|256m|wide] [RUNS] [OTHER_TICKDUMP]

The two modes run alternately, so that a busy machine slows both alike; the
ratios are of the medians of their wall times and of their processor times
(user and system), which other processes disturb less. With OTHER_TICKDUMP (a build
from before), its default run is timed alongside, so that the default path
can be checked unchanged. Each mode's timing figures are printed once.
"""
import os
import subprocess
import sys

from measure import SIZES
from timed_run import medians_in_turn


def main():
    build = sys.argv[1]
    name = sys.argv[2] if len(sys.argv) > 2 else "64m"
    runs = int(sys.argv[3]) if len(sys.argv) > 3 else 11
    other = sys.argv[4] if len(sys.argv) > 4 else None
    tickdump = os.path.abspath(os.path.join(build, "tickdump"))
    work = os.path.join(build, "bench-data")
    os.makedirs(work, exist_ok=True)
    path = os.path.join(work, f"song-{name}.vgm")
    if not os.path.exists(path):
        shape = ["wide"] if name == "wide" else ["50", "dual"]
        subprocess.run([os.path.join(build, "bench", "make_vgm"), path, str(SIZES[name])] + shape, check=True)
    commands = {"default": [tickdump, path], "keep-time": [tickdump, "--keep-time", path]}
    if other:
        commands["before"] = [os.path.abspath(other), path]
    medians = medians_in_turn(commands, runs)
    for mode, (wall, cpu) in medians.items():
        print(f"{mode:>10}: wall {wall * 1e3:8.1f} ms, processor {cpu * 1e3:8.1f} ms (medians of {runs})")
    for numerator, denominator in [("keep-time", "default")] + ([("default", "before")] if other else []):
        print(f"{numerator} / {denominator}: wall {medians[numerator][0] / medians[denominator][0]:.3f}, "
              f"processor {medians[numerator][1] / medians[denominator][1]:.3f}")
    for flags in ([], ["--keep-time"]):
        report = subprocess.run([tickdump, "--timing"] + flags + [path], capture_output=True, text=True, check=True)
        print(" ".join(flags) or "default", "".join(l for l in report.stdout.splitlines(True) if "timing" in l), end="")


if __name__ == "__main__":
    main()
