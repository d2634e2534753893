#!/usr/bin/env bash
# Builds the fuzzer (clang, AddressSanitizer, UndefinedBehaviorSanitizer,
# libFuzzer) and runs it on the generated seed corpus.
#
#   fuzz/run.sh [SECONDS] [extra libFuzzer flags...]
#
# The corpus grows in build/fuzz/corpus; crashing inputs land in build/fuzz/findings.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz --target fuzz_convert make_corpus
out=build/fuzz
mkdir -p "$out/seeds" "$out/corpus" "$out/findings"
"$out/fuzz/make_corpus" "$out/seeds"
"$out/fuzz/fuzz_convert" -max_total_time="$seconds" -close_fd_mask=1 -timeout=10 -rss_limit_mb=4096 \
  -print_final_stats=1 -artifact_prefix="$out/findings/" "$@" "$out/corpus" "$out/seeds"
