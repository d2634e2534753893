#!/usr/bin/env bash
# Unpacks the Windows ZIP and converts the demo with its tickdump.exe under
# Wine; the PSG file must equal the Linux build's.
#
#   check_windows_zip.sh WINDOWS_BUILD_DIR LINUX_BUILD_DIR
set -euo pipefail
windows_build=$(cd "$1" && pwd)
linux=$(cd "$2" && pwd)/tickdump
examples="$(cd "$(dirname "$0")/../examples" && pwd)"
export WINEDEBUG=-all
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
unzip -q "$windows_build"/tickdump-*-Windows-x86_64.zip -d "$work"
package=$(echo "$work"/tickdump-*)
test -f "$package/README.md"
test -f "$package/LICENSE"
mkdir "$work/a" "$work/b"
cp "$examples/demo.vgm" "$work/a/"
cp "$examples/demo.vgm" "$work/b/"
(cd "$work/a" && wine "$package/tickdump.exe" demo.vgm | tr -d '\r' >report)
(cd "$work/b" && "$linux" demo.vgm >/dev/null)
diff -u "$examples/demo.report" "$work/a/report"
cmp "$work/a/demo.psg" "$work/b/demo.psg"
echo "the ZIP's tickdump.exe converts the demo"
