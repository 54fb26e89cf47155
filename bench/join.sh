#!/usr/bin/env bash
# Benchmarks quorvel-join against cat in paired rounds, as bench.sh does the split (see
# there and lib/). Needs root (it drops the page cache and loop-mounts an XFS image).
#
#   bench/join.sh
#
# For every size, the random file is split once with split(1) into a folder that every
# round joins; each round then runs, one after the other and each on a disk at rest:
#   join a copy:   ours (--copy), cat of the parts into a new file + sync, and dd
#                  around the page cache (iflag=direct oflag=direct) of each part into it;
#   join in place: ours (--in-place), cat of parts 01… appended onto 00 + sync, and dd
#                  direct of each onto the end of 00;
#   verify:        ours with --verify, either way, paired with the same join alone (and,
#                  with BENCH_AGAINST, the other build's with --verify);
# in that order on odd rounds and backward on even ones. A join in place consumes its
# folder, so before each run a fresh one is made: part 00 a hole (a join in place only
# appends onto it), parts 01… hard links to those of the kept folder (it only reads and
# removes them). Then, on an XFS image loop-mounted in the work folder, both joins of a
# folder of real parts, which share extents there instead of copying.
#
# Environment (defaults in brackets):
#   BENCH_SIZES       as for bench.sh ["P+1G 2P+1G"]
#   BENCH_JOBS        any of "copy", "in-place", "verify", "xfs" ["copy in-place xfs"]
#   BENCH_XFS_SIZE    the file joined on XFS ["2P+1G"]
#   BENCH_XFS_ROUNDS  rounds on XFS [7]
#   BENCH_TOOL        the quorvel-join to measure [build/cli/quorvel-join]
#   BENCH_AGAINST     another quorvel-join build, whose --verify is paired with ours
#   BENCH_SYSCALL_SIZE  the sparse file for the system-call counts, or "none" [P+64M]
#   BENCH_DIR, BENCH_MIN_ROUNDS, BENCH_MAX_ROUNDS, BENCH_MAX_IQR, BENCH_SETTLE… as for
#   bench.sh; the work folder needs three times the largest size + 1 GiB free.
#
# A smoke run takes a few minutes:
#   BENCH_SIZES=P+64M BENCH_XFS_SIZE=P+64M BENCH_MIN_ROUNDS=1 BENCH_MAX_ROUNDS=1 \
#   BENCH_XFS_ROUNDS=1 BENCH_SETTLE=1 bench/join.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib/common.sh"
"$root/scripts/setup.sh" xfsprogs >/dev/null

sizes=${BENCH_SIZES:-P+1G 2P+1G}
jobs=${BENCH_JOBS:-copy in-place xfs}
xfs_size_expression=${BENCH_XFS_SIZE:-2P+1G}
xfs_rounds=${BENCH_XFS_ROUNDS:-7}
syscall_size=${BENCH_SYSCALL_SIZE:-P+64M}
tool=$(realpath "${BENCH_TOOL:-$root/build/cli/quorvel-join}")
against=${BENCH_AGAINST:+$(realpath "$BENCH_AGAINST")}
# The input, its split folder and a joined copy are on the disk at once.
bench_copies=3

kept="$bench_work/kept"
folder="$kept/input_split.nsp"
stage="$bench_work/stage"
xfs_image="$bench_work/xfs.img"
xfs_mount="$bench_work/xfs"

clean_outputs() {
    rm -rf "$stage" "$kept/input.nsp" "$bench_work/cat.nsp" "$bench_work/dd.nsp"
    if mountpoint -q "$xfs_mount"; then rm -rf "$xfs_mount/stage" "$xfs_mount/kept/input.nsp"; fi
}

# The parts of the kept folder, in order.
kept_parts() { find "$1" -maxdepth 1 -type f -name '[0-9][0-9]' | sort; }

# The folder every run of a size joins, split from the input by split(1); the input
# itself is no longer needed.
prepare_size() {
    rm -rf "$kept"
    mkdir -p "$folder"
    split -b "$part" -d -a 2 "$input" "$folder/"
    rm -f "$input"
    sync
}

run_copy_ours() { step "$tool" --copy "$folder"; }
run_verify_copy_ours() { step "$tool" --copy --verify "$folder"; }
run_verify_copy_against() { step "$against" --copy --verify "$folder"; }
run_copy_cat() {
    step sh -c 'out=$1; shift; exec cat "$@" >"$out"' sh "$bench_work/cat.nsp" $(kept_parts "$folder")
    step sync "$bench_work/cat.nsp" "$bench_work"
}

# Appends each of the parts given after the file onto its end with dd around the page cache.
dd_direct_append() {
    local out=$1 source end
    shift
    for source in "$@"; do
        end=$(stat -c %s "$out" 2>/dev/null || echo 0)
        step dd if="$source" of="$out" bs=1M iflag=direct oflag=direct,seek_bytes seek="$end" \
            conv=notrunc status=none
    done
}
run_copy_dd() {
    dd_direct_append "$bench_work/dd.nsp" $(kept_parts "$folder")
    step sync "$bench_work/dd.nsp" "$bench_work"
}

# A fresh folder for a join in place: 00 a hole of one part, 01… hard links.
prepare_place() {
    local source
    mkdir -p "$stage/input_split.nsp"
    truncate -s "$part" "$stage/input_split.nsp/00"
    for source in $(kept_parts "$folder"); do
        if [ "${source##*/}" != 00 ]; then ln "$source" "$stage/input_split.nsp/"; fi
    done
}
prepare_place_ours() { prepare_place; }
prepare_place_cat() { prepare_place; }
prepare_place_dd() { prepare_place; }
prepare_verify_place_ours() { prepare_place; }
prepare_verify_place_against() { prepare_place; }
run_place_ours() { step "$tool" --in-place "$stage/input_split.nsp"; }
run_verify_place_ours() { step "$tool" --in-place --verify "$stage/input_split.nsp"; }
run_verify_place_against() { step "$against" --in-place --verify "$stage/input_split.nsp"; }
run_place_cat() {
    local target="$stage/input_split.nsp"
    step sh -c 'out=$1; shift; exec cat "$@" >>"$out"' sh "$target/00" \
        $(kept_parts "$target" | grep -v '/00$')
    step sync "$target/00" "$target"
}

run_place_dd() {
    local target="$stage/input_split.nsp"
    dd_direct_append "$target/00" $(kept_parts "$target" | grep -v '/00$')
    step sync "$target/00" "$target"
}

# On XFS: the kept folder lies in the image, and a join in place starts from extents
# shared with it.
run_xfs_copy() { step "$tool" --copy "$xfs_mount/kept/input_split.nsp"; }
prepare_xfs_place() {
    mkdir -p "$xfs_mount/stage"
    cp -r --reflink=always "$xfs_mount/kept/input_split.nsp" "$xfs_mount/stage/"
    sync
}
run_xfs_place() { step "$tool" --in-place "$xfs_mount/stage/input_split.nsp"; }

bench_labels+="|copy_ours=quorvel-join --copy|copy_cat=cat of the parts into a new file + sync"
bench_labels+="|place_ours=quorvel-join --in-place|place_cat=cat of parts 01… appended onto 00 + sync"
bench_labels+="|copy_dd=dd bs=1M iflag=direct oflag=direct of each part into a new file + sync"
bench_labels+="|place_dd=dd bs=1M iflag=direct oflag=direct of parts 01… onto the end of 00 + sync"
bench_labels+="|xfs_copy=quorvel-join --copy on XFS|xfs_place=quorvel-join --in-place on XFS"
bench_labels+="|verify_copy_ours=quorvel-join --copy --verify|verify_copy_against=BENCH_AGAINST --copy --verify"
bench_labels+="|verify_place_ours=quorvel-join --in-place --verify|verify_place_against=BENCH_AGAINST --in-place --verify"

copy_order=() place_order=() verify_order=() bench_pairs=""
case " $jobs " in *" copy "*)
    copy_order=(copy_ours copy_dd copy_cat)
    bench_pairs+=" copy_ours/copy_dd<=1.00 copy_ours/copy_cat<=1.00"
    ;;
esac
case " $jobs " in *" in-place "*)
    place_order=(place_ours place_dd place_cat)
    bench_pairs+=" place_ours/place_dd<=1.00 place_ours/place_cat<=1.05"
    ;;
esac
case " $jobs " in *" verify "*)
    verify_order=(${against:+verify_copy_against} verify_copy_ours ${against:+verify_place_against} verify_place_ours)
    # The joins alone run in their own rounds, or else in these.
    if ((${#copy_order[@]} == 0)); then verify_order+=(copy_ours); fi
    if ((${#place_order[@]} == 0)); then verify_order+=(place_ours); fi
    bench_pairs+=" verify_copy_ours/copy_ours<=1.20 verify_place_ours/place_ours<=1.20"
    if [ -n "$against" ]; then
        bench_pairs+=" verify_copy_against/verify_copy_ours verify_place_against/verify_place_ours"
    fi
    ;;
esac
bench_subjects="${copy_order[*]} ${place_order[*]} ${verify_order[*]}"
round_order() {
    in_turn "$1" "${copy_order[@]}"
    in_turn "$1" "${place_order[@]}"
    in_turn "$1" "${verify_order[@]}"
}

xfs_loop=
unmount_xfs() {
    if mountpoint -q "$xfs_mount"; then umount "$xfs_mount"; fi
    if [ -n "$xfs_loop" ]; then losetup -d "$xfs_loop"; fi
    xfs_loop=
    rm -f "$xfs_image"
}
trap 'clean_outputs; unmount_xfs; rm -rf "$input" "$kept" "$bench_steps"*' EXIT

echo "quorvel-join benchmark, $(date -u '+%Y-%m-%d %H:%M UTC'), $tool"
if [ -n "$against" ]; then echo "BENCH_AGAINST: $against"; fi
print_method
if [ -n "${bench_subjects// /}" ]; then bench_each_size "$sizes" 0; fi

case " $jobs " in *" xfs "*)
    clean_outputs
    rm -rf "$kept"
    bench_size=$(size_bytes "$xfs_size_expression")
    truncate -s $((2 * bench_size + (1 << 30))) "$xfs_image"
    mkfs.xfs -q -f -m reflink=1 "$xfs_image"
    xfs_loop=$(losetup --find --show "$xfs_image")
    mkdir -p "$xfs_mount"
    mount "$xfs_loop" "$xfs_mount"
    echo "bench: writing the parts of $bench_size random bytes into XFS ..." >&2
    mkdir -p "$xfs_mount/kept/input_split.nsp"
    for ((offset = 0, k = 0; offset < bench_size; offset += part, k++)); do
        make_random_file "$xfs_mount/kept/input_split.nsp/$(printf %02d "$k")" \
            $((bench_size - offset < part ? bench_size - offset : part)) 0
    done
    bench_pairs="" bench_subjects="xfs_copy xfs_place" bench_min_rounds=$xfs_rounds
    bench_max_rounds=$xfs_rounds
    round_order() { in_turn "$1" xfs_copy xfs_place; }
    run_rounds
    echo
    echo "== XFS (reflink) on $xfs_loop, $xfs_size_expression = $bench_size bytes of random data (target < 0.1 s each)"
    report_size
    clean_outputs
    unmount_xfs
    ;;
esac

if [ "$syscall_size" != none ] && [ -n "${copy_order[*]}${place_order[*]}${verify_order[*]}" ]; then
    clean_outputs
    bench_size=$(size_bytes "$syscall_size")
    rm -rf "$kept"
    mkdir -p "$folder"
    for ((offset = 0, k = 0; offset < bench_size; offset += part, k++)); do
        truncate -s $((bench_size - offset < part ? bench_size - offset : part)) \
            "$folder/$(printf %02d "$k")"
    done
    echo
    echo "== system calls under strace -f -c, $syscall_size = $bench_size bytes (sparse: the counts do not depend on the data)"
    entries=()
    for name in "${copy_order[@]}" "${place_order[@]}" "${verify_order[@]}"; do
        entries+=("$name=$(echo "$bench_labels" | tr '|' '\n' | sed -n "s/^$name=//p")")
    done
    syscall_table "${entries[@]}"
fi
echo
echo "every run's figures: $bench_results"
