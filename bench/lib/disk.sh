# The disk under the work folder: its counters, and bringing it to rest before a run.
# Sourced by the bench scripts; set bench_work first.

# The block device behind the work folder as /proc/diskstats names it, or nothing where
# there is none (tmpfs, overlay).
find_disk_device() {
    local source
    source=$(findmnt -n -o SOURCE -T "$bench_work" 2>/dev/null || true)
    source=${source##*/}
    if [ -n "$source" ] && awk -v d="$source" '$3 == d { found = 1 } END { exit !found }' /proc/diskstats; then
        echo "$source"
    fi
}

# Prints the bytes the device has read, written and discarded so far.
disk_counters() {
    awk -v d="$disk_device" '$3 == d { printf "%.0f %.0f %.0f\n", $6 * 512, $10 * 512, $17 * 512 }' /proc/diskstats
}

# Writes back every dirty page and empties the page cache, so that a run reads its input
# from the device and no earlier writes are left to it.
disk_drop_caches() {
    sync
    echo 3 >/proc/sys/vm/drop_caches
}

seconds_since() { awk -v a="$1" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.1f", b - a }'; }

# Waits until the device has moved at most bench_idle_bytes in the last two seconds, or
# bench_settle_max seconds have passed; with bench_settle set to a
# number of seconds instead of "idle", sleeps that long. Prints the seconds it waited,
# with a "+" when it gave up waiting for a quiet device.
disk_settle() {
    local start=$EPOCHREALTIME
    if [ "$bench_settle" != idle ]; then
        sleep "$bench_settle"
        seconds_since "$start"
        return
    fi
    # Samples every quarter second; the window is the last eight intervals.
    local -a moved=()
    local read written discarded gave_up=""
    while :; do
        read -r read written discarded < <(disk_counters)
        moved+=($((read + written + discarded)))
        if ((${#moved[@]} > 9)); then moved=("${moved[@]:1}"); fi
        if ((${#moved[@]} == 9 && moved[8] - moved[0] <= bench_idle_bytes)); then
            break
        fi
        if (($(seconds_since "$start" | cut -d. -f1) >= bench_settle_max)); then
            gave_up="+"
            break
        fi
        sleep 0.25
    done
    echo "$(seconds_since "$start")$gave_up"
}

# Brings the disk to rest after the last run's outputs were deleted: their blocks are
# written back and trimmed now rather than during the next run (the file system discards
# freed blocks, which slows the writes that follow), the cache is emptied and the device
# left to go quiet. Prints the seconds spent waiting for quiet.
disk_rest() {
    sync
    if [ -n "$bench_fstrim" ]; then fstrim "$bench_mount" >/dev/null 2>&1 || true; fi
    disk_drop_caches
    disk_settle
}
