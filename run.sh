#!/usr/bin/env bash
# Builds Plaitrex and starts it; arguments are passed on (COUNT PATH merges a file).
set -euo pipefail
cd "$(dirname "$0")"
scripts/build.sh > /dev/null
exec build/plaitrex "$@"
