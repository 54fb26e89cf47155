#!/usr/bin/env bash
# Runs the command-line programs of a build on a table of cases and writes, for each case,
# its standard output, standard error, exit status and the files it left, with the scratch
# folder's path replaced by a fixed token: two builds' tables can then be compared with
# `diff -r`. The cases run at the real part size on sparse files, in a tmpfs of a fixed size
# mounted for the run (so that every free-space figure is the same from run to run), with a
# small one beside it for the refusals for room. Cancels and a killed split come from strace
# injecting a signal at a chosen system call. Needs root (to mount) and strace.
#   scripts/output_table.sh BUILD_DIR OUT_DIR
set -euo pipefail
if [ $# -ne 2 ]; then
    echo "usage: $0 BUILD_DIR OUT_DIR" >&2
    exit 2
fi
build=$(cd "$1" && pwd)
out=$2
split="$build/cli/quorvel-split"
join="$build/cli/quorvel-join"
for program in "$split" "$join" /usr/bin/strace; do
    [ -x "$program" ] || {
        echo "$0: $program is missing" >&2
        exit 1
    }
done
mkdir -p "$out"
out=$(cd "$out" && pwd)
rm -f "$out"/*.txt

scratch=$(mktemp -d /dev/shm/output-table.XXXXXX)
vol="$scratch/vol"
small="$scratch/small"
mkdir "$vol" "$small"
cleanup() {
    cd /
    umount "$vol" 2>/dev/null || true
    umount "$small" 2>/dev/null || true
    rm -rf "$scratch"
}
trap cleanup EXIT
# Room for one part and its copy at a time; each case removes what it made.
mount -t tmpfs -o size=9g,mode=0755 tmpfs "$vol"
mount -t tmpfs -o size=64m,mode=0755 tmpfs "$small"

S=$((0xFFFF0000))
case_number=0
case_dir=

# A fresh folder for the next case, on the large volume, or on the small one with "small".
fresh() {
    case_number=$((case_number + 1))
    local base=$vol
    [ "${1:-}" = small ] && base=$small
    rm -rf "${vol:?}"/* "${small:?}"/*
    # What a program that just ended held open is freed once it is gone: every case starts
    # from the same free space.
    local tries=0
    while [ "$(stat -f -c '%f' "$vol")" != "$(stat -f -c '%b' "$vol")" ] ||
        [ "$(stat -f -c '%f' "$small")" != "$(stat -f -c '%b' "$small")" ]; do
        tries=$((tries + 1))
        if [ "$tries" -gt 3000 ]; then
            echo "$0: the scratch volumes were not freed before case $case_number" >&2
            exit 1
        fi
        sleep 0.01
    done
    case_dir="$base/case"
    mkdir "$case_dir"
    cd "$case_dir"
}

# A sparse .nsp file of `size` bytes.
nsp() {
    truncate -s "$2" "$1"
}

# Runs the command, in the case's folder, and records it as case NAME.
record() {
    local name=$1
    shift
    local file
    file=$(printf '%s/%02d-%s.txt' "$out" "$case_number" "$name")
    local status=0
    "$@" >"$scratch/stdout" 2>"$scratch/stderr" </dev/null || status=$?
    {
        echo "## command"
        printf '%q ' "$@" | sed -e "s#$build/cli/##g"
        echo
        echo "## stdout"
        cat "$scratch/stdout"
        echo "## stderr"
        cat "$scratch/stderr"
        echo "## exit status"
        echo "$status"
        echo "## left"
        (cd "$vol" && find . -mindepth 1 -printf '%p %s\n' | sort)
        (cd "$small" && find . -mindepth 1 -printf 'small:%p %s\n' | sort)
    } | sed -e "s#$scratch#SCRATCH#g" >"$file"
}

# A complete folder of parts of a file S + 5 bytes long, made by hand where no split has room.
parts_folder() {
    mkdir G_split.nsp
    truncate -s "$S" G_split.nsp/00
    truncate -s 5 G_split.nsp/01
}

# strace that injects `signal` at the `when`-th call of `syscall`, quietly, in place of the
# shell that calls it.
at_call() {
    local syscall=$1 when=$2 signal=$3
    shift 3
    exec strace -f -qq -o /dev/null -e trace="$syscall" -e inject="$syscall:signal=$signal:when=$when" "$@"
}

# The `when`-th call of `syscall` fails with `code`.
failing_call() {
    local syscall=$1 when=$2 code=$3
    shift 3
    strace -f -qq -o /dev/null -e trace="$syscall" -e inject="$syscall:error=$code:when=$when" "$@"
}

# Whether every thread of process `pid` is stopped.
all_stopped() {
    local task state
    for task in /proc/"$1"/task/*; do
        state=$(awk '{ print $3 }' "$task/stat" 2>/dev/null || true)
        [ "$state" = T ] || [ "$state" = t ] || return 1
    done
    return 0
}

# The user's cancel by `signal` at the `when`-th call of `syscall`: the program is stopped
# there (the signal would reach a worker, which blocks it), sent the signal as a process, and
# let go. Answers the program's exit status.
cancel_at() {
    local syscall=$1 when=$2 signal=$3
    shift 3
    at_call "$syscall" "$when" SIGSTOP "$@" &
    local tracer=$! program='' tries=0
    while :; do
        program=$(pgrep -P "$tracer" | head -n 1 || true)
        # Twice, a moment apart: strace holds a thread briefly at each call it traces.
        [ -n "$program" ] && all_stopped "$program" && sleep 0.05 && all_stopped "$program" &&
            break
        tries=$((tries + 1))
        if [ "$tries" -gt 6000 ]; then
            echo "$0: ${*:1:2} never reached call $when of $syscall" >&2
            kill -KILL "$tracer"
            return 1
        fi
        sleep 0.01
    done
    kill "-$signal" "$program"
    kill -CONT "$program"
    # A thread that stopped only after the first SIGCONT came is let go too.
    tries=0
    while [ "$tries" -lt 100 ] && all_stopped "$program"; do
        sleep 0.05
        kill -CONT "$program" 2>/dev/null || true
        tries=$((tries + 1))
    done
    local status=0
    wait "$tracer" || status=$?
    return "$status"
}

# A folder that a split in place left when it was killed at its first cut: its last part
# written, "00" not yet cut behind it. Of two parts, or with "long" of three, part 01 still
# to copy.
interrupted_folder() {
    local size=$((S + 5))
    [ "${1:-}" = long ] && size=$((2 * S + 5))
    nsp G.nsp "$size"
    { (at_call ftruncate 1 SIGKILL "$split" -i G.nsp >/dev/null 2>&1) || true; } 2>/dev/null
}

fresh
nsp G.nsp $((S + 5))
record split-copy "$split" G.nsp

fresh
nsp G.nsp $((2 * S + 5))
record split-in-place "$split" -i G.nsp

fresh
nsp G.nsp $((S + 5))
mkdir out
record split-copy-to "$split" -c --to out G.nsp

fresh
nsp G.nsp $((S + 5))
record split-copy-verify "$split" -c --verify G.nsp

fresh
nsp G.nsp $((S + 5))
"$split" -i G.nsp >/dev/null
record join-copy "$join" -c G_split.nsp

fresh
nsp G.nsp $((2 * S + 5))
"$split" -i G.nsp >/dev/null
record join-in-place "$join" -i G_split.nsp

fresh
nsp G.nsp $((S + 5))
"$split" -i G.nsp >/dev/null
record join-in-place-verify "$join" -i --verify G_split.nsp

fresh
interrupted_folder
record resume "$split" --resume G_split.nsp

fresh
interrupted_folder
record undo "$join" -i G_split.nsp

fresh
interrupted_folder
nsp G.nsp $((S + 5))
record interrupted-read-back-by-a-split "$split" -i G.nsp

fresh
interrupted_folder
record interrupted-read-back-by-a-join-copy "$join" -c G_split.nsp

fresh
interrupted_folder
record interrupted-read-back-json "$split" --json --resume G_split.nsp

fresh
nsp G.nsp $((2 * S + 5))
record cancel-split-in-place cancel_at ftruncate 1 SIGINT "$split" -i G.nsp

fresh
nsp G.nsp $((2 * S + 5))
record cancel-split-in-place-json cancel_at ftruncate 1 SIGTERM "$split" --json -i G.nsp

fresh
nsp G.nsp $((S + 5))
record cancel-split-copy cancel_at pwrite64 1 SIGINT "$split" -c G.nsp

fresh
nsp G.nsp $((2 * S + 5))
"$split" -i G.nsp >/dev/null
record cancel-join-in-place cancel_at pwrite64 1 SIGINT "$join" -i G_split.nsp

fresh
nsp G.nsp $((S + 5))
"$split" -i G.nsp >/dev/null
record cancel-join-copy cancel_at pwrite64 1 SIGHUP "$join" -c G_split.nsp

fresh
interrupted_folder long
record cancel-resume cancel_at pwrite64 1 SIGINT "$split" --resume G_split.nsp

fresh small
nsp G.nsp $((S + 5))
record room-split-copy "$split" -c G.nsp

fresh small
nsp G.nsp $((2 * S + 5))
record room-split-in-place "$split" -i G.nsp

fresh small
nsp G.nsp $((S + 5))
record room-split-copy-json "$split" --json G.nsp

fresh
nsp G.nsp $((S + 5))
record room-split-copy-to-chosen-folder "$split" -c --to "$small" G.nsp

fresh
nsp A.nsp $((S + 5))
nsp B.nsp $((S + 5))
record room-split-copy-to-for-several "$split" -c --to "$small" A.nsp B.nsp

fresh small
parts_folder
record room-join-copy "$join" -c G_split.nsp

fresh small
parts_folder
record room-join-in-place "$join" -i G_split.nsp

fresh
nsp G.nsp $((S + 5))
record bad-argument-split "$split" --fast G.nsp

fresh
record bad-argument-join "$join" -c

fresh
nsp G.txt 100
record bad-argument-not-nsp "$split" G.txt

fresh
record missing-file "$split" -i Missing.nsp

fresh
record missing-folder "$join" -i Missing_split.nsp

fresh
nsp G.nsp 1000
record under-the-part-size "$split" -c G.nsp

fresh
nsp G.nsp $((2 * S + 5))
"$split" -i G.nsp >/dev/null
truncate -s 7 G_split.nsp/01
record changed-part-join "$join" -c G_split.nsp

fresh
interrupted_folder
truncate -s $((S + 9)) G_split.nsp/00
record changed-file-resume "$split" --resume G_split.nsp

fresh
nsp A.nsp $((S + 5))
nsp B.nsp $((2 * S + 5))
nsp C.nsp 1000
record several-in-place "$split" -i A.nsp Missing.nsp B.nsp C.nsp

fresh
nsp A.nsp $((S + 5))
nsp B.nsp 1000
record several-json "$split" --json -i A.nsp B.nsp Missing.nsp

fresh
nsp A.nsp $((S + 5))
record several-same-file "$split" -i A.nsp ./A.nsp

fresh
nsp A.nsp $((2 * S + 5))
nsp B.nsp $((S + 5))
record several-cancelled cancel_at ftruncate 1 SIGINT "$split" -i A.nsp B.nsp

fresh
nsp A.nsp $((2 * S + 5))
nsp B.nsp $((S + 5))
record several-one-failed-after-its-move failing_call pwrite64 1 EIO "$split" -i A.nsp B.nsp

fresh
nsp A.nsp $((S + 5))
nsp C.nsp 1000
record several-one-failed-before-its-first-byte failing_call pwrite64 1 ENOSPC "$split" -c A.nsp C.nsp

fresh small
nsp A.nsp $((S + 5))
nsp B.nsp $((S + 5))
record several-copies-refused-for-room "$split" -c A.nsp B.nsp

fresh
nsp G.nsp $((S + 5))
record quiet-in-place "$split" --quiet -i G.nsp

fresh
nsp G.nsp $((S + 5))
"$split" -i G.nsp >/dev/null
record join-json "$join" --json -i G_split.nsp

cd /
echo "$case_number cases in $out"
