#!/usr/bin/env bash
# Splits a copy straight into a folder on another volume, as onto a card: quorvel-split
# --copy --to DIR, with and without --verify, against split into that folder + sync, in
# rounds of one run each whose order turns from round to round, with the page cache
# dropped before every run. Prints the median of each round's ratios and our peak memory.
#
#   sudo bench/destination.sh     (BENCH_DIR=… to work elsewhere, BENCH_ROUNDS=… for more,
#                                  BENCH_TOOL=… for another quorvel-split build,
#                                  BENCH_CARD=exfat for an exFAT card through FUSE)
#
# The other volume is an image loop-mounted for the run, so it is another device than
# the file's: ext4 by default, or with BENCH_CARD=exfat an exFAT volume mounted through
# FUSE (exfat-fuse), as a card is, where ours is also paired with cp of parts made
# beforehand + sync (target <= 0.90). The loop device does direct I/O on the image, so
# that what is written to it and read back from it reaches the disk as it would a card,
# not a second page cache. Needs root for the mount and for dropping the page cache.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
tool=$(realpath "${BENCH_TOOL:-$root/build/cli/quorvel-split}")
if [ "$(id -u)" -ne 0 ]; then
    echo "bench: needs root, to loop-mount the other volume and drop the page cache" >&2
    exit 1
fi
card_kind=${BENCH_CARD:-ext4}
case $card_kind in
ext4) "$root/scripts/setup.sh" bc time e2fsprogs >/dev/null ;;
exfat) "$root/scripts/setup.sh" bc time exfatprogs exfat-fuse >/dev/null ;;
*)
    echo "bench: BENCH_CARD is ext4 or exfat, not $card_kind" >&2
    exit 2
    ;;
esac
work=${BENCH_DIR:-$root/bench/work}
rounds=${BENCH_ROUNDS:-5}
part=$((0xFFFF0000))
size=$((part + 1073741824))
mkdir -p "$work"
input="$work/destination-input.nsp"
image="$work/destination.img"
card="$work/card"

image_size=$((size + 1073741824))
ready="$work/destination-parts"
# On exFAT the parts for cp are made once, on the file's disk.
need=$((size + image_size))
if [ "$card_kind" = exfat ]; then need=$((need + size)); fi
free=$(df --output=avail -B1 "$work" | tail -n 1)
[ -f "$input" ] && need=$((need - $(stat -c %s "$input")))
if [ "$free" -lt "$need" ]; then
    echo "bench: needs $need bytes free in $work, has $free" >&2
    exit 1
fi
if [ ! -f "$input" ] || [ "$(stat -c %s "$input")" -ne "$size" ]; then
    echo "making $size bytes of random data in $input ..." >&2
    head -c "$size" /dev/urandom >"$input.tmp" && mv "$input.tmp" "$input"
fi

loop=
unmount() {
    if mountpoint -q "$card"; then umount "$card"; fi
    # A FUSE mount may have let its loop device go with it.
    if [ -n "$loop" ]; then losetup -d "$loop" 2>/dev/null || true; fi
    rm -f "$image"
    rm -rf "$ready"
}
trap unmount EXIT
unmount
truncate -s "$image_size" "$image"
loop=$(losetup --find --show --direct-io=on "$image")
mkdir -p "$card"
if [ "$card_kind" = exfat ]; then
    mkfs.exfat "$loop" >/dev/null
    mount.exfat-fuse "$loop" "$card" >/dev/null 2>&1
    mkdir -p "$ready"
    split -b "$part" -d -a 2 "$input" "$ready/"
    sync
else
    mkfs.ext4 -q -F "$loop"
    mount "$loop" "$card"
fi
if [ "$(stat -c %d "$card")" = "$(stat -c %d "$(dirname "$input")")" ]; then
    echo "bench: $card is on the same device as $input" >&2
    exit 1
fi

source "$root/bench/lib/timed.sh"
# Removed outputs cost the disk work for some seconds after sync returns; each timed run
# starts once that has settled.
settle() { drop_caches; sleep 5; }
peak="$work/destination-peak"

splits=() ours=() verified=() peaks=() copies=()
run_split() { clean; mkdir -p "$card/split"; settle; splits+=("$(timed split -b "$part" -d -a 2 "$input" "$card/split/")"); }
run_ours() { clean; settle; ours+=("$(timed "$tool" --copy --to "$card" "$input")"); }
run_verified() {
    clean
    settle
    verified+=("$(timed /usr/bin/time -f %M -o "$peak" "$tool" --copy --to "$card" --verify "$input")")
    peaks+=("$(cat "$peak")")
}
run_cp() { clean; mkdir -p "$card/split"; settle; copies+=("$(timed cp "$ready"/* "$card/split/")"); }
kinds=(run_split run_ours run_verified)
if [ "$card_kind" = exfat ]; then kinds+=(run_cp); fi
for ((i = 0; i < rounds; i++)); do
    echo "round $((i + 1)) of $rounds ..." >&2
    for ((k = 0; k < ${#kinds[@]}; k++)); do "${kinds[(i + k) % ${#kinds[@]}]}"; done
done
clean
rm -f "$peak"

copy_ratios=() verify_ratios=() cp_ratios=()
for ((i = 0; i < rounds; i++)); do
    copy_ratios+=("$(ratio "${ours[i]}" "${splits[i]}")")
    verify_ratios+=("$(ratio "${verified[i]}" "${splits[i]}")")
    if [ "$card_kind" = exfat ]; then cp_ratios+=("$(ratio "${ours[i]}" "${copies[i]}")"); fi
done
source_fs=$(df --output=fstype "$input" | tail -n 1)
echo
into="ext4 on $loop (direct I/O)"
if [ "$card_kind" = exfat ]; then into="exFAT through FUSE (exfat-fuse) on $loop (direct I/O)"; fi
echo "file: $size bytes (0xFFFF0000 + 1 GiB) of random data on $source_fs, into $into at $card"
echo "$rounds rounds, page cache dropped before each run; medians"
printf '%-48s %8.2f s\n' "split -b 4294901760 -d -a 2 into it + sync" "$(median "${splits[@]}")"
printf '%-48s %8.2f s   ours / split = %s  (target <= 1.00)\n' "quorvel-split --copy --to" \
    "$(median "${ours[@]}")" "$(median "${copy_ratios[@]}")"
printf '%-48s %8.2f s   ours / split = %s  (target <= 1.60)\n' "quorvel-split --copy --to --verify" \
    "$(median "${verified[@]}")" "$(median "${verify_ratios[@]}")"
if [ "$card_kind" = exfat ]; then
    printf '%-48s %8.2f s   ours --copy --to / cp = %s  (target <= 0.90)\n' \
        "cp of the parts made beforehand + sync" "$(median "${copies[@]}")" "$(median "${cp_ratios[@]}")"
fi
highest=$(printf '%s\n' "${peaks[@]}" | sort -g | tail -n 1)
printf '%-48s %8.1f MiB  (target <= 16 MiB)\n' "highest peak resident memory of --verify" \
    "$(echo "$highest / 1024" | bc -l)"
echo "runs (s): split ${splits[*]} | ours ${ours[*]} | verified ${verified[*]}"
echo "ratios per round: ours ${copy_ratios[*]} | verified ${verify_ratios[*]}"
if [ "$card_kind" = exfat ]; then
    echo "runs (s): cp ${copies[*]} | ratios per round: ours / cp ${cp_ratios[*]}"
fi
