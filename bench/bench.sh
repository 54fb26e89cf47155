#!/usr/bin/env bash
# Benchmarks quorvel-split against standard tools in paired rounds, so that a shared and
# noisy disk cannot decide the result. Needs root (it drops the page cache).
#
#   bench/bench.sh
#
# For every size, each round runs, one after the other and each on a disk at rest:
#   split a copy:   ours, dd direct of each part + sync, split + sync of the parts, the
#                   disk's limit (fio: read alone, write alone, both at once);
#   split in place: ours, mv + dd direct of each part + truncate + sync;
#   verify:         ours (--copy --verify), our copy + dd direct read of each part;
# in that order on odd rounds and backward on even ones, so that ours and its peer always
# run back to back and neither always runs first. Rounds go on past BENCH_MIN_ROUNDS
# until the interquartile range of every paired ratio is at most BENCH_MAX_IQR, or
# BENCH_MAX_ROUNDS have run. Then every subject's system calls are counted under strace
# on a smaller sparse file.
#
# Environment (defaults in brackets):
#   BENCH_SIZES       sizes in bytes; K, M, G are binary and P is one part, 0xFFFF0000
#                     ["P+1G 2P+1G"]; quorvel-split refuses files under P
#   BENCH_JOBS        any of "copy", "in-place", "verify" ["copy in-place verify"]
#   BENCH_MIN_ROUNDS [7]  BENCH_MAX_ROUNDS [15]  BENCH_MAX_IQR [0.03]
#   BENCH_DIR         work folder [bench/work]; it needs twice the largest size + 1 GiB free
#   BENCH_TOOL        the quorvel-split to measure [build/cli/quorvel-split]
#   BENCH_AGAINST     another quorvel-split build, paired with ours in every round
#   BENCH_SETTLE      seconds to wait before each run, or "idle": until the disk is quiet
#                     [5]; a shared disk is rarely quiet, and over 9 rounds the fixed wait
#                     gave the narrower spread as well as the shorter bench
#   BENCH_SETTLE_MAX  with "idle", the longest wait, in seconds [30]
#   BENCH_IDLE_BYTES  with "idle", what a quiet disk may still move in two seconds [1048576]
#   BENCH_SYSCALL_SIZE  the sparse file for the system-call counts, or "none" [P+64M]
#   BENCH_WAITS       "no" leaves out where the time of ours goes (the seconds inside the
#                     calls that wait for the disk, on the last size's input) [yes]
#
# A smoke run of the whole bench takes some minutes (a copy moves at least one part):
#   BENCH_SIZES=P+64M BENCH_MIN_ROUNDS=1 BENCH_MAX_ROUNDS=1 BENCH_SETTLE=1 bench/bench.sh
# and of the in-place rounds alone, which copy 64 MiB, about a minute:
#   BENCH_JOBS=in-place BENCH_SIZES="P+64M P+200M" BENCH_MIN_ROUNDS=2 BENCH_MAX_ROUNDS=2 ...
source "$(dirname "${BASH_SOURCE[0]}")/lib/common.sh"

sizes=${BENCH_SIZES:-P+1G 2P+1G}
jobs=${BENCH_JOBS:-copy in-place verify}
syscall_size=${BENCH_SYSCALL_SIZE:-P+64M}
tool=$(realpath "${BENCH_TOOL:-$root/build/cli/quorvel-split}")
against=${BENCH_AGAINST:+$(realpath "$BENCH_AGAINST")}
place="$bench_work/place"

clean_outputs() {
    rm -rf "$bench_work/input_split.nsp" "$bench_work/split" "$bench_work/limit.out" "$place"
}

# Each part's offset and length, one line each.
parts_of() {
    local offset
    for ((offset = 0; offset < $1; offset += part)); do
        echo "$offset $(($1 - offset < part ? $1 - offset : part))"
    done
}
# What a careful shell user does: dd around the page cache, both ways, into each part.
dd_direct_part() {
    step dd if="$1" of="$2" bs=1M iflag=direct,skip_bytes,count_bytes oflag=direct \
        skip="$3" count="$4" status=none
}

run_copy_ours() { step "$tool" --copy "$input"; }
prepare_copy_dd() { mkdir -p "$bench_work/split"; }
run_copy_dd() {
    local offset length k=0
    while read -r offset length; do
        dd_direct_part "$input" "$bench_work/split/$(printf %02d $((k++)))" "$offset" "$length"
    done < <(parts_of "$bench_size")
    step sync "$bench_work"/split/* "$bench_work/split" "$bench_work"
}
run_verify_ours() { step "$tool" --copy --verify "$input"; }
run_verify_against() { step "$against" --copy --verify "$input"; }
# Our copy, then each part read back around the page cache.
run_verify_peer() {
    local name
    step "$tool" --copy "$input"
    for name in "$bench_work/input_split.nsp"/*; do
        step dd if="$name" of=/dev/null bs=1M iflag=direct status=none
    done
}
run_copy_against() { step "$against" --copy "$input"; }

# The file a split in place works on. Where part 00 lies it is a hole: the job never reads
# those bytes, it only renames the file and cuts its end off, and the hole spares the
# copy of a whole part before every run.
prepare_place() {
    mkdir -p "$place"
    truncate -s "$bench_size" "$place/input.nsp"
    dd if="$input" of="$place/input.nsp" bs=1M iflag=skip_bytes oflag=seek_bytes conv=notrunc \
        skip="$part" seek="$part" status=none
}
prepare_place_ours() { prepare_place; }
prepare_place_dd() { prepare_place; }
prepare_place_against() { prepare_place; }
run_place_ours() { step "$tool" --in-place "$place/input.nsp"; }
run_place_against() { step "$against" --in-place "$place/input.nsp"; }
# What a split in place must do at the least, with no barrier before the end: move the
# file into the folder, copy each part from the end around the page cache, last first,
# cutting it off behind the copy, and sync it all.
run_place_dd() {
    local folder="$place/input_split.nsp" k offset end name synced=()
    step mkdir "$folder"
    step mv "$place/input.nsp" "$folder/00"
    for ((k = bench_size / part; k >= 1; k--)); do
        offset=$((k * part))
        end=$((offset + part < bench_size ? offset + part : bench_size))
        name=$(printf %02d "$k")
        dd_direct_part "$folder/00" "$folder/$name" "$offset" $((end - offset))
        step truncate -s "$offset" "$folder/00"
        synced+=("$folder/$name")
    done
    step sync "${synced[@]}" "$folder/00" "$folder" "$place"
}

copy_order=() place_order=() verify_order=() bench_pairs=""
case " $jobs " in *" copy "*)
    copy_order=(${against:+copy_against} copy_ours copy_dd copy_split copy_limit)
    bench_pairs+=" copy_ours/copy_limit<=1.05 copy_ours/copy_dd<=0.85 copy_ours/copy_split<=1.00"
    if [ -n "$against" ]; then
        bench_pairs+=" copy_against/copy_ours copy_against/copy_split copy_against/copy_limit"
    fi
    ;;
esac
case " $jobs " in *" in-place "*)
    place_order=(${against:+place_against} place_ours place_dd)
    bench_pairs+=" place_ours/place_dd<=1.00"
    if [ -n "$against" ]; then bench_pairs+=" place_against/place_ours place_against/place_dd"; fi
    ;;
esac
case " $jobs " in *" verify "*)
    verify_order=(${against:+verify_against} verify_ours verify_peer)
    # The copy alone runs in the copy rounds, or else in these.
    if ((${#copy_order[@]} == 0)); then verify_order+=(copy_ours); fi
    bench_pairs+=" verify_ours/copy_ours<=1.20 verify_ours/verify_peer"
    if [ -n "$against" ]; then bench_pairs+=" verify_against/verify_ours verify_against/copy_ours"; fi
    ;;
esac
bench_subjects="${copy_order[*]} ${place_order[*]} ${verify_order[*]}"
if [ -z "${bench_subjects// /}" ]; then
    echo "bench: BENCH_JOBS names none of copy, in-place and verify" >&2
    exit 2
fi
bench_labels+="|copy_ours=quorvel-split --copy|copy_against=BENCH_AGAINST --copy"
bench_labels+="|place_ours=quorvel-split --in-place|place_against=BENCH_AGAINST --in-place"
bench_labels+="|place_dd=mv + dd bs=1M iflag=direct oflag=direct of each part + truncate + sync"
bench_labels+="|copy_dd=dd bs=1M iflag=direct oflag=direct of each part + sync"
bench_labels+="|verify_ours=quorvel-split --copy --verify"
bench_labels+="|verify_against=BENCH_AGAINST --copy --verify"
bench_labels+="|verify_peer=quorvel-split --copy + dd bs=1M iflag=direct of each part"

round_order() {
    in_turn "$1" "${copy_order[@]}"
    in_turn "$1" "${place_order[@]}"
    in_turn "$1" "${verify_order[@]}"
}

trap 'clean_outputs; rm -f "$input" "$bench_steps"*' EXIT

echo "quorvel-split benchmark, $(date -u '+%Y-%m-%d %H:%M UTC'), $tool"
if [ -n "$against" ]; then echo "BENCH_AGAINST: $against"; fi
print_method
# A split in place never reads part 00, so with its rounds alone it may be a hole.
bench_each_size "$sizes" $((${#copy_order[@]} + ${#verify_order[@]} ? 0 : part))

# Where the time of each of ours goes, once per size on the last size's real input.
if [ "${BENCH_WAITS:-yes}" != no ]; then
    clean_outputs
    echo
    echo "== where the time goes, under strace -f -w -c, $bench_size bytes of random data (one run each, on a disk at rest)"
    entries=()
    for name in $bench_subjects; do
        case $name in *_ours)
            entries+=("$name=$(echo "$bench_labels" | tr '|' '\n' | sed -n "s/^$name=//p")") ;;
        esac
    done
    wait_table "${entries[@]}"
fi

if [ "$syscall_size" != none ]; then
    clean_outputs
    bench_size=$(size_bytes "$syscall_size")
    rm -f "$input"
    truncate -s "$bench_size" "$input"
    echo
    echo "== system calls under strace -f -c, $syscall_size = $bench_size bytes (sparse: the counts do not depend on the data)"
    entries=()
    for name in $bench_subjects; do
        [ "$name" = copy_limit ] ||
            entries+=("$name=$(echo "$bench_labels" | tr '|' '\n' | sed -n "s/^$name=//p")")
    done
    syscall_table "${entries[@]}"
fi
echo
echo "every run's figures: $bench_results"
