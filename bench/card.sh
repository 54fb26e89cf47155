#!/usr/bin/env bash
# Splits a copy onto a card formatted exFAT and reached through its FUSE driver
# (mount.exfat-fuse over an image in memory, so that only the daemon and the file's disk
# count): quorvel-split --copy --to DIR against cp of the parts, ready on the disk, into
# it + sync, and split into it + sync, in rounds whose order turns, the page cache dropped
# before every run. Prints every run and the medians. Needs root (the mount, the caches).
#
#   sudo bench/card.sh     (BENCH_DIR=… for the input, BENCH_ROUNDS=… [3], BENCH_SIZE=… bytes)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
tool=$(realpath "${BENCH_TOOL:-$root/build/cli/quorvel-split}")
"$root/scripts/setup.sh" bc exfat-fuse exfatprogs >/dev/null
work=${BENCH_DIR:-$root/bench/work}
rounds=${BENCH_ROUNDS:-3}
part=$((0xFFFF0000))
size=${BENCH_SIZE:-$((part + 1073741824))}
mkdir -p "$work"
input="$work/card-input.nsp"
ready="$work/card-parts"
memory=$(mktemp -d /dev/shm/quorvel-card.XXXXXX)
image="$memory/card.img"
card="$memory/card"

unmount() {
    if mountpoint -q "$card"; then umount "$card"; fi
    rm -rf "$memory" "$ready"
}
trap unmount EXIT
if [ ! -f "$input" ] || [ "$(stat -c %s "$input")" -ne "$size" ]; then
    echo "making $size bytes of random data in $input ..." >&2
    head -c "$size" /dev/urandom >"$input.tmp" && mv "$input.tmp" "$input"
fi
mkdir -p "$ready" "$card"
split -b "$part" -d -a 2 "$input" "$ready/"
truncate -s $((size + 1073741824)) "$image"
mkfs.exfat "$image" >/dev/null
mount.exfat-fuse "$image" "$card"

now() { date +%s.%N; }
# Runs the command and sync of the card; prints the seconds they took.
timed() {
    local start
    rm -rf "${card:?}"/*
    sync
    echo 3 >/proc/sys/vm/drop_caches
    sleep 3
    start=$(now)
    "$@" >/dev/null
    sync -f "$card"
    echo "$(now) - $start" | bc -l
}
run_ours() { ours+=("$(timed "$tool" --copy --to "$card" "$input")"); }
copy_parts() { mkdir "$card/parts" && cp "$ready"/* "$card/parts/"; }
run_cp() { cps+=("$(timed copy_parts)"); }
split_into() { mkdir "$card/split" && split -b "$part" -d -a 2 "$input" "$card/split/"; }
run_split() { splits+=("$(timed split_into)"); }
median() { printf '%s\n' "$@" | sort -g | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }

ours=() cps=() splits=()
kinds=(run_ours run_cp run_split)
for ((i = 0; i < rounds; i++)); do
    echo "round $((i + 1)) of $rounds ..." >&2
    for ((k = 0; k < ${#kinds[@]}; k++)); do "${kinds[(i + k) % ${#kinds[@]}]}"; done
done
echo "file: $size bytes of random data on $(df --output=fstype "$input" | tail -n 1), onto exFAT through mount.exfat-fuse over an image in /dev/shm"
printf '%-44s %8.2f s   runs: %s\n' "quorvel-split --copy --to" "$(median "${ours[@]}")" "${ours[*]}"
printf '%-44s %8.2f s   runs: %s\n' "cp of the ready parts + sync" "$(median "${cps[@]}")" "${cps[*]}"
printf '%-44s %8.2f s   runs: %s\n' "split -b 4294901760 -d -a 2 into it + sync" "$(median "${splits[@]}")" "${splits[*]}"
