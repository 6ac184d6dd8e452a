#!/usr/bin/env bash
# Builds the Debian package from build/ and checks it with lintian; exits non-zero on any error.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh lintian
(cd build && cpack -G DEB > /dev/null)
# lintian warns about running as root, which a CI machine does; that is not a finding.
lintian --fail-on error build/plaitrex_*.deb 2> >(grep -v "root privileges" >&2)
echo "Debian package: lintian found no errors"
