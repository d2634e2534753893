"""Times --keep-time against the default slicing on the same input, run by run.

Usage: compare_modes.py BUILD_DIR [64m|10m|256m|wide] [RUNS] [OTHER_TICKDUMP]

The two modes run alternately, so that a busy machine slows both alike; the
ratios are of the medians of their wall times and of their processor times
(user and system), which other processes disturb less. With OTHER_TICKDUMP (a build
from before), its default run is timed alongside, so that the default path
can be checked unchanged. Each mode's timing figures are printed once.
"""
import os
import statistics
import subprocess
import sys
import time

from measure import SIZES


def run_once(argv):
    """Wall seconds and processor seconds of one run of argv, its output dropped."""
    with open(os.devnull, "wb") as out:
        start = time.perf_counter()
        pid = os.posix_spawn(argv[0], argv, os.environ, file_actions=[(os.POSIX_SPAWN_DUP2, out.fileno(), 1)])
        _, status, usage = os.wait4(pid, 0)
        elapsed = time.perf_counter() - start
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"{argv} failed")
    return elapsed, usage.ru_utime + usage.ru_stime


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
    wall = {mode: [] for mode in commands}
    cpu = {mode: [] for mode in commands}
    for argv in commands.values():
        run_once(argv)  # warm the page cache
    for _ in range(runs):
        for mode, argv in commands.items():
            elapsed, used = run_once(argv)
            wall[mode].append(elapsed)
            cpu[mode].append(used)
    median = statistics.median
    for mode in commands:
        print(f"{mode:>10}: wall {median(wall[mode]) * 1e3:8.1f} ms, processor {median(cpu[mode]) * 1e3:8.1f} ms "
              f"(medians of {runs})")
    for numerator, denominator in [("keep-time", "default")] + ([("default", "before")] if other else []):
        print(f"{numerator} / {denominator}: wall {median(wall[numerator]) / median(wall[denominator]):.3f}, "
              f"processor {median(cpu[numerator]) / median(cpu[denominator]):.3f}")
    for flags in ([], ["--keep-time"]):
        report = subprocess.run([tickdump, "--timing"] + flags + [path], capture_output=True, text=True, check=True)
        print(" ".join(flags) or "default", "".join(l for l in report.stdout.splitlines(True) if "timing" in l), end="")


if __name__ == "__main__":
    main()
