# Paired rounds: every run starts on a disk at rest, its cost is recorded, and rounds go
# on until the paired ratios agree. Sourced by the bench scripts after disk.sh.
#
# A suite defines, for every subject NAME, run_NAME (its measured steps, each through
# `step`) and optionally prepare_NAME (unmeasured set-up), plus clean_outputs, which
# deletes whatever any subject leaves behind, and round_order ROUND, which prints the
# subjects of that round in the order they run.

# A subject whose time is not the sum of its steps names the steps that count in
# bench_wall_rules[NAME]: alternatives such as "1+2 3", of which the fastest is its time.
declare -A bench_wall_rules

bench_lib=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# The system's own interpreter: a version manager's shim in PATH costs every step a shell.
bench_python=$(command -v /usr/bin/python3 || command -v python3)

# Size expressions: bytes, with K, M, G (binary) and P (one part, 0xFFFF0000 bytes), such
# as "P+1G" or "2P+1G".
size_bytes() {
    local expression
    expression=$(echo "$1" | sed -E 's/([0-9])P/\1*P/g; s/P/4294901760/g;
        s/([0-9]+)K/(\1*1024)/g; s/([0-9]+)M/(\1*1048576)/g; s/([0-9]+)G/(\1*1073741824)/g')
    echo $((expression))
}

# Makes FILE SIZE bytes long, random from offset FROM on and a hole before it, eight
# pieces at a time: one reader of /dev/urandom makes only about 140 MB/s here.
make_random_file() {
    local file=$1 size=$2 from=$3 pieces=8 piece offset
    piece=$(((size - from + pieces - 1) / pieces))
    rm -f "$file"
    truncate -s "$size" "$file"
    for ((offset = from; offset < size; offset += piece)); do
        dd if=/dev/urandom of="$file" bs=1M iflag=count_bytes oflag=seek_bytes conv=notrunc \
            seek="$offset" count=$((size - offset < piece ? size - offset : piece)) status=none &
    done
    wait
    sync
}

# One measured command of a run; a run's steps add up. Its output goes to bench_output;
# the first step that fails is kept in bench_failure.
step() {
    local status=0
    if [ "${bench_mode:-}" = syscalls ]; then
        bench_step_count=$((bench_step_count + 1))
        strace -f -qq -c -o "$bench_steps.$bench_step_count" "$@" >>"$bench_output" 2>&1 || status=$?
    elif [ "${bench_mode:-}" = waits ]; then
        # Wall-clock time inside each call, and the step's own seconds.
        local start=$EPOCHREALTIME
        bench_step_count=$((bench_step_count + 1))
        strace -f -qq -c -w -o "$bench_steps.$bench_step_count" "$@" >>"$bench_output" 2>&1 ||
            status=$?
        seconds_since "$start" >>"$bench_steps.wall"
    else
        "$bench_python" "$bench_lib/measure.py" "$bench_steps" -- "$@" >>"$bench_output" 2>&1 ||
            status=$?
    fi
    if ((status)) && [ -z "$bench_failure" ]; then bench_failure="$* (exit status $status)"; fi
}

# Runs subject NAME from a clean slate: its outputs deleted and its set-up made, then,
# unless bench_mode is "syscalls" (counts under strace; "waits" times the calls too), the
# disk brought to rest (its wait is left in
# bench_settled) and the device's counters kept around the run in bench_device_moved. A
# run that fails (the disk is shared: another program may have taken the free space it
# needed) is told on standard error with the end of its output and made again, twice
# at most.
run_clean() {
    local name=$1 attempt before
    for attempt in 1 2 3; do
        clean_outputs
        if declare -F "prepare_$name" >/dev/null; then "prepare_$name"; fi
        if [ "${bench_mode:-}" != syscalls ]; then bench_settled=$(disk_rest); fi
        : >"$bench_steps"
        rm -f "$bench_steps".*
        : >"$bench_output"
        bench_step_count=0 bench_failure=""
        before=$(disk_counters)
        "run_$name"
        bench_device_moved="$before $(disk_counters)"
        if [ -z "$bench_failure" ]; then return 0; fi
        echo "bench: $name failed at size $bench_size: $bench_failure" >&2
        tail -n 5 "$bench_output" | sed 's/^/    /' >&2
    done
    exit 1
}

# Runs subject NAME as run ROUND and appends its line to bench_results: the sums over its
# steps, each step's seconds, the wait for the disk, and what the device moved meanwhile
# (for every process on the machine).
run_subject() {
    local name=$1 round=$2
    run_clean "$name"
    awk -v prefix="size=$bench_size round=$round subject=$name settle=$bench_settled" \
        -v moved="$bench_device_moved" -v rule="${bench_wall_rules[$name]:-}" '
        {
            for (i = 1; i <= NF; i++) {
                split($i, kv, "=")
                if (kv[1] == "hwm_kib") { if (kv[2] > sum[kv[1]]) sum[kv[1]] = kv[2] }
                else sum[kv[1]] += kv[2]
                if (kv[1] == "wall") { steps = steps (NR > 1 ? "+" : "") kv[2]; wall[NR] = kv[2] }
            }
        }
        END {
            n = split(rule, alternatives, " ")
            for (a = 1; a <= n; a++) {
                k = split(alternatives[a], indices, "+")
                t = 0
                for (j = 1; j <= k; j++) t += wall[indices[j]]
                if (a == 1 || t < fastest) fastest = t
            }
            if (n > 0) sum["wall"] = fastest
            line = prefix
            n = split("wall user sys read_bytes write_bytes cancelled_write_bytes syscr syscw hwm_kib", keys, " ")
            for (i = 1; i <= n; i++)
                line = line " " keys[i] "=" sprintf(i <= 3 ? "%.3f" : "%.0f", sum[keys[i]])
            split(moved, m, " ")
            printf "%s steps=%s dev_read=%.0f dev_written=%.0f dev_discarded=%.0f\n", line, steps,
                m[4] - m[1], m[5] - m[2], m[6] - m[3]
        }' "$bench_steps" >>"$bench_results"
}

# Succeeds when every pair in bench_pairs has an interquartile range of its ratios at
# most bench_max_iqr at the current size.
spread_is_small() {
    awk -v mode=spread -v size="$bench_size" -v pairs="$bench_pairs" -v max_iqr="$bench_max_iqr" \
        -f "$bench_lib/report.awk" "$bench_results"
}

# Prints the report of the current size.
report_size() {
    awk -v mode=report -v size="$bench_size" -v pairs="$bench_pairs" -v subjects="$bench_subjects" \
        -v labels="$bench_labels" -f "$bench_lib/report.awk" "$bench_results"
}

# Rounds at the current size: at least bench_min_rounds, then on until the spread is small
# or bench_max_rounds have run.
run_rounds() {
    local round name
    for ((round = 1; ; round++)); do
        for name in $(round_order "$round"); do run_subject "$name" "$round"; done
        echo "bench: size $bench_size, round $round done" >&2
        if ((round >= bench_min_rounds)) && spread_is_small; then break; fi
        if ((round >= bench_max_rounds)); then break; fi
    done
}
