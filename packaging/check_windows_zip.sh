#!/usr/bin/env bash
# Unpacks the Windows ZIP, checks that it holds the README and the licence, and
# converts the demo with its tickdump.exe under Wine; the PSG file must equal
# the Linux build's.
#
#   check_windows_zip.sh WINDOWS_BUILD_DIR LINUX_BUILD_DIR
set -euo pipefail
windows_build=$(cd "$1" && pwd)
linux=$(cd "$2" && pwd)/tickdump
here="$(cd "$(dirname "$0")" && pwd)"
export WINEDEBUG=-all
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
unzip -q "$windows_build"/tickdump-*-Windows-x86_64.zip -d "$work"
package=$(echo "$work"/tickdump-*)
test -f "$package/README.md"
test -f "$package/LICENSE"
"$here/check_converts_demo.sh" "$package/tickdump.exe" "$linux"
