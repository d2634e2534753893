"""Times tickdump against `cat in > out` on generated VGM files and prints a table.

Usage: measure.py BUILD_DIR [100k] [10m] [64m] [256m] [wide]

"wide" is a 4 MB two-chip file whose output is over 100 times its size. The
last columns are the time of --keep-time against the default slicing, and the
time and size of --compact against the plain stream.
"""
import os
import re
import statistics
import subprocess
import sys

from timed_run import run_once

SIZES = {"100k": 100_000, "10m": 10_000_000, "64m": 64_000_000, "256m": 256_000_000, "wide": 4_000_000}
RUNS = {"100k": 40, "10m": 15, "64m": 7, "256m": 5, "wide": 5}
# Peak resident memory may exceed the input by this much, at every size.
MEMORY_ALLOWANCE_MB = 24


def median_run(argv, runs, stdout_path=None):
    """Median wall seconds and largest peak resident kilobytes of runs runs of argv."""
    run_once(argv, stdout_path)  # warm the page cache
    samples = [run_once(argv, stdout_path) for _ in range(runs)]
    return statistics.median(s.wall for s in samples), max(s.peak_kb for s in samples)


def instructions_per_byte(tickdump, path):
    result = subprocess.run(
        ["valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null", tickdump, path],
        capture_output=True, text=True, check=True)
    refs = int(re.search(r"refs:\s+([\d,]+)", result.stderr).group(1).replace(",", ""))
    return refs / os.path.getsize(path)


def main():
    build = sys.argv[1]
    names = sys.argv[2:] or list(SIZES)
    tickdump = os.path.abspath(os.path.join(build, "tickdump"))
    make_vgm = os.path.abspath(os.path.join(build, "bench", "make_vgm"))
    work = os.path.join(build, "bench-data")
    os.makedirs(work, exist_ok=True)
    rows = []
    per_byte = {}
    for name in names:
        path = os.path.join(work, f"song-{name}.vgm")
        if not os.path.exists(path):
            shape = ["wide"] if name == "wide" else ["50", "dual"]
            subprocess.run([make_vgm, path, str(SIZES[name])] + shape, check=True)
        size = os.path.getsize(path)
        copy_time, _ = median_run(["/bin/cat", path], RUNS[name], os.path.join(work, "copy.bin"))
        outputs = [os.path.join(work, f"song-{name}.{chip}.psg") for chip in (1, 2)]
        convert_time, rss_kb = median_run([tickdump, path], RUNS[name])
        plain_output = sum(os.path.getsize(psg) for psg in outputs)
        keep_time, _ = median_run([tickdump, "--keep-time", path], RUNS[name])
        output = sum(os.path.getsize(psg) for psg in outputs)
        compact_time, _ = median_run([tickdump, "--compact", path], RUNS[name])
        compact_output = sum(os.path.getsize(psg) for psg in outputs)
        per_byte[name] = convert_time / size
        limit_mb = size / 1e6 + MEMORY_ALLOWANCE_MB
        rows.append((name, size / 1e6, output / 1e6, convert_time * 1e3, copy_time * 1e3, convert_time / copy_time,
                     size / 1e6 / convert_time, convert_time * 1e9 / output, rss_kb / 1024, limit_mb,
                     keep_time / convert_time, compact_time / convert_time, compact_output / plain_output))
    print(f"{'input':>6} {'MB':>7} {'out MB':>7} {'convert ms':>11} {'copy ms':>8} {'ratio':>6} {'MB/s':>6} "
          f"{'ns/out B':>9} {'peak MB':>8} {'limit MB':>9} {'keep-time x':>12} {'compact x':>10} {'compact %':>10}")
    for name, mb, out_mb, convert_ms, copy_ms, ratio, rate, ns_out, rss_mb, limit_mb, keep, compact, share in rows:
        print(f"{name:>6} {mb:7.1f} {out_mb:7.1f} {convert_ms:11.1f} {copy_ms:8.1f} {ratio:6.2f} {rate:6.0f} "
              f"{ns_out:9.2f} {rss_mb:8.1f} {limit_mb:9.1f} {keep:12.2f} {compact:10.2f} {100 * share:10.1f}")
    if "10m" in per_byte and "256m" in per_byte:
        print(f"time per byte, 256 MB against 10 MB: {per_byte['256m'] / per_byte['10m']:.2f}")
    if "10m" in names:
        path = os.path.join(work, "song-10m.vgm")
        print(f"instructions per input byte (callgrind, 10 MB): {instructions_per_byte(tickdump, path):.1f}")


if __name__ == "__main__":
    main()
