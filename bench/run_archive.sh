#!/usr/bin/env bash
# Benchmark of runs over many files and of compressed input: one run over an
# archive of 1,000 files against a copy and against one run per file, and a
# 64 MB .vgz against gzip -dc (see bench/README.md).
#
#   bench/run_archive.sh            # both
#   bench/run_archive.sh vgz        # one of archive, vgz
#   bench/run_archive.sh archive --against OLD_BUILD/tickdump   # and an older build's runs
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset release >/dev/null
cmake --build --preset release --target tickdump make_vgm make_archive stage_times >/dev/null
exec python3 bench/measure_archive.py build/release "$@"
