#!/usr/bin/env bash
# Builds the core's and the launcher's test programs (the window's under Xvfb too) with
# AddressSanitizer and UndefinedBehaviorSanitizer (CMake setting QUORVALE_SANITIZE) into
# build-sanitize/ (or $BUILD_DIR_SANITIZE) and runs them under CTest. Any report of either sanitizer ends the
# program that made it, so the test fails. BUILD_JOBS caps the parallel jobs (default: nproc).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD_DIR_SANITIZE:-$root/build-sanitize}"
jobs="${BUILD_JOBS:-$(nproc)}"

# Single tests left out, by name: "name|reason".
skipped=(
    "AgentTest.AnUnreadableAgentFailsWithoutDownloading|leaves the program no file descriptor, \
and the sanitizers' runtime needs some of its own: it checks that memory is readable through \
a pipe, so the check of a virtual call fails and ends the program"
)

started=$SECONDS
# Debug: it builds in about two thirds of the time of RelWithDebInfo, and the tests, which
# wait on servers and files far more than they compute, run as fast; reports name exact lines.
if [[ ! -f "$build/build.ninja" ]]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUORVALE_SANITIZE=ON \
        >/dev/null
fi
cmake --build "$build" --parallel "$jobs"
built=$((SECONDS - started))
echo "test-sanitizers: built in $built s"

regex=""
for entry in "${skipped[@]}"; do
    name="${entry%%|*}"
    echo "test-sanitizers: skipped $name: ${entry#*|}"
    # Exact names: every character that means something in a regular expression is escaped.
    escaped="$(printf '%s' "$name" | sed 's/[][\.*^$+?(){}|]/\\&/g')"
    regex+="${regex:+|}$escaped"
done

# Leaks are checked too; the use of a stack frame after its return is caught as well.
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
tests_started=$SECONDS
status=0
# A program that a sanitizer ends leaves its fake servers running, and they hold CTest's pipe:
# the time limit (the slowest test takes about 12 s here) turns that wait into a failure.
ctest --test-dir "$build" --output-on-failure --parallel "$jobs" --timeout 300 \
    ${regex:+--exclude-regex "^($regex)\$"} || status=$?
echo "test-sanitizers: built in $built s, tests ran in $((SECONDS - tests_started)) s"
exit "$status"
