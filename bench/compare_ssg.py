"""Times tickdump --ssg on a YM2203 log against the AY path on the same music.

Usage: compare_ssg.py BUILD_DIR [64m|10m|256m] [RUNS]

make_vgm writes the same music twice, to two AY-3-8910 and to the SSG of two
YM2203 (make_vgm ... ssg), logs of the same size; the two conversions run
alternately, so that a busy machine slows both alike, and the ratios are of
the medians of their wall times and of their processor times.
"""
import os
import statistics
import subprocess
import sys

from compare_modes import run_once
from measure import SIZES


def main():
    build = sys.argv[1]
    name = sys.argv[2] if len(sys.argv) > 2 else "64m"
    runs = int(sys.argv[3]) if len(sys.argv) > 3 else 11
    tickdump = os.path.abspath(os.path.join(build, "tickdump"))
    work = os.path.join(build, "bench-data")
    os.makedirs(work, exist_ok=True)
    logs = {}
    for chip, extra in (("ay", []), ("ssg", ["ssg"])):
        logs[chip] = os.path.join(work, f"{chip}-{name}.vgm")
        if not os.path.exists(logs[chip]):
            make_vgm = os.path.join(build, "bench", "make_vgm")
            subprocess.run([make_vgm, logs[chip], str(SIZES[name]), "50", "dual"] + extra, check=True)
    commands = {"ay": [tickdump, logs["ay"]], "ssg": [tickdump, "--ssg", logs["ssg"]]}
    wall = {chip: [] for chip in commands}
    cpu = {chip: [] for chip in commands}
    for argv in commands.values():
        run_once(argv)  # warm the page cache
    for _ in range(runs):
        for chip, argv in commands.items():
            elapsed, used = run_once(argv)
            wall[chip].append(elapsed)
            cpu[chip].append(used)
    median = statistics.median
    for chip in commands:
        print(f"{chip:>4}: wall {median(wall[chip]) * 1e3:8.1f} ms, processor {median(cpu[chip]) * 1e3:8.1f} ms "
              f"(medians of {runs})")
    print(f"ssg / ay: wall {median(wall['ssg']) / median(wall['ay']):.3f}, "
          f"processor {median(cpu['ssg']) / median(cpu['ay']):.3f}")


if __name__ == "__main__":
    main()
