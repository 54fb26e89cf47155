#!/usr/bin/env bash
# Installs what the build needs and is missing, then configures and builds.
# Usage: scripts/setup.sh [--tests] [extra Debian packages...]
#   --tests   also build the tests (and install GoogleTest and xfsprogs for them)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

tests=OFF
if [ "${1:-}" = "--tests" ]; then
    tests=ON
    shift
    # xfsprogs for the extent-sharing test on a loop-mounted XFS image.
    set -- libgtest-dev googletest xfsprogs "$@"
fi
packages=(cmake make g++ pkg-config qt6-base-dev qt6-base-dev-tools libgl-dev "$@")
missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
        missing+=("$package")
done
if ((${#missing[@]})); then
    echo "Installing: ${missing[*]}"
    as_root=()
    [ "$(id -u)" -eq 0 ] || as_root=(sudo)
    "${as_root[@]}" apt-get update -qq
    "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
        apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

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
cmake --build "$build" --parallel "$(nproc)" "${targets[@]}" -- --no-print-directory
