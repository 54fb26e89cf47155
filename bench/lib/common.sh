# What every bench suite shares: the settings, the work folder, the input, the subjects
# that measure the disk's own copy and the loop over the sizes. Sourced first by a suite,
# which then defines its subjects (see rounds.sh), bench_pairs, bench_subjects,
# bench_labels and round_order, optionally prepare_size (run once the input of a size is
# made) and bench_copies (how many times a size must fit in the free space, 2 by
# default), and calls bench_each_size.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
"$root/scripts/setup.sh" strace python3 util-linux >/dev/null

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
# The disk's limit for a copy: the same bytes read alone, then written alone, each around
# the page cache (O_DIRECT), which on this machine costs more CPU than the disk takes to
# move the bytes. The write takes the bytes from the cache, filled by an unmeasured read
# between the two: they are the very bytes a copy writes, not zeros, so no layer below can
# compress or skip them. Its read_bytes show whether the cache held them all (then they are
# 0).
run_copy_limit() {
    step dd if="$input" of=/dev/null bs=1M iflag=direct status=none
    cat "$input" >/dev/null
    step dd if="$input" of="$bench_work/limit.out" bs=1M oflag=direct status=none
    step sync "$bench_work/limit.out" "$bench_work"
}
bench_labels="copy_split=split -b 4294901760 -d -a 2 + sync of the parts"
bench_labels+="|copy_limit=disk limit: dd bs=1M iflag=direct (read alone) + dd bs=1M oflag=direct from the cache + sync (write alone)"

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
    local size_expression free need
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
        if declare -F prepare_size >/dev/null; then prepare_size; fi
        run_rounds
        echo
        echo "== $size_expression = $bench_size bytes of random data"
        report_size
    done
}
