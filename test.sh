#!/usr/bin/env bash
# Sets up, builds and runs every test in build/, then builds everything again with
# AddressSanitizer, UndefinedBehaviorSanitizer and warnings as errors in build-asan/ and
# runs the tests there too. Fails when either pass fails; the summary of the last ctest
# is the last output. Arguments go to both runs of ctest.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
"$root/scripts/setup.sh" --tests
"$root/scripts/format.sh" --check
"$root/scripts/tidy.sh"
(cd "$root/build" && ctest --output-on-failure --timeout 1500 "$@")

asan="$root/build-asan"
cmake -S "$root" -B "$asan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVEL_BUILD_TESTS=ON \
    -DQUORVEL_SANITIZE=address,undefined -DQUORVEL_WERROR=ON >/dev/null
cmake --build "$asan" --parallel "$(nproc)" -- --no-print-directory

# A report ends the process with status 70, which no test expects of a program, so a test
# that checks a child's exit status cannot pass over a report in the child either.
export ASAN_OPTIONS=detect_leaks=1:halt_on_error=1:print_stacktrace=1:exitcode=70:check_initialization_order=1:detect_stack_use_after_return=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1:exitcode=70
export LSAN_OPTIONS=detect_leaks=1:print_suppressions=0
cd "$asan"
# Three tests at the real part size are left to the first pass: they take minutes of disk
# time and reach no code that this pass misses. The command line's split a copy at that
# size runs the same job; its split in place at that size and the small-part crash test
# run what the crash test at the real size kills; the card tests with small parts run what
# the real-size split onto exFAT through FUSE does.
exec ctest --output-on-failure --timeout 1500 \
    -E '^(RealPartSize\.SplitACopyOfOnePartAndOneByte|CrashSafety\.TheCommandLineKilledAtTheRealPartSize|CardCommands\.RealSizePartsGoOntoExfatThroughFuse)$' "$@"
