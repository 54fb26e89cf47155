#!/usr/bin/env bash
# Sets up, builds and starts Quorvel.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
"$root/scripts/setup.sh"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
    echo "quorvel: no display here (DISPLAY and WAYLAND_DISPLAY are unset); split from the terminal instead: $root/build/cli/quorvel-split [--copy|--in-place] FILE.nsp" >&2
    exit 1
fi
exec "$root/build/app/quorvel" "$@"
