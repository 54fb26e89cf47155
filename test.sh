#!/usr/bin/env bash
# Sets up, builds and runs every test. The summary of ctest is the last output.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
"$root/scripts/setup.sh" --tests
cd "$root/build"
exec ctest --output-on-failure --timeout 1500 "$@"
