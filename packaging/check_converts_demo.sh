#!/usr/bin/env bash
# Runs a tickdump binary on a copy of the demo and checks its report and its
# PSG file against those of the reference binary. A Windows .exe runs under
# Wine, its CR LF line ends read as LF.
#
#   check_converts_demo.sh TICKDUMP REFERENCE_TICKDUMP
set -euo pipefail
tickdump=$1
reference=$2
examples="$(cd "$(dirname "$0")/../examples" && pwd)"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/a" "$work/b"
cp "$examples/demo.vgm" "$work/a/"
cp "$examples/demo.vgm" "$work/b/"
launcher=()
[[ $tickdump == *.exe ]] && launcher=(wine)
(cd "$work/a" && "${launcher[@]}" "$tickdump" demo.vgm >raw-report) || { echo "tickdump failed"; exit 1; }
tr -d '\r' <"$work/a/raw-report" >"$work/a/report"
(cd "$work/b" && "$reference" demo.vgm >report)
diff -u "$examples/demo.report" "$work/a/report"
cmp "$work/a/demo.psg" "$work/b/demo.psg"
echo "converts the demo: $tickdump"
