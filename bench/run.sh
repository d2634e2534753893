#!/usr/bin/env bash
# Benchmark: conversion time against a plain copy of the same input, peak
# memory, and instructions per input byte.
#
#   bench/run.sh            # 100 kB, 10 MB, 64 MB, 256 MB and a wide 4 MB input
#   bench/run.sh 100k 10m   # a subset
#   bench/run.sh to-vgm     # --to-vgm's memory on PSG files whose VGM is a thousand times larger
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset release >/dev/null
cmake --build --preset release --target tickdump make_vgm >/dev/null
if [[ ${1:-} == to-vgm ]]; then exec python3 bench/measure_to_vgm.py build/release; fi
exec python3 bench/measure.py build/release "$@"
