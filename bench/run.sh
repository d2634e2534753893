#!/usr/bin/env bash
# Benchmark: conversion time against a plain copy of the same input, peak
# memory, and instructions per input byte.
#
#   bench/run.sh            # 100 kB, 10 MB, 64 MB, 256 MB and a wide 4 MB input
#   bench/run.sh 100k 10m   # a subset
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset release >/dev/null
cmake --build --preset release --target tickdump make_vgm >/dev/null
exec python3 bench/measure.py build/release "$@"
