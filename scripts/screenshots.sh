#!/usr/bin/env bash
# Takes the README's screenshots under Xvfb, with real drags from another program and the
# keyboard: the window waiting for a file, the window while it splits one in place (the
# line under the rings), the window once it is done (the detail line), the window with the
# folder of parts it made dropped onto it (the join commands), the window with a file of a
# long name deep down chosen, and the window after a split in place cancelled by Esc (the
# folder it left, and what the buttons do from there), the same of the long name (what to
# do next before the path), and a split a copy verified, while it reads the parts back and
# once it is done.
# Usage: scripts/screenshots.sh [FOLDER]   (docs/ by default; QT_SCALE_FACTOR=2 for 200 %)
# Needs: xvfb xdotool imagemagick python3-gi gir1.2-gtk-3.0 (Debian packages).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
out=$(realpath -m "${1:-$root/docs}")
mkdir -p "$out"
"$root/scripts/setup.sh" xvfb xdotool imagemagick python3-gi gir1.2-gtk-3.0
drag_source=${DRAG_SOURCE:-$root/../shared/tools/drag_source.py}
work=$(mktemp -d)
display=:91
Xvfb "$display" -screen 0 1280x900x24 >/dev/null 2>&1 &
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT
export DISPLAY=$display
# What the window remembers goes with the pictures, not into the user's settings.
export XDG_CONFIG_HOME=$work/config
sleep 1

# Twice the part size and a few bytes: long enough to be seen while it splits.
truncate -s $((2 * 0xFFFF0000 + 5)) "$work/Game.nsp"
# Started by the README's run command, as a user starts it.
"$root/run.sh" >"$work/account.txt" 2>/dev/null &
sleep 2
window=$(xdotool search --sync --name '^Quorvel$' | head -n 1)
# Clear of the drag source in the top-left corner, at either scale.
if [ "${QT_SCALE_FACTOR:-1}" = 1 ]; then xdotool windowmove "$window" 400 100; else xdotool windowmove "$window" 190 40; fi
sleep 1
eval "$(xdotool getwindowgeometry --shell "$window")"
shoot() { import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" "$out/$1"; }
shoot waiting.png

# Drags what the drag source offers from the top-left corner onto the window's drop area.
drag_onto_window() {
    local x=$((X + WIDTH / 2)) y=$((Y + HEIGHT / 4))
    xdotool mousemove --sync 80 60 mousedown 1
    for i in $(seq 1 12); do xdotool mousemove --sync $((80 + (x - 80) * i / 12)) $((60 + (y - 60) * i / 12)); sleep 0.15; done
    xdotool mouseup 1
    sleep 1
}
# Offers the path as a drag and drops it; `$2` is what the account says once it arrived.
# Under Xvfb a drag now and then never starts, so it is tried again.
drop() {
    for _ in 1 2 3; do
        /usr/bin/python3 "$drag_source" "$1" >/dev/null &
        local source_pid=$!
        sleep 2
        drag_onto_window
        kill "$source_pid"
        grep -qF "$2" "$work/account.txt" && return
    done
    echo "the drop of $1 did not arrive" >&2
    exit 1
}
# Waits until the account holds the line `$1` at least `$2` times (once by default).
wait_for() {
    for _ in $(seq 1 1200); do
        [ "$(grep -cF "$1" "$work/account.txt")" -ge "${2:-1}" ] && return
        sleep 0.1
    done
    echo "never came: $1" >&2
    exit 1
}

drop "$work/Game.nsp" "$work/Game.nsp"
xdotool windowfocus --sync "$window" key alt+p   # "Split in &Place"
# The split of a sparse file takes a second or two: it is shot at once.
sleep 0.6
shoot splitting.png
wait_for "NSP split completed!"
xdotool mousemove 0 0
sleep 1
shoot completed.png

drop "$work/Game_split.nsp" "'$work/Game_split.nsp': 3 parts, complete"
xdotool mousemove 0 0
sleep 1
shoot folder.png

# A name of 200 bytes, eight folders down.
deep=$work
for level in $(seq 1 8); do deep=$deep/level-$level-of-the-folders; done
mkdir -p "$deep"
long="$deep/The Legend of a Game With a Very Long Name, Deluxe Edition, Including Every Update and Every Add-on Released So Far [0100ABCD12345000][v1310720] (Complete Collection, Region Free, Archive Copy 01).nsp"
truncate -s $((2 * 0xFFFF0000 + 5)) "$long"
drop "$long" "$long"
xdotool mousemove 0 0
sleep 1
shoot long-path.png

# Stopped by Esc while it cuts the parts: the folder stays, as if it had been dropped.
truncate -s $((2 * 0xFFFF0000 + 5)) "$work/Other Game.nsp"
drop "$work/Other Game.nsp" "$work/Other Game.nsp"
xdotool windowfocus --sync "$window" key alt+p
sleep 0.4
xdotool key Escape
wait_for "Split cancelled."
xdotool mousemove 0 0
sleep 2
shoot cancelled.png

# The long name split in place and stopped: what to do next comes first, the path last.
drop "$long" "$long"
xdotool windowfocus --sync "$window" key alt+p
sleep 0.4
xdotool key Escape
wait_for "Split cancelled." 2
xdotool mousemove 0 0
sleep 2
shoot stopped-long-path.png

# Verified: the last part, of half a part, is read back once every byte is written.
truncate -s $((0xFFFF0000 + 0x7FFF8000)) "$work/Verified Game.nsp"
drop "$work/Verified Game.nsp" "$work/Verified Game.nsp"
xdotool windowfocus --sync "$window" key alt+v
xdotool key alt+c
wait_for "Part 2 completed"
sleep 0.3
shoot verifying.png
wait_for "NSP split completed!" 2
xdotool mousemove 0 0
sleep 1
shoot verified.png
cat "$work/account.txt"
