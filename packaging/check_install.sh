#!/usr/bin/env bash
# Installs the build into a temporary prefix, converts the demo with the
# installed binary and checks that the man page renders without warnings.
#
#   check_install.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
here="$(cd "$(dirname "$0")" && pwd)"
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
"$here/check_converts_demo.sh" "$prefix/bin/tickdump" "$build/tickdump"
test -f "$prefix/share/doc/tickdump/copyright"
warnings=$(gzip -dc "$prefix/share/man/man1/tickdump.1.gz" | groff -man -ww -z 2>&1)
[ -z "$warnings" ] || { echo "man page warnings: $warnings"; exit 1; }
echo "man page renders cleanly"
