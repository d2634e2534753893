"""Times tickdump over many files and on compressed input, and prints two tables.

Usage: measure_archive.py BUILD_DIR [archive] [vgz] [--against OLD_TICKDUMP]

archive: 1,000 files (make_archive: 61 MB of VGM, a third of it .vgz, in
nested folders) converted by one `tickdump DIR` run, one file at a time
(--jobs=1) and as many at once as the machine has cores, against `cp -r` of
the same files into a fresh folder, and against one tickdump process per
file through find and xargs, with .vgz files read by tickdump itself.
With --against, the two rows of one tickdump run are timed for an older
build too, each right after the same row of this build, and the ratios
are printed.

vgz: a 64 MB two-chip log compressed by gzip -6: `tickdump song.vgz` against
`gzip -dc song.vgz > song.vgm`, the same log uncompressed, and the inflating
alone (the load stage of stage_times), with peak memory against the
decompressed size plus 24 MB; and a .vgz whose header asks for 4 GiB, whose
stream inflates to 512 MB of zeros (about 0.5 MB compressed).
"""
import zlib
import os
import re
import shutil
import statistics
import subprocess
import sys

from measure import MEMORY_ALLOWANCE_MB
from timed_run import run_once

ARCHIVE_RUNS = 5
VGZ_RUNS = 7
VGZ_SIZE = 64_000_000


def timed_runs(argv, runs, prepare=lambda: None, stdout_path=None):
    """Median wall seconds and largest peak resident kilobytes; prepare runs untimed before each."""
    samples = []
    for _ in range(runs + 1):  # the first warms the page cache and is dropped
        prepare()
        samples.append(run_once(argv, stdout_path))
    samples = samples[1:]
    return statistics.median(s.wall for s in samples), max(s.peak_kb for s in samples)


def fresh_copy(source, target):
    shutil.rmtree(target, ignore_errors=True)
    shutil.copytree(source, target)


def psg_count(folder):
    return sum(name.endswith(".psg") for _, _, names in os.walk(folder) for name in names)


def batch_supported(tickdump, source, scratch):
    """True when this build converts a folder named on its command line."""
    fresh_copy(source, scratch)
    status = subprocess.run([tickdump, scratch], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode
    return status == 0 and psg_count(scratch) > 0


def measure_archive(build, work, against=None):
    tickdump = os.path.abspath(os.path.join(build, "tickdump"))
    source = os.path.join(work, "archive")
    scratch = os.path.join(work, "archive-run")
    if not os.path.isdir(source):
        subprocess.run([os.path.join(build, "bench", "make_archive"), source], check=True)
    inputs = sum(1 for _, _, names in os.walk(source) for name in names)
    size_mb = sum(os.path.getsize(os.path.join(d, n)) for d, _, names in os.walk(source) for n in names) / 1e6
    cores = os.cpu_count() or 1
    batch_runs = [("--jobs=1 DIR, one run", ["--jobs=1"]), (f"DIR, one run ({cores} jobs)", [])]
    recipes = [
        ("cp -r into a fresh folder", ["/bin/cp", "-r", source, scratch], lambda: shutil.rmtree(scratch, ignore_errors=True)),
        ("find | xargs -n 1 tickdump",
         ["/bin/sh", "-c", f"find '{scratch}' -name '*.vg[mz]' -print0 | xargs -0 -n 1 {tickdump}"],
         lambda: fresh_copy(source, scratch)),
        (f"find | xargs -P {cores} -n 1 tickdump",
         ["/bin/sh", "-c", f"find '{scratch}' -name '*.vg[mz]' -print0 | xargs -0 -P {cores} -n 1 {tickdump}"],
         lambda: fresh_copy(source, scratch)),
    ]
    if batch_supported(tickdump, source, scratch):
        builds = [("", tickdump)]
        if against:
            builds.append((", the build before", os.path.abspath(against)))
        recipes[0:0] = [(f"tickdump {run}{which}", [binary, *jobs, scratch], lambda: fresh_copy(source, scratch))
                        for run, jobs in batch_runs for which, binary in builds]
    else:
        print("tickdump DIR: this build does not convert a folder yet; those rows are left out")
    rows = []
    for name, argv, prepare in recipes:
        seconds, rss_kb = timed_runs(argv, ARCHIVE_RUNS, prepare)
        rows.append((name, seconds * 1e3, rss_kb / 1024, psg_count(scratch)))
    shutil.rmtree(scratch, ignore_errors=True)
    copy_ms = next(ms for name, ms, _, _ in rows if name.startswith("cp"))
    print(f"\narchive: {inputs} files, {size_mb:.1f} MB on disk")
    print(f"{'command':<48} {'ms':>8} {'x cp -r':>8} {'peak MB':>8} {'PSG files':>10}")
    for name, ms, rss_mb, outputs in rows:
        print(f"{name:<48} {ms:8.0f} {ms / copy_ms:8.2f} {rss_mb:8.1f} {outputs:>10}")
    one = next((ms for name, ms, _, _ in rows if "--jobs=1" in name), None)
    several = next((ms for name, ms, _, _ in rows if name.startswith("tickdump DIR")), None)
    if one and several:
        print(f"speed-up from 1 to {cores} jobs: {one / several:.2f}")
    by_name = {name: ms for name, ms, _, _ in rows}
    for run, _ in batch_runs:
        before = by_name.get(f"tickdump {run}, the build before")
        if before:
            print(f"tickdump {run}: {by_name[f'tickdump {run}'] / before:.2f} times the build before")


def inflate_ms(stage_times, path, runs):
    """Median of the load stage (reading and inflating) inside one process."""
    loads = []
    for _ in range(runs):
        result = subprocess.run([stage_times, path], capture_output=True, text=True, check=True)
        loads.append(float(re.search(r"load\s+([\d.]+) ms", result.stderr).group(1)))
    return statistics.median(loads)


def measure_vgz(build, work):
    tickdump = os.path.abspath(os.path.join(build, "tickdump"))
    vgm = os.path.join(work, "song-64m.vgm")
    vgz = os.path.join(work, "song-64m.vgz")
    unpacked = os.path.join(work, "unpacked-64m.vgm")
    if not os.path.exists(vgm):
        subprocess.run([os.path.join(build, "bench", "make_vgm"), vgm, str(VGZ_SIZE), "50", "dual"], check=True)
    if not os.path.exists(vgz):
        subprocess.run(["/bin/sh", "-c", f"gzip -6 -c '{vgm}' > '{vgz}'"], check=True)
    size_mb = os.path.getsize(vgm) / 1e6
    rows = [
        ("tickdump song.vgz", *timed_runs([tickdump, vgz], VGZ_RUNS)),
        ("gzip -dc song.vgz > song.vgm", *timed_runs(["/bin/sh", "-c", f"gzip -dc '{vgz}' > '{unpacked}'"], VGZ_RUNS)),
        ("tickdump song.vgm (uncompressed)", *timed_runs([tickdump, vgm], VGZ_RUNS)),
    ]
    os.remove(unpacked)
    stage_times = os.path.join(build, "bench", "stage_times")
    print(f"\n64 MB two-chip log: {size_mb:.1f} MB, {os.path.getsize(vgz) / 1e6:.1f} MB compressed; "
          f"peak memory limit {size_mb + MEMORY_ALLOWANCE_MB:.1f} MB")
    print(f"{'command':<36} {'ms':>8} {'peak MB':>8}")
    for name, seconds, rss_kb in rows:
        print(f"{name:<36} {seconds * 1e3:8.1f} {rss_kb / 1024:8.1f}")
    print(f"{'load stage: read and inflate':<36} {inflate_ms(stage_times, vgz, VGZ_RUNS):8.1f}")
    print(f"{'load stage: read uncompressed':<36} {inflate_ms(stage_times, vgm, VGZ_RUNS):8.1f}")


def write_header_bomb(path, inflated):
    """A gzip file whose VGM header asks for 4 GiB and whose stream inflates to inflated bytes."""
    header = bytearray(0x80)
    header[0:4] = b"Vgm "
    header[4:8] = (0xFFFFFFF0).to_bytes(4, "little")
    header[8:12] = (0x151).to_bytes(4, "little")
    compressor = zlib.compressobj(9, zlib.DEFLATED, 16 + zlib.MAX_WBITS)
    zeros = bytes(1 << 20)
    with open(path, "wb") as out:
        out.write(compressor.compress(bytes(header)))
        for _ in range((inflated - len(header)) >> 20):
            out.write(compressor.compress(zeros))
        out.write(compressor.flush())


def measure_header_bomb(build, work):
    tickdump = os.path.abspath(os.path.join(build, "tickdump"))
    inflated = 512 << 20
    bomb = os.path.join(work, "asks-4gib.vgz")
    if not os.path.exists(bomb):
        write_header_bomb(bomb, inflated)
    seconds, rss_kb = timed_runs([tickdump, bomb], 3)
    print(f"\n.vgz whose header asks for 4 GiB, {os.path.getsize(bomb) / 1e6:.1f} MB compressed, "
          f"inflating to {inflated / 1e6:.0f} MB: {seconds * 1e3:.0f} ms, peak {rss_kb / 1024:.1f} MB "
          f"(limit {inflated / 1e6 + MEMORY_ALLOWANCE_MB:.1f} MB)")


def main():
    build = sys.argv[1]
    args = sys.argv[2:]
    against = None
    if "--against" in args:
        at = args.index("--against")
        against = args[at + 1]
        del args[at:at + 2]
    names = args or ["archive", "vgz"]
    work = os.path.join(build, "bench-data")
    os.makedirs(work, exist_ok=True)
    if "archive" in names:
        measure_archive(build, work, against)
    if "vgz" in names:
        measure_vgz(build, work)
        measure_header_bomb(build, work)


if __name__ == "__main__":
    main()
