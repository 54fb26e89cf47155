#!/usr/bin/env bash
# Splits a sparse file of 2 x 0xFFFF0000 + 1 GiB through the real window (offscreen), a
# copy and then in place, and prints the largest gap of a 5 ms timer on the main thread.
#
#   bench/gui_gap.sh          (BENCH_DIR=… to work elsewhere, GUI_GAP_BYTES=… for another size)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/setup.sh" >/dev/null
cmake --build "$root/build" --parallel "$(nproc)" --target gui_gap -- --no-print-directory >/dev/null
work=${BENCH_DIR:-$root/bench/work}
mkdir -p "$work"
size=${GUI_GAP_BYTES:-$((2 * 0xFFFF0000 + 1073741824))}
free=$(df --output=avail -B1 "$work" | tail -n 1)
if [ "$free" -lt $((2 * size + 0xFFFF0000)) ]; then
    echo "gui_gap: needs $((2 * size + 0xFFFF0000)) bytes free in $work, has $free" >&2
    exit 1
fi
QT_QPA_PLATFORM=offscreen "$root/build/bench/gui_gap" "$work" "$size" >/dev/null
