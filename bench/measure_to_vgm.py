"""Peak memory and time of --to-vgm on PSG files whose VGM is far larger than they are.

Usage: measure_to_vgm.py BUILD_DIR

Each input is a PSG header and then skip codes FE FF (1,020 frames each),
converted at --rate=44100, where every frame is one sample: 800 kB asks for
a 1.2 GB VGM, 2.8 MB for 4.3 GB, near the 4 GiB a VGM's offsets reach. The
conversion streams, so memory follows the input, not the output: the bound
checked is the input plus 64 MB.
"""
import os
import sys

from timed_run import run_once

INPUTS = {"800k": 400_000, "2.8m": 1_403_500}  # skip codes in each
MEMORY_BOUND_MB = 64


def main():
    build = sys.argv[1]
    tickdump = os.path.abspath(os.path.join(build, "tickdump"))
    work = os.path.join(build, "bench-data")
    os.makedirs(work, exist_ok=True)
    print(f"{'input':>8} {'PSG bytes':>10} {'VGM bytes':>14} {'seconds':>8} {'peak MB':>8}")
    over = False
    for name, skips in INPUTS.items():
        psg = os.path.join(work, f"skips-{name}.psg")
        with open(psg, "wb") as out:
            out.write(b"PSG\x1a" + bytes(12) + b"\xfe\xff" * skips)
        vgm = psg[:-len(".psg")] + ".vgm"
        run = run_once([tickdump, "--to-vgm", "--force", "--rate=44100", psg])
        size = os.path.getsize(vgm)
        os.remove(vgm)
        peak_mb = run.peak_kb / 1024
        over |= peak_mb > os.path.getsize(psg) / 2**20 + MEMORY_BOUND_MB
        print(f"{name:>8} {os.path.getsize(psg):>10,} {size:>14,} {run.wall:>8.1f} {peak_mb:>8.1f}")
    if over:
        sys.exit(f"peak memory passed the input plus {MEMORY_BOUND_MB} MB")


if __name__ == "__main__":
    main()
