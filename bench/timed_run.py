"""One timed run of a command, and commands timed in turn: what every bench script measures with.

A run is started with posix_spawn and reaped with wait4, so that its figures
are its own: wall seconds from start to end, processor seconds (user and
system), which other processes disturb less, and peak resident kilobytes.
"""
import collections
import os
import statistics
import sys
import time

Run = collections.namedtuple("Run", "wall processor peak_kb")


def run_once(argv, stdout_path=None):
    """One run of argv, its standard output written to stdout_path or dropped; exits when it fails."""
    with open(stdout_path or os.devnull, "wb") as out:
        start = time.perf_counter()
        pid = os.posix_spawn(argv[0], argv, os.environ, file_actions=[(os.POSIX_SPAWN_DUP2, out.fileno(), 1)])
        _, status, usage = os.wait4(pid, 0)
        elapsed = time.perf_counter() - start
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"{argv} failed")
    return Run(elapsed, usage.ru_utime + usage.ru_stime, usage.ru_maxrss)


def medians_in_turn(commands, runs):
    """The median wall and processor seconds of each of commands (a dict of argv), run in turn runs times.

    Alternating, a busy machine slows every command alike. Each runs once
    untimed first, to warm the page cache.
    """
    for argv in commands.values():
        run_once(argv)
    samples = {name: [] for name in commands}
    for _ in range(runs):
        for name, argv in commands.items():
            samples[name].append(run_once(argv))
    return {name: (statistics.median(run.wall for run in samples[name]),
                   statistics.median(run.processor for run in samples[name])) for name in commands}
