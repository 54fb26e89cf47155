#!/usr/bin/env bash
# Sets up, builds and runs every test in build/, and builds everything again with
# AddressSanitizer, UndefinedBehaviorSanitizer and warnings as errors in build-asan/ and runs
# the tests there too, but those at the real part size. The sanitizer build, format and
# clang-tidy run while the first pass runs. Fails when either pass or a check fails; a table
# of how long each phase took is the last output. Arguments go to both runs of ctest.
#   ./test.sh --quick   builds build/ and runs its tests but those at the real part size and
#                       the package's: under a minute, for a change in progress
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
jobs=$(nproc)
quick=no
if [ "${1:-}" = "--quick" ]; then
    quick=yes
    shift
fi

phases=()
started=$SECONDS
phase_start=$SECONDS
# Records how long the phase that ends now took.
phase_done() {
    phases+=("$(printf '%-34s %5d s' "$1" $((SECONDS - phase_start)))")
    phase_start=$SECONDS
}
report() {
    echo
    echo "phase                               time"
    printf '%s\n' "${phases[@]}"
    printf '%-34s %5d s\n' "total" $((SECONDS - started))
}
trap report EXIT

"$root/scripts/setup.sh" --tests --no-build
phase_done "set-up"
"$root/scripts/setup.sh" --tests
phase_done "build"

if [ "$quick" = yes ]; then
    cd "$root/build"
    status=0
    ctest --output-on-failure --parallel "$jobs" -LE 'real-size|package' "$@" || status=$?
    phase_done "tests but real-size and package"
    exit "$status"
fi

# The sanitizer pass, built and run beside the first: its tests are the small ones, which
# spend CPU, while those of the first pass at the real part size mostly wait for the disk.
asan="$root/build-asan"
asan_log=$(mktemp)
asan_times=$(mktemp)
# A process group of its own, so that an early end stops the whole pass.
set -m
(
    set -e
    begin=$SECONDS
    cmake -S "$root" -B "$asan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVEL_BUILD_TESTS=ON \
        -DQUORVEL_SANITIZE=address,undefined -DQUORVEL_WERROR=ON >/dev/null
    cmake --build "$asan" --parallel "$jobs" -- --no-print-directory >/dev/null
    echo "build (sanitizers, beside the rest) $((SECONDS - begin))" >"$asan_times"
    begin=$SECONDS
    # A report ends the process with status 70, which no test expects of a program, so a
    # test that checks a child's exit status cannot pass over a report in the child either.
    export ASAN_OPTIONS=detect_leaks=1:halt_on_error=1:print_stacktrace=1:exitcode=70:check_initialization_order=1:detect_stack_use_after_return=1
    export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1:exitcode=70
    export LSAN_OPTIONS=detect_leaks=1:print_suppressions=0
    cd "$asan"
    # The tests at the real part size run in the first pass only: they reach no code that
    # the same cases with small parts miss here, only offsets past 4 GiB, and they would
    # spend minutes of disk time under the sanitizers.
    status=0
    ctest --output-on-failure --parallel "$jobs" --timeout 1500 -LE real-size "$@" || status=$?
    echo "tests (sanitizers) $((SECONDS - begin))" >>"$asan_times"
    exit "$status"
) >"$asan_log" 2>&1 &
asan_pid=$!
set +m
trap 'kill -- -"$asan_pid" 2>/dev/null || true; rm -f "$asan_log" "$asan_times"; report' EXIT

# Format and clang-tidy beside the first pass too: they spend CPU while its chain at the
# real part size waits for the disk.
checks_log=$(mktemp)
checks_time=$(mktemp)
set -m
(
    set -e
    begin=$SECONDS
    "$root/scripts/format.sh" --check
    "$root/scripts/tidy.sh"
    echo $((SECONDS - begin)) >"$checks_time"
) >"$checks_log" 2>&1 &
checks_pid=$!
set +m
trap 'kill -- -"$asan_pid" -"$checks_pid" 2>/dev/null || true
rm -f "$asan_log" "$asan_times" "$checks_log" "$checks_time"; report' EXIT

status=0
(cd "$root/build" && ctest --output-on-failure --parallel "$jobs" --timeout 1500 "$@") || status=$?
phase_done "tests"

checks_status=0
wait "$checks_pid" || checks_status=$?
phase_done "waiting for format and clang-tidy"
echo
echo "Format and clang-tidy (beside the tests):"
cat "$checks_log"
phases+=("$(printf '%-34s %5s s' "format and clang-tidy (beside)" "$(cat "$checks_time")")")

asan_status=0
wait "$asan_pid" || asan_status=$?
phase_done "waiting for the sanitizer pass"
echo
echo "The sanitizer pass (build-asan/):"
cat "$asan_log"
while read -r line; do
    phases+=("$(printf '%-34s %5d s' "${line% *}" "${line##* }")")
done <"$asan_times"
[ "$status" -eq 0 ] && [ "$checks_status" -eq 0 ] && [ "$asan_status" -eq 0 ]
