# The timing helpers of the benches that write onto a card: each run's seconds with its
# sync, and the median and ratio of such figures. Expects $card, the card's mount point.
drop_caches() { sync; echo 3 >/proc/sys/vm/drop_caches; }
now() { date +%s.%N; }
clean() { rm -rf "$card"/*; sync; }
# Runs the command and sync; prints the seconds they took.
timed() {
    local start end
    start=$(now)
    "$@" >/dev/null
    sync
    end=$(now)
    echo "$end - $start" | bc -l
}
median() { printf '%s\n' "$@" | sort -g | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }
ratio() { echo "scale=3; $1 / $2" | bc -l; }
