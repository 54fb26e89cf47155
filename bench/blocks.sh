#!/usr/bin/env bash
# What this disk likes: the same file copied by dd at several block sizes, in paired
# rounds as bench.sh runs them, each against the first block size (by default 32 KiB, the
# chunk quorvel-split moves per call) and against split + sync. Needs root.
#
#   bench/blocks.sh
#
# Environment: BENCH_BLOCKS ["32K 128K 1M 4M"], BENCH_SIZES ["P+1G"], and BENCH_DIR,
# BENCH_MIN_ROUNDS, BENCH_MAX_ROUNDS, BENCH_MAX_IQR, BENCH_SETTLE… as for bench.sh.
# The subjects run in an order that turns by one each round.
source "$(dirname "${BASH_SOURCE[0]}")/lib/common.sh"

sizes=${BENCH_SIZES:-P+1G}
blocks=${BENCH_BLOCKS:-32K 128K 1M 4M}

clean_outputs() { rm -rf "$bench_work/split" "$bench_work/copy.out"; }
dd_copy() {
    step dd if="$input" of="$bench_work/copy.out" bs="$1" status=none
    step sync "$bench_work/copy.out" "$bench_work"
}

subjects=(copy_split)
bench_pairs=""
reference=dd_${blocks%% *}
for block in $blocks; do
    eval "run_dd_$block() { dd_copy $block; }"
    subjects+=("dd_$block")
    bench_labels+="|dd_$block=dd bs=$block + sync"
    bench_pairs+=" dd_$block/copy_split"
    if [ "dd_$block" != "$reference" ]; then bench_pairs+=" dd_$block/$reference"; fi
done
bench_subjects="${subjects[*]}"

round_order() { in_rotation "$1" "${subjects[@]}"; }

trap 'clean_outputs; rm -f "$input" "$bench_steps"*' EXIT

echo "dd block sizes against split, $(date -u '+%Y-%m-%d %H:%M UTC')"
print_method
bench_each_size "$sizes" 0
echo
echo "every run's figures: $bench_results"
