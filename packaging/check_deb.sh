#!/usr/bin/env bash
# Builds the Debian package, checks it with lintian (no error, no warning;
# the overrides say why for what is left), unpacks it with dpkg -x, checks the
# installed binary's hardening and converts the demo with it.
#
#   check_deb.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
here="$(cd "$(dirname "$0")" && pwd)"
(cd "$build" && cpack -G DEB >/dev/null)
package=$(ls "$build"/tickdump_*.deb)
dpkg-deb --field "$package" Package Version Section Maintainer Depends
lintian --pedantic -I -E --fail-on error,warning --allow-root "$package"
echo "lintian: no error, no warning"
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg -x "$package" "$root"
test -f "$root/usr/share/man/man1/tickdump.1.gz"
test -f "$root/usr/share/doc/tickdump/copyright"
test -f "$root/usr/share/doc/tickdump/changelog.gz"
# Control-flow protection is built in, but the note that says so needs every
# object linked to carry it, and Debian 12's C start files (crti.o, Scrt1.o)
# do not: no program linked there has it, /usr/bin/ls neither.
hardening-check --nocfprotection "$root/usr/bin/tickdump"
"$here/check_converts_demo.sh" "$root/usr/bin/tickdump" "$build/tickdump"
