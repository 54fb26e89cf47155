#!/usr/bin/env bash
# Splits a copy onto an exFAT card through exfat-fuse, as a desktop mounts one, against
# cp of the same parts, split beforehand, onto the card + sync: in rounds of one run each
# whose order turns from round to round, with the page cache dropped before every run.
# Prints the median of each round's ratios.
#
#   sudo bench/card.sh     (BENCH_DIR=… for the file and its ready parts, BENCH_CARD_DIR=…
#                           for the card's image, in memory by default; BENCH_ROUNDS=…)
#
# The card's image lies in memory, so that the card's own speed does not hide ours: what
# is measured is the way through FUSE. Needs root for the loop device and the mount.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
tool=$(realpath "${BENCH_TOOL:-$root/build/cli/quorvel-split}")
if [ "$(id -u)" -ne 0 ]; then
    echo "bench: needs root, to mount the card and drop the page cache" >&2
    exit 1
fi
"$root/scripts/setup.sh" bc exfatprogs exfat-fuse >/dev/null
work=${BENCH_DIR:-$root/bench/work}
card_dir=${BENCH_CARD_DIR:-/dev/shm}
rounds=${BENCH_ROUNDS:-3}
part=$((0xFFFF0000))
size=$((part + 1073741824))
mkdir -p "$work"
input="$work/card-input.nsp"
ready="$work/card-ready"
image=$(mktemp "$card_dir/quorvel-card.XXXXXX")
card="$work/card"
image_size=$((size + 268435456))

need=$((2 * size))
free=$(df --output=avail -B1 "$work" | tail -n 1)
[ -f "$input" ] && need=$((need - $(stat -c %s "$input")))
if [ "$free" -lt "$need" ]; then
    echo "bench: needs $need bytes free in $work, has $free" >&2
    exit 1
fi
if [ "$(df --output=avail -B1 "$card_dir" | tail -n 1)" -lt "$image_size" ]; then
    echo "bench: needs $image_size bytes free in $card_dir for the card" >&2
    exit 1
fi
if [ ! -f "$input" ] || [ "$(stat -c %s "$input")" -ne "$size" ]; then
    echo "making $size bytes of random data in $input ..." >&2
    head -c "$size" /dev/urandom >"$input.tmp" && mv "$input.tmp" "$input"
fi
rm -rf "$ready"
mkdir -p "$ready"
split -b "$part" -d -a 2 "$input" "$ready/"

loop=
unmount() {
    if mountpoint -q "$card"; then umount "$card"; fi
    if [ -n "$loop" ]; then losetup -d "$loop"; fi
    rm -f "$image"
    rm -rf "$ready"
}
trap unmount EXIT
truncate -s "$image_size" "$image"
mkfs.exfat "$image" >/dev/null
loop=$(losetup --find --show "$image")
mkdir -p "$card"
mount.exfat-fuse "$loop" "$card" >/dev/null 2>&1

source "$root/bench/lib/timed.sh"
settle() { drop_caches; sleep 3; }

copies=() ours=()
run_cp() { clean; settle; copies+=("$(timed cp -r "$ready" "$card/card-input_split.nsp")"); }
run_ours() { clean; settle; ours+=("$(timed "$tool" --copy --to "$card" "$input")"); }
kinds=(run_cp run_ours)
for ((i = 0; i < rounds; i++)); do
    echo "round $((i + 1)) of $rounds ..." >&2
    for ((k = 0; k < ${#kinds[@]}; k++)); do "${kinds[(i + k) % ${#kinds[@]}]}"; done
done
clean

ratios=()
for ((i = 0; i < rounds; i++)); do ratios+=("$(ratio "${ours[i]}" "${copies[i]}")"); done
source_fs=$(df --output=fstype "$input" | tail -n 1)
echo
echo "file: $size bytes (0xFFFF0000 + 1 GiB) of random data on $source_fs, onto exFAT through exfat-fuse (image in $card_dir)"
echo "$rounds rounds, page cache dropped before each run; medians"
printf '%-48s %8.2f s\n' "cp -r of the ready parts onto it + sync" "$(median "${copies[@]}")"
printf '%-48s %8.2f s   ours / cp = %s  (target <= 1.00)\n' "quorvel-split --copy --to" \
    "$(median "${ours[@]}")" "$(median "${ratios[@]}")"
echo "runs (s): cp ${copies[*]} | ours ${ours[*]}"
echo "ratios per round: ${ratios[*]}"
