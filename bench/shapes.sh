#!/usr/bin/env bash
# The shapes a copy around the page cache could take (bench/copy_shapes.cpp), split a copy
# of the same file each, in paired rounds as bench.sh runs them, each against the shape of
# before (1 MiB read, then written) and against the disk's limit. Needs root.
#
#   bench/shapes.sh
#
# Environment: BENCH_SHAPES, words of serial:RUN (read a run, then write it) or
# ring:RUN:BUFFERS (a reader thread ahead of the writer) or uring:RUN:BUFFERS[/RUNS]
# (io_uring with a read or a write in flight in every buffer; with /RUNS, the writes of
# each transfer of RUNS runs wait for those of the one before) or behind:RUN:LAG (direct
# reads ahead, writes through the cache, LAG runs in write-back at most) or
# cached:RUN:LAG (the same, reading through the cache too) or dontcache:RUN:0 (direct
# reads ahead, the kernel's uncached buffered writes) or presized:RUN:BUFFERS (io_uring
# into parts given their length before they are written) or reserved:RUN:BUFFERS (ring,
# into parts whose blocks are allocated first past their end) ["serial:1M serial:4M serial:8M
# serial:16M ring:1M:4 ring:4M:2 ring:4M:3"]; BENCH_LIMIT, "no" to leave out the disk's
# limit [yes]; BENCH_SIZES ["P+1G"]; and BENCH_DIR,
# BENCH_MIN_ROUNDS, BENCH_MAX_ROUNDS, BENCH_MAX_IQR, BENCH_SETTLE… as for bench.sh. The
# subjects run in an order that turns by one each round.
source "$(dirname "${BASH_SOURCE[0]}")/lib/common.sh"

sizes=${BENCH_SIZES:-P+1G}
shapes=${BENCH_SHAPES:-serial:1M serial:4M serial:8M serial:16M ring:1M:4 ring:4M:2 ring:4M:3}
shape_tool=$(realpath "${BENCH_SHAPE_TOOL:-$root/build/bench/copy_shapes}")

clean_outputs() { rm -rf "$bench_work/shape" "$bench_work/limit.out"; }

subjects=() bench_pairs=""
reference=""
for shape in $shapes; do
    name=shape_${shape//[:\/]/_}
    IFS=: read -r kind run buffers <<<"$shape"
    if [ "$kind" != serial ]; then
        eval "run_$name() { mkdir -p \"\$bench_work/shape\"; step \"$shape_tool\" $kind $run $buffers \"\$input\" \"\$bench_work/shape\" $part; }"
        case $kind in
        ring) label="a reader thread ahead of the writer, $buffers buffers of $run" ;;
        behind) label="direct reads ahead, writes through the cache, $buffers runs of $run behind" ;;
        reserved) label="a reader ahead over $buffers buffers of $run, direct writes into blocks allocated first" ;;
        presized) label="io_uring into parts given their length first, $buffers buffers of $run" ;;
        dontcache) label="direct reads ahead, uncached buffered writes (RWF_DONTCACHE) of $run" ;;
        cached) label="reads and writes through the cache, $buffers runs of $run behind" ;;
        *) label="io_uring, reads and writes in flight in $buffers buffers of $run" ;;
        esac
        bench_labels+="|$name=$label"
    else
        eval "run_$name() { mkdir -p \"\$bench_work/shape\"; step \"$shape_tool\" serial $run \"\$input\" \"\$bench_work/shape\" $part; }"
        bench_labels+="|$name=$run read, then written"
    fi
    subjects+=("$name")
    reference=${reference:-$name}
    if [ "$name" != "$reference" ]; then bench_pairs+=" $name/$reference"; fi
    if [ "${BENCH_LIMIT:-yes}" != no ]; then bench_pairs+=" $name/copy_limit"; fi
done
if [ "${BENCH_LIMIT:-yes}" != no ]; then subjects+=(copy_limit); fi
bench_subjects="${subjects[*]}"

round_order() { in_rotation "$1" "${subjects[@]}"; }

trap 'clean_outputs; rm -f "$input" "$bench_steps"*' EXIT

echo "copy shapes, $(date -u '+%Y-%m-%d %H:%M UTC'), $shape_tool"
print_method
bench_each_size "$sizes" 0
echo
echo "every run's figures: $bench_results"
