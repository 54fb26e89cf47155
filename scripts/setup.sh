#!/usr/bin/env bash
# Installs what the build needs and is missing, then configures and builds.
# Usage: scripts/setup.sh [--tests] [--no-build] [extra Debian packages...]
#   --tests     also build the tests (and install what they use: GoogleTest, xfsprogs, the
#               FAT32, exFAT and ext4 tools and FUSE drivers of the card tests, libfuse3, the
#               tools that check the installed files and the Debian package)
#   --no-build  only install what is missing
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

tests=OFF
build_too=yes
while [ $# -gt 0 ]; do
    case "$1" in
    --tests) tests=ON ;;
    --no-build) build_too=no ;;
    *) break ;;
    esac
    shift
done
if [ "$tests" = ON ]; then
    # xfsprogs for the extent-sharing test on a loop-mounted XFS image; the FUSE drivers,
    # mkfs and fsck of FAT32, exFAT and ext4 and mtools for the cards mounted as desktops
    # mount them; libfuse3-dev for the tests' own volume, whose reads wait at a gate; strace
    # to kill a job at a chosen system call; the rest for the checks of what
    # `cmake --install` and `cpack` make.
    set -- libgtest-dev googletest xfsprogs fuse3 libfuse3-dev fusefat dosfstools mtools exfat-fuse \
        exfatprogs fuse2fs e2fsprogs bindfs desktop-file-utils appstream man-db dpkg-dev file \
        bash-completion shared-mime-info strace "$@"
fi
# libqt6svg6 draws the SVG icon at run time; librsvg2-bin renders its bitmap at build time;
# liburing-dev builds bench/copy_shapes, which measures io_uring against the copy's shape.
# qt6-l10n-tools: lupdate, which makes the catalogue of the window's texts.
source "$root/scripts/packages.sh"
ensure_packages cmake make g++ pkg-config qt6-base-dev qt6-base-dev-tools qt6-l10n-tools libgl-dev \
    libqt6svg6 librsvg2-bin \
    liburing-dev "$@"
[ "$build_too" = yes ] || exit 0

build="$root/build"
targets=()
if [ "$tests" = ON ]; then
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVEL_BUILD_TESTS=ON >/dev/null
else
    # An existing build keeps its tests; a new one is made without them.
    [ -f "$build/CMakeCache.txt" ] ||
        cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVEL_BUILD_TESTS=OFF >/dev/null
    targets=(--target quorvel quorvel-split quorvel-join)
fi
# The build's own output is shown only when it fails; when there is work to do, one line
# says so as it starts.
log=$(mktemp)
trap 'rm -f "$log"' EXIT
if ! cmake --build "$build" --parallel "$(nproc)" "${targets[@]}" -- --no-print-directory 2>&1 |
    tee "$log" |
    awk '!said && /(Building|Linking|Generating) / { print "building…" > "/dev/stderr"; said = 1 }'; then
    cat "$log" >&2
    exit 1
fi
