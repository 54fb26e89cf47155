#!/usr/bin/env bash
# Splits a multi-GB file with quorvel-split and with standard tools in one run, runs
# alternating, and prints median wall times, ratios against ours and our peak memory.
#
#   bench/bench.sh            (BENCH_DIR=… to work elsewhere, BENCH_RUNS=… for more runs)
#
# Every timed command is followed by sync, and ours syncs its parts itself, so each time
# is that of data on the disk. When run as root, the page cache is dropped before each
# run so that every run reads its input from the disk.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
tool="$root/build/cli/quorvel-split"
"$root/scripts/setup.sh" bc time >/dev/null
work=${BENCH_DIR:-$root/bench/work}
runs=${BENCH_RUNS:-3}
part=$((0xFFFF0000))
size=$((2 * part + 1073741824))
mkdir -p "$work"
input="$work/input.nsp"

need=$((3 * size + part))
free=$(df --output=avail -B1 "$work" | tail -n 1)
if [ "$free" -lt "$need" ]; then
    echo "bench: needs $need bytes free in $work, has $free" >&2
    exit 1
fi
if [ ! -f "$input" ] || [ "$(stat -c %s "$input")" -ne "$size" ]; then
    echo "making $size bytes of random data in $input ..."
    head -c "$size" /dev/urandom >"$input.tmp" && mv "$input.tmp" "$input"
fi

drop_caches() {
    sync
    if [ -w /proc/sys/vm/drop_caches ]; then echo 3 >/proc/sys/vm/drop_caches; fi
}
# Deleted outputs and fresh copies cost this disk work for some seconds after sync
# returns; each timed run starts once that has settled.
settle() { drop_caches; sleep 5; }
now() { date +%s.%N; }
# Runs the command and sync; prints the seconds they took.
timed() {
    local start end
    start=$(now)
    "$@" >/dev/null
    sync
    end=$(now)
    echo "$end - $start" | bc -l
}
median() { printf '%s\n' "$@" | sort -g | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }
ratio() { echo "scale=3; $1 / $2" | bc -l; }
clean() { rm -rf "$work/input_split.nsp" "$work/split" "$work/cp.nsp" "$work/ip"; sync; }
fresh_copy() { mkdir -p "$work/ip"; cp --reflink=never "$input" "$work/ip/input.nsp"; }

ours=() splits=() cps=() inplace=() dds=()
run_ours() { clean; settle; ours+=("$(timed "$tool" --copy "$input")"); }
run_split() { clean; mkdir -p "$work/split"; settle; splits+=("$(timed split -b "$part" -d -a 2 "$input" "$work/split/")"); }
run_cp() { clean; settle; cps+=("$(timed cp "$input" "$work/cp.nsp")"); }
run_inplace() { clean; fresh_copy; settle; inplace+=("$(timed "$tool" --in-place "$work/ip/input.nsp")"); }
run_dd() { clean; fresh_copy; settle; dds+=("$(timed dd if="$work/ip/input.nsp" of="$work/ip/tail" bs=1M skip="$part" iflag=skip_bytes status=none)"); }
copiers=(run_ours run_split run_cp)
for ((i = 0; i < runs; i++)); do
    echo "run $((i + 1)) of $runs ..." >&2
    # The order turns each run, so that no tool always comes right after the deletion of
    # the last one's output, which this disk pays for in the following seconds.
    for ((k = 0; k < ${#copiers[@]}; k++)); do "${copiers[(i + k) % ${#copiers[@]}]}"; done
    if ((i % 2)); then run_dd; run_inplace; else run_inplace; run_dd; fi
done
clean

small="$work/small.nsp"
small_times=()
for ((i = 1; i <= runs; i++)); do
    rm -rf "$work/small_split.nsp"
    truncate -s $((part + 1)) "$small"
    sync
    small_times+=("$(timed "$tool" --in-place "$small")")
done
rm -rf "$work/small_split.nsp"

peak_big=$( { /usr/bin/time -f %M "$tool" --copy "$input" >/dev/null; } 2>&1 | tail -n 1)
clean
truncate -s $((part + 1)) "$small"
peak_small=$( { /usr/bin/time -f %M "$tool" --copy "$small" >/dev/null; } 2>&1 | tail -n 1)
rm -rf "$work/small_split.nsp" "$small"

m_ours=$(median "${ours[@]}"); m_split=$(median "${splits[@]}"); m_cp=$(median "${cps[@]}")
m_ip=$(median "${inplace[@]}"); m_dd=$(median "${dds[@]}"); m_small=$(median "${small_times[@]}")
fs=$(df --output=fstype "$work" | tail -n 1)
echo
echo "file: $size bytes (2 x 0xFFFF0000 + 1 GiB) of random data on $fs; $runs runs each, median wall time"
printf '%-52s %8.2f s\n' "quorvel-split --copy" "$m_ours"
printf '%-52s %8.2f s   ours / it = %s  (target <= 1.00)\n' "split -b 4294901760 -d -a 2 + sync" "$m_split" "$(ratio "$m_ours" "$m_split")"
printf '%-52s %8.2f s   ours / it = %s  (target <= 1.10)\n' "cp + sync" "$m_cp" "$(ratio "$m_ours" "$m_cp")"
printf '%-52s %8.2f s\n' "quorvel-split --in-place" "$m_ip"
printf '%-52s %8.2f s   ours / it = %s  (target <= 1.10)\n' "dd of the last size - 0xFFFF0000 bytes, bs=1M + sync" "$m_dd" "$(ratio "$m_ip" "$m_dd")"
printf '%-52s %8.0f ms  (target < 100 ms)\n' "quorvel-split --in-place, 0xFFFF0000 + 1 bytes" "$(echo "$m_small * 1000" | bc -l)"
printf '%-52s %8.1f MiB on the big file, %.1f MiB on 0xFFFF0000 + 1 bytes (target <= 16 MiB, the same)\n' \
    "peak resident memory of --copy" "$(echo "$peak_big / 1024" | bc -l)" "$(echo "$peak_small / 1024" | bc -l)"
echo "runs (s): ours ${ours[*]} | split ${splits[*]} | cp ${cps[*]} | in place ${inplace[*]} | dd ${dds[*]}"
