#!/usr/bin/env bash
# Runs clang-tidy with .clang-tidy over engine/, platform/, cli/ and app/, one file per core,
# against the compile commands of build/. Prints what it finds; fails on any warning.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$root/scripts/packages.sh"
ensure_packages clang-tidy

build="$root/build"
[ -f "$build/compile_commands.json" ] || "$root/scripts/setup.sh" --tests

sources="^$root/(engine|platform|cli|app)/"
log=$(mktemp)
trap 'rm -f "$log"' EXIT
status=0
run-clang-tidy -p "$build" -quiet -j "$(nproc)" -header-filter="$sources" "$sources" >"$log" 2>&1 ||
    status=$?
# Keep the diagnostics, without colours and without the per-file command lines and
# counts of what was suppressed in system headers.
sed 's/\x1b\[[0-9;]*m//g' "$log" |
    grep -Ev '^(clang-tidy(-[0-9]+)? |[0-9]+ warnings? generated\.$|Suppressed [0-9]+ warnings|Use -header-filter)' ||
    true
findings=$(sed 's/\x1b\[[0-9;]*m//g' "$log" | grep -cE ': (warning|error): ' || true)
if [ "$status" -ne 0 ] || [ "$findings" -ne 0 ]; then
    echo "clang-tidy: $findings findings (run-clang-tidy exit $status)" >&2
    exit 1
fi
echo "clang-tidy: clean"
