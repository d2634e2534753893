"""Times tickdump against `cat in > out` on generated VGM files and prints a table.

Usage: measure.py BUILD_DIR [100k] [10m] [256m]
"""
import os
import re
import statistics
import subprocess
import sys
import time

SIZES = {"100k": 100_000, "10m": 10_000_000, "256m": 256_000_000}
RUNS = {"100k": 40, "10m": 15, "256m": 3}


def run_once(argv, stdout_path=None):
    """Wall seconds and peak resident kilobytes of one run of argv."""
    out = open(stdout_path or os.devnull, "wb")
    start = time.perf_counter()
    pid = os.posix_spawn(argv[0], argv, os.environ, file_actions=[(os.POSIX_SPAWN_DUP2, out.fileno(), 1)])
    _, status, usage = os.wait4(pid, 0)
    elapsed = time.perf_counter() - start
    out.close()
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"{argv} failed")
    return elapsed, usage.ru_maxrss


def median_run(argv, runs, stdout_path=None):
    run_once(argv, stdout_path)  # warm the page cache
    samples = [run_once(argv, stdout_path) for _ in range(runs)]
    return statistics.median(s[0] for s in samples), max(s[1] for s in samples)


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
            subprocess.run([make_vgm, path, str(SIZES[name]), "50", "dual"], check=True)
        size = os.path.getsize(path)
        copy_time, _ = median_run(["/bin/cat", path], RUNS[name], os.path.join(work, "copy.bin"))
        convert_time, rss_kb = median_run([tickdump, path], RUNS[name])
        per_byte[name] = convert_time / size
        limit_mb = 3 * size / 1e6 + 16
        rows.append((name, size / 1e6, convert_time * 1e3, copy_time * 1e3, convert_time / copy_time,
                     size / 1e6 / convert_time, rss_kb / 1024, limit_mb))
    print(f"{'input':>6} {'MB':>8} {'convert ms':>11} {'copy ms':>9} {'ratio':>6} {'MB/s':>7} "
          f"{'peak MB':>8} {'limit MB':>9}")
    for name, mb, convert_ms, copy_ms, ratio, rate, rss_mb, limit_mb in rows:
        print(f"{name:>6} {mb:8.1f} {convert_ms:11.1f} {copy_ms:9.1f} {ratio:6.2f} {rate:7.0f} "
              f"{rss_mb:8.1f} {limit_mb:9.1f}")
    if "10m" in per_byte and "256m" in per_byte:
        print(f"time per byte, 256 MB against 10 MB: {per_byte['256m'] / per_byte['10m']:.2f}")
    if "10m" in names:
        path = os.path.join(work, "song-10m.vgm")
        print(f"instructions per input byte (callgrind, 10 MB): {instructions_per_byte(tickdump, path):.1f}")


if __name__ == "__main__":
    main()
