# What every bench suite shares: the settings, the work folder, the input, the subjects
# that measure the disk's own copy and the loop over the sizes. Sourced first by a suite,
# which then defines its subjects (see rounds.sh), bench_pairs, bench_subjects,
# bench_labels and round_order, optionally prepare_size (run once the input of a size is
# made) and bench_copies (how many times a size must fit in the free space, 2 by
# default), and calls bench_each_size.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
"$root/scripts/setup.sh" strace python3 util-linux fio >/dev/null

bench_work=${BENCH_DIR:-$root/bench/work}
bench_min_rounds=${BENCH_MIN_ROUNDS:-7}
bench_max_rounds=${BENCH_MAX_ROUNDS:-15}
bench_max_iqr=${BENCH_MAX_IQR:-0.03}
bench_settle=${BENCH_SETTLE:-5}
bench_settle_max=${BENCH_SETTLE_MAX:-30}
bench_idle_bytes=${BENCH_IDLE_BYTES:-1048576}

source "$root/bench/lib/disk.sh"
source "$root/bench/lib/rounds.sh"
source "$root/bench/lib/syscalls.sh"

if [ ! -w /proc/sys/vm/drop_caches ]; then
    echo "bench: must run as root, to drop the page cache before every run" >&2
    exit 1
fi
mkdir -p "$bench_work"
bench_work=$(realpath "$bench_work")
bench_mount=$(findmnt -n -o TARGET -T "$bench_work")
disk_device=$(find_disk_device)
# Without a block device to watch, a fixed wait.
if [ -z "$disk_device" ] && [ "$bench_settle" = idle ]; then bench_settle=5; fi
bench_fstrim=$(command -v fstrim || true)
# One file per suite, so that running another does not wipe the last one's runs.
bench_suite=$(basename "$0" .sh)
bench_results="$bench_work/results-$bench_suite.txt"
bench_steps="$bench_work/steps.txt"
bench_output="$bench_work/output.txt"
: >"$bench_results"

part=$((0xFFFF0000))
input="$bench_work/input.nsp"

prepare_copy_split() { mkdir -p "$bench_work/split"; }
run_copy_split() {
    step split -b "$part" -d -a 2 "$input" "$bench_work/split/"
    step sync "$bench_work"/split/* "$bench_work/split" "$bench_work"
}
# The disk's limit for a copy, measured with fio as the disk really works: the same bytes
# read alone, written alone and both at once (a reader and a writer job), around the page
# cache in blocks of the device's largest request, at depth 1 and at the depth that moved
# them fastest for this size (find_best_depth); the limit is the fastest of the four ways
# (read + write in series, or both at once, at either depth). The writes go into a new file
# that grows as a part does, synced at the end. Between the steps the written file is
# deleted and the disk brought to rest, unmeasured. fio moves whole blocks: the last
# partial block of the file (under 4 MiB) is left out.
bench_fio_block=${BENCH_FIO_BLOCK:-4M}
fio_job() {
    local depth=$1
    shift
    step fio --output-format=terse --terse-version=3 --direct=1 --ioengine=libaio \
        --bs="$bench_fio_block" --iodepth="$depth" --size="$bench_size" "$@"
}
fio_read() { echo --name=read --rw=read --filename="$input"; }
fio_write() { echo --name=write --rw=write --filename="$bench_work/limit.out" --fallocate=none --end_fsync=1; }
limit_rest() {
    rm -f "$bench_work/limit.out"
    disk_rest >/dev/null
}
run_copy_limit() {
    local depth
    for depth in 1 "$bench_depth"; do
        fio_job "$depth" $(fio_read)
        limit_rest
        fio_job "$depth" $(fio_write)
        limit_rest
        fio_job "$depth" $(fio_read) $(fio_write)
        if [ "$depth" = 1 ]; then limit_rest; fi
    done
}
# Steps 1..6: read, write, both at depth 1, then the same at the best depth.
bench_wall_rules[copy_limit]="1+2 3 4+5 6"

# Sets bench_depth to the depth, of 2 to 32, at which fio read and then wrote 1 GiB of
# the input fastest, and prints every depth's seconds.
find_best_depth() {
    local depth start read_s write_s best="" best_s="" line="" count=$((1 << 30))
    for depth in 2 4 8 16 32; do
        disk_rest >/dev/null
        start=$EPOCHREALTIME
        fio --direct=1 --ioengine=libaio --bs="$bench_fio_block" --iodepth="$depth" --size=$count \
            --name=read --rw=read --filename="$input" >/dev/null
        read_s=$(seconds_since "$start")
        disk_rest >/dev/null
        start=$EPOCHREALTIME
        fio --direct=1 --ioengine=libaio --bs="$bench_fio_block" --iodepth="$depth" --size=$count \
            --name=write --rw=write --filename="$bench_work/limit.out" --fallocate=none \
            --end_fsync=1 >/dev/null
        write_s=$(seconds_since "$start")
        rm -f "$bench_work/limit.out"
        line+=" depth $depth: $read_s + $write_s s;"
        if [ -z "$best" ] || awk -v a="$read_s" -v b="$write_s" -v c="$best_s" 'BEGIN { exit !(a + b < c) }'; then
            best=$depth
            best_s=$(awk -v a="$read_s" -v b="$write_s" 'BEGIN { print a + b }')
        fi
    done
    bench_depth=$best
    echo "fio, 1 GiB read + written in $bench_fio_block blocks:$line best depth $bench_depth"
}
bench_labels="copy_split=split -b 4294901760 -d -a 2 + sync of the parts"
bench_labels+="|copy_limit=disk limit (fio, direct, $bench_fio_block blocks): the fastest of read alone + write alone and both at once, at depth 1 and the best depth"

# Prints the words after the round number in an order that turns by one each round.
in_rotation() {
    local round=$1 i
    shift
    local words=("$@")
    for ((i = 0; i < ${#words[@]}; i++)); do echo "${words[(i + round - 1) % ${#words[@]}]}"; done
}

# Prints the words after the round number, backward when the round is even.
in_turn() {
    local round=$1
    shift
    if ((round % 2)); then printf '%s\n' "$@"; else printf '%s\n' "$@" | tac; fi
}

# Prints how the runs are made.
print_method() {
    local settle
    if [ "$bench_settle" = idle ]; then
        settle="a wait until the disk moved at most $bench_idle_bytes bytes in 2 s (at most $bench_settle_max s)"
    else
        settle="a wait of $bench_settle s"
    fi
    echo "work folder $bench_work: $(findmnt -n -o FSTYPE,OPTIONS -T "$bench_work") on ${disk_device:-no block device}"
    echo "every run: outputs deleted, sync, ${bench_fstrim:+fstrim, }page cache dropped, then $settle"
    echo "rounds: at least $bench_min_rounds, then until every IQR <= $bench_max_iqr, at most $bench_max_rounds"
}

# Runs the rounds and prints the report for every size in $1; the input is random from
# offset $2 on (a hole before it).
bench_each_size() {
    local size_expression free need depth_line
    for size_expression in $1; do
        bench_size=$(size_bytes "$size_expression")
        if ((bench_size < part)); then
            echo "bench: $size_expression is under one part (0xFFFF0000 bytes), which quorvel-split refuses" >&2
            exit 2
        fi
        clean_outputs
        rm -f "$input"
        free=$(df --output=avail -B1 "$bench_work" | tail -n 1)
        need=$((${bench_copies:-2} * bench_size + (1 << 30)))
        if ((free < need)); then
            echo "bench: $size_expression needs $need bytes free in $bench_work, has $free" >&2
            exit 1
        fi
        echo "bench: making $bench_size random bytes in $input ..." >&2
        make_random_file "$input" "$bench_size" "$2"
        depth_line=""
        case " $bench_subjects " in *" copy_limit "*)
            find_best_depth >"$bench_output"
            depth_line=$(cat "$bench_output")
            ;;
        esac
        if declare -F prepare_size >/dev/null; then prepare_size; fi
        run_rounds
        echo
        echo "== $size_expression = $bench_size bytes of random data"
        if [ -n "$depth_line" ]; then echo "$depth_line"; fi
        report_size
    done
}
