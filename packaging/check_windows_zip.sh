#!/usr/bin/env bash
# Unpacks the Windows ZIP, checks that it holds the READMEs and the licence,
# that its README.txt and the program's version resource name the project's
# version, and converts the demo with its tickdump.exe under Wine; the PSG
# file must equal the Linux build's.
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
version=$(sed -n 's/^project(tickdump VERSION \([0-9.]*\).*/\1/p' "$here/../CMakeLists.txt")
grep -q "^tickdump $version for 64-bit Windows" "$package/README.txt"
# The version resource's strings are UTF-16, as Explorer's Properties dialog reads them.
resource=$(strings -e l "$package/tickdump.exe")
for expected in "ProductName" "tickdump" "ProductVersion" "$version" "FileDescription" \
  "Converts VGM logs of AY-3-8910 music into PSG files" "LegalCopyright" \
  "Copyright (c) 2026 the tickdump authors, MIT License"; do
  grep -qxF "$expected" <<<"$resource" || { echo "version resource lacks: $expected"; exit 1; }
done
echo "version resource and README.txt: tickdump $version"
"$here/check_converts_demo.sh" "$package/tickdump.exe" "$linux"
