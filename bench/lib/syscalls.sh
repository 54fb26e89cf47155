# System calls of each subject under strace -f -c, which slows every call, so it runs once
# per subject and apart from the timed rounds. Sourced by the bench scripts after
# rounds.sh.

syscall_columns="read write pread64 pwrite64 copy_file_range fsync fdatasync sync_file_range sync ftruncate"

# Prints one row of the counts of subject NAME: the total, then syscall_columns.
syscall_row() {
    local name=$1
    bench_mode=syscalls run_clean "$name"
    # strace -c rows: % time, seconds, usecs/call, calls, [errors,] syscall.
    cat "$bench_steps".* | awk -v columns="$syscall_columns" -v label="$2" '
        $4 ~ /^[0-9]+$/ { calls[$NF] += $4 }
        END {
            line = sprintf("%-52s %9d", label, calls["total"])
            n = split(columns, c, " ")
            for (i = 1; i <= n; i++) line = line sprintf(" %" (length(c[i]) > 7 ? length(c[i]) : 7) "d", calls[c[i]])
            print line
        }'
    rm -f "$bench_steps".*
}

# Prints the table for the subjects given as NAME=LABEL words.
syscall_table() {
    local entry column header
    header=$(printf '%-52s %9s' "" total)
    for column in $syscall_columns; do header+=$(printf ' %7s' "$column"); done
    echo "$header"
    for entry in "$@"; do syscall_row "${entry%%=*}" "${entry#*=}"; done
}

# Where a run's time goes: the wall-clock seconds spent inside the calls that wait for the
# disk (strace -f -w -c), summed over all threads, beside the run's own seconds. A call
# of a thread that runs beside the copy (a split in place's barriers) overlaps it, so the
# sum of the columns may exceed the run.
wait_columns="pread64 pwrite64 fsync ftruncate fcntl"

# Prints one row for subject NAME on the size's real input.
wait_row() {
    local name=$1 wall
    bench_mode=waits run_clean "$name"
    wall=$(awk '{ t += $1 } END { print t }' "$bench_steps.wall")
    rm -f "$bench_steps.wall"
    cat "$bench_steps".* | awk -v columns="$wait_columns" -v label="$2" -v wall="$wall" '
        $4 ~ /^[0-9]+$/ { seconds[$NF] += $2; calls[$NF] += $4 }
        END {
            line = sprintf("%-44s %7.2f", label, wall)
            n = split(columns, c, " ")
            for (i = 1; i <= n; i++) line = line sprintf(" %8.2f/%-6d", seconds[c[i]], calls[c[i]])
            print line
        }'
    rm -f "$bench_steps".*
}

# Prints the table for the subjects given as NAME=LABEL words.
wait_table() {
    local entry column header
    header=$(printf '%-44s %7s' "" "run s")
    for column in $wait_columns; do header+=$(printf ' %15s' "$column s/calls"); done
    echo "$header"
    for entry in "$@"; do wait_row "${entry%%=*}" "${entry#*=}"; done
}
