#!/usr/bin/env bash
# Formats every C++ source of the tree with .clang-format.
# Usage: scripts/format.sh            rewrite the files in place
#        scripts/format.sh --check    change nothing; fail, naming the lines, when a file
#                                     is not formatted
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$root/scripts/packages.sh"
ensure_packages clang-format

cd "$root"
mapfile -t files < <(git ls-files --cached --others --exclude-standard -- '*.cpp' '*.h')
case "${1:-}" in
"") clang-format -i --style=file "${files[@]}" ;;
--check) clang-format --dry-run --Werror --style=file "${files[@]}" ;;
*)
    echo "usage: scripts/format.sh [--check]" >&2
    exit 2
    ;;
esac
