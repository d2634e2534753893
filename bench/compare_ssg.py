"""Times tickdump --ssg on a YM2203 log against the AY path on the same music.

Usage: compare_ssg.py BUILD_DIR [64m|10m|256m] [RUNS]

make_vgm writes the same music twice, to two AY-3-8910 and to the SSG of two
YM2203 (make_vgm ... ssg), logs of the same size; the two conversions run
alternately, so that a busy machine slows both alike, and the ratios are of
the medians of their wall times and of their processor times.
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
    medians = medians_in_turn(commands, runs)
    for chip, (wall, cpu) in medians.items():
        print(f"{chip:>4}: wall {wall * 1e3:8.1f} ms, processor {cpu * 1e3:8.1f} ms (medians of {runs})")
    print(f"ssg / ay: wall {medians['ssg'][0] / medians['ay'][0]:.3f}, "
          f"processor {medians['ssg'][1] / medians['ay'][1]:.3f}")


if __name__ == "__main__":
    main()
