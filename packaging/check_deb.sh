#!/usr/bin/env bash
# Builds the Debian package, unpacks it with dpkg -x and converts the demo
# with the unpacked binary.
#
#   check_deb.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
here="$(cd "$(dirname "$0")" && pwd)"
(cd "$build" && cpack -G DEB >/dev/null)
package=$(ls "$build"/tickdump_*.deb)
dpkg-deb --field "$package" Package Version Section Maintainer Depends
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg -x "$package" "$root"
test -f "$root/usr/share/man/man1/tickdump.1"
test -f "$root/usr/share/doc/tickdump/LICENSE"
"$here/check_converts_demo.sh" "$root/usr/bin/tickdump" "$build/tickdump"
