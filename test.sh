#!/usr/bin/env bash
# Sets up, builds and runs every test. The summary of ctest is the last output.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# googletest for the engine tests, xfsprogs for the extent-sharing test on a loop-mounted
# XFS image.
"$root/scripts/setup.sh" libgtest-dev googletest xfsprogs
cd "$root/build"
exec ctest --output-on-failure --timeout 1500 "$@"
