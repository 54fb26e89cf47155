#!/usr/bin/env bash
# Runs the benchmarks on three media in one run, one after the other:
#   a fast disk:     bench.sh on ext4 in an image on a tmpfs-backed loop device, where the
#                    disk costs almost nothing and the CPU shows;
#   a card:          destination.sh onto exFAT through FUSE, beside cp of ready parts;
#   the root disk:   bench.sh (split a copy, in place, verify) and join.sh, in the work folder.
# Needs root, as each of them does.
#
#   sudo bench/media.sh
#
# Environment (defaults in brackets), besides what each script reads (BENCH_MIN_ROUNDS,
# BENCH_MAX_ROUNDS, BENCH_AGAINST, BENCH_TOOL …):
#   BENCH_SIZES       sizes on the root disk ["P+1G 2P+1G"]
#   BENCH_FAST_SIZES  sizes on the fast disk, whose input and parts are held in memory
#                     [P+64M]: twice the size must fit in the free memory, with room left
#   BENCH_MEDIA       any of "root", "join", "fast", "card" ["root join fast card"]
#   BENCH_ROUNDS      rounds of the card [3]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
media=${BENCH_MEDIA:-root join fast card}
fast_sizes=${BENCH_FAST_SIZES:-P+64M}
work=$(realpath -m "${BENCH_DIR:-$root/bench/work}")
fast_memory="$work/fast-memory"
fast_mount="$work/fast"
fast_loop=

detach_fast() {
    if mountpoint -q "$fast_mount"; then umount "$fast_mount"; fi
    if [ -n "$fast_loop" ]; then losetup -d "$fast_loop"; fi
    if mountpoint -q "$fast_memory"; then umount "$fast_memory"; fi
    rmdir "$fast_mount" "$fast_memory" 2>/dev/null || true
}
trap detach_fast EXIT

# The fast disk holds its input and parts in memory, which must have room left for the rest.
bench_fast() {
    local largest=0 size bytes image_size available
    for size in $fast_sizes; do
        bytes=$(source "$root/bench/lib/rounds.sh" && size_bytes "$size")
        if ((bytes > largest)); then largest=$bytes; fi
    done
    # A split a copy wants twice the file's size free beside it. Only what is written takes
    # memory: the input, its parts and fio's file, about twice the size + 1 GiB.
    image_size=$((3 * largest + (2 << 30)))
    memory=$((2 * largest + (1 << 30)))
    available=$(($(awk '$1 == "MemAvailable:" { print $2 }' /proc/meminfo) * 1024))
    if ((available < memory + (4 << 30))); then
        echo "skipped: it needs $memory bytes of memory and 4 GiB left, $available are available"
        return
    fi
    mkdir -p "$fast_memory" "$fast_mount"
    mount -t tmpfs -o size=$((image_size + (64 << 20))) quorvel-bench "$fast_memory"
    truncate -s "$image_size" "$fast_memory/disk.img"
    fast_loop=$(losetup --find --show "$fast_memory/disk.img")
    mkfs.ext4 -q -F "$fast_loop"
    mount -o discard "$fast_loop" "$fast_mount"
    BENCH_DIR="$fast_mount/work" BENCH_SIZES="$fast_sizes" "$root/bench/bench.sh" ||
        echo "bench: the fast disk's bench failed"
    detach_fast
}

echo "quorvel benchmarks on three media, $(date -u '+%Y-%m-%d %H:%M UTC')"
case " $media " in *" fast "*)
    echo
    echo "######## a fast disk: ext4 on a loop device backed by tmpfs, bench.sh"
    bench_fast
    ;;
esac
case " $media " in *" card "*)
    echo
    echo "######## a card: exFAT through FUSE, destination.sh"
    BENCH_CARD=exfat BENCH_ROUNDS=${BENCH_ROUNDS:-3} "$root/bench/destination.sh" ||
        echo "bench: the card's bench failed"
    ;;
esac
case " $media " in *" root "*)
    echo
    echo "######## the root disk: bench.sh"
    "$root/bench/bench.sh" || echo "bench: the root disk's bench failed"
    ;;
esac
case " $media " in *" join "*)
    echo
    echo "######## the root disk: join.sh"
    "$root/bench/join.sh" || echo "bench: the root disk's join bench failed"
    ;;
esac
