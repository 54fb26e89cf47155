#!/usr/bin/env bash
# Takes the README's screenshots under Xvfb, with a real drag from another program and
# the keyboard: the window waiting for a file, the window while it splits one in place
# (the line under the rings), the window once it is done (the detail line), and the
# window with the folder of parts it made dropped onto it (the join commands).
# Needs: xvfb xdotool imagemagick python3-gi gir1.2-gtk-3.0 (Debian packages).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/setup.sh" xvfb xdotool imagemagick python3-gi gir1.2-gtk-3.0
drag_source=${DRAG_SOURCE:-$root/../shared/tools/drag_source.py}
work=$(mktemp -d)
display=:91
Xvfb "$display" -screen 0 1280x900x24 >/dev/null 2>&1 &
xvfb=$!
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT
export DISPLAY=$display
sleep 1

# Twice the part size and a few bytes: long enough to be seen while it splits.
truncate -s $((2 * 0xFFFF0000 + 5)) "$work/Game.nsp"
# Started by the README's run command, as a user starts it.
"$root/run.sh" >"$work/account.txt" 2>/dev/null &
sleep 2
window=$(xdotool search --sync --name '^Quorvel$' | head -n 1)
xdotool windowmove "$window" 400 100
sleep 1
eval "$(xdotool getwindowgeometry --shell "$window")"
shoot() { import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" "$root/docs/$1"; }
shoot waiting.png

# Drags what the drag source offers from the top-left corner onto the window's drop area.
drag_onto_window() {
    xdotool mousemove --sync 80 60 mousedown 1
    for i in $(seq 1 12); do xdotool mousemove --sync $((80 + 45 * i)) $((60 + 18 * i)); sleep 0.15; done
    xdotool mouseup 1
    sleep 1
}

/usr/bin/python3 "$drag_source" "$work/Game.nsp" &
source_pid=$!
sleep 2
drag_onto_window
grep -q "$work/Game.nsp" "$work/account.txt" || { echo "the drop did not arrive" >&2; exit 1; }
xdotool windowfocus --sync "$window" key alt+p   # "Split in &Place"
sleep 3
shoot splitting.png
for _ in $(seq 1 120); do grep -q "NSP split completed!" "$work/account.txt" && break; sleep 1; done
xdotool mousemove 0 0
sleep 1
shoot completed.png

kill "$source_pid"
/usr/bin/python3 "$drag_source" "$work/Game_split.nsp" &
sleep 2
drag_onto_window
grep -q "$work/Game_split.nsp: 3 parts, complete" "$work/account.txt" ||
    { echo "the folder's drop did not arrive" >&2; exit 1; }
xdotool mousemove 0 0
sleep 1
shoot folder.png
cat "$work/account.txt"
