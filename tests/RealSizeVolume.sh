#!/usr/bin/env bash
# The volume the tests at the real part size write to: an ext4 file system on a sparse
# image on the disk, loop-mounted without discard. Each of those tests writes and removes
# parts of 4 GiB many times; on a disk mounted with discard every such removal costs
# seconds, here it costs nothing, and the image, removed once at the end, pays it once.
# Where no loop mount can be made the folder is a plain one on the disk.
#   RealSizeVolume.sh mount DIR     makes DIR/volume (and DIR/volume.img)
#   RealSizeVolume.sh unmount DIR   removes both
set -uo pipefail
action=$1
dir=$2
volume="$dir/volume"
image="$dir/volume.img"
# Room for the largest test's files, dense where the programs write them; an ext4 this
# size reuses its blocks, so the image never grows past it.
size=$((16 << 30))

unmount() {
    if mountpoint -q "$volume"; then
        local device
        device=$(findmnt -n -o SOURCE --target "$volume")
        umount "$volume" || umount -l "$volume"
        case "$device" in /dev/loop*) losetup -d "$device" 2>/dev/null ;; esac
    fi
    # The image's blocks are freed, and discarded, in the background: nothing waits on it.
    if [ -e "$image" ]; then
        local gone="$image.removed.$$"
        mv "$image" "$gone" && setsid -f rm -f "$gone" </dev/null >/dev/null 2>&1
    fi
    mountpoint -q "$volume" || rm -rf "$volume"
}

plain() {
    echo "The tests at the real part size write to $volume, a folder on the disk: $1"
    mkdir -p "$volume"
    exit 0
}

case "$action" in
unmount)
    unmount
    ;;
mount)
    unmount
    mkdir -p "$volume"
    [ "$(id -u)" -eq 0 ] || plain "a loop mount needs root"
    command -v mkfs.ext4 >/dev/null && command -v losetup >/dev/null ||
        plain "no mkfs.ext4 or losetup"
    free=$(($(stat -f -c '%a * %S' "$dir")))
    [ "$free" -gt $((size + (4 << 30))) ] || plain "less than $((size >> 30)) GiB free beside"
    truncate -s "$size" "$image" || plain "cannot make $image"
    # No discard, and no zeroing behind the tests' back after the mount.
    mkfs.ext4 -q -F -E nodiscard,lazy_itable_init=1,lazy_journal_init=1 "$image" ||
        plain "mkfs.ext4 failed"
    device=$(losetup --find --show --direct-io=on "$image") || plain "losetup failed"
    if ! mount -o nodiscard,noinit_itable "$device" "$volume"; then
        losetup -d "$device"
        rm -f "$image"
        plain "the mount failed"
    fi
    chmod 1777 "$volume"
    echo "The tests at the real part size write to $volume, on $device"
    ;;
*)
    echo "usage: $0 mount|unmount DIR" >&2
    exit 2
    ;;
esac
