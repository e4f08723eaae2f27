#!/usr/bin/env bash
# The window's workers under Wine on a loaded machine: with busy loops on twice as many
# processes as there are cores, 8 copies at once of the window's worker tests
# (GUI_TESTS LauncherApp.*), then 8 copies at once of the platform layer's thread-start
# tests (PLATFORM_TESTS DetachedThread.*), each copy repeating its tests 10 times. Every run
# must pass, and a test waits at most WAIT seconds for a started thread
# (WINDLASS_TEST_THREAD_WAIT_SECONDS), so that a start that stalls fails instead of being
# waited out. A copy that has not ended after LIMIT seconds is stopped and fails.
#   wine_loaded_workers_test.sh LOG_DIR GUI_TESTS PLATFORM_TESTS
# Each copy's output is kept as LOG_DIR/<group>-<copy>.log.
# Environment: WINDLASS_WINE (the Wine loader), WINEPREFIX (the test run's prefix, made by
# scripts/test-windows.sh); LOADED_WAIT_SECONDS (WAIT, default 5) and LOADED_LIMIT_SECONDS
# (LIMIT, default 120) for measuring by hand.
#
# Run once: a second try would hide a stall that the first one met (scripts/test-windows.sh
# runs it apart from the tests it tries twice).
set -euo pipefail
logs="$1"
gui_tests="$2"
platform_tests="$3"
wine="${WINDLASS_WINE:-/usr/lib/wine/wine64}"
: "${WINEPREFIX:?the Wine prefix of the test run (scripts/test-windows.sh)}"
wait_seconds="${LOADED_WAIT_SECONDS:-5}"
limit="${LOADED_LIMIT_SECONDS:-120}"
copies=8
repeats=10

fail() {
    echo "loaded workers test: $*" >&2
    exit 1
}
[ -f "$WINEPREFIX/system.reg" ] || fail "no Wine prefix in $WINEPREFIX"
mkdir -p "$logs"

busy=()
copy_runners=()
cleanup() {
    # Only what this script started, by id: the copies still running (their timeout
    # processes pass the signal on to them), then the busy loops.
    local pid file
    for file in "$logs"/*.pid; do
        [ -f "$file" ] && kill "$(cat "$file")" 2>/dev/null || true
    done
    for pid in "${busy[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    for pid in "${copy_runners[@]}" "${busy[@]}"; do
        wait "$pid" 2>/dev/null || true
    done
    rm -f "$logs"/*.pid
}
trap cleanup EXIT
trap 'exit 143' TERM INT

loops=$((2 * $(nproc)))
for ((i = 0; i < loops; i++)); do
    (while :; do :; done) &
    busy+=($!)
done
echo "loaded workers test: $loops busy loops on $(nproc) cores"

failed=()
# Runs the copies of EXE with the gtest filter FILTER at once, named GROUP in the logs.
run_group() {
    local group="$1" exe="$2" filter="$3"
    local i began=$SECONDS group_passed=0 group_longest=0
    for ((i = 1; i <= copies; i++)); do
        rm -f "$logs/$group-$i".*
        # Each copy notes its own status and time beside its log, and its process for the
        # cleanup.
        (
            started=$SECONDS
            WINDLASS_TEST_THREAD_WAIT_SECONDS="$wait_seconds" timeout --kill-after=10 "$limit" \
                "$wine" "$exe" --gtest_filter="$filter" --gtest_repeat="$repeats" \
                >"$logs/$group-$i.log" 2>&1 </dev/null &
            echo $! >"$logs/$group-$i.pid"
            status=0
            wait $! || status=$?
            rm -f "$logs/$group-$i.pid"
            echo "$status $((SECONDS - started))" >"$logs/$group-$i.status"
        ) &
        copy_runners+=($!)
    done
    for pid in "${copy_runners[@]}"; do
        wait "$pid" || true
    done
    copy_runners=()
    rm -f "$logs/$group"-*.pid
    for ((i = 1; i <= copies; i++)); do
        local log="$logs/$group-$i.log" status took
        read -r status took <"$logs/$group-$i.status" || status=unknown
        # gtest ends each repeat with a summary line, and one that lists its failed tests.
        local text ended empty failed_runs passed longest
        text="$(tr -d '\r\0' <"$log")"
        ended="$(grep -c '^\[==========\] [0-9]* tests\? from .* ran\.' <<<"$text" || true)"
        empty="$(grep -c '^\[==========\] 0 tests from' <<<"$text" || true)"
        failed_runs="$(grep -c '^\[  FAILED  \] [0-9]* tests\?, listed below:' <<<"$text" || true)"
        passed=$((ended - failed_runs))
        longest="$(sed -n 's/^\[ *\(OK\|FAILED\) *\] .* (\([0-9]*\) ms)$/\2/p' <<<"$text" |
            sort -n | tail -n 1)"
        local verdict=passed
        if [ "$status" = 124 ] || [ "$status" = 137 ]; then
            verdict="stopped after $limit s"
        elif [ "$empty" -gt 0 ]; then
            verdict="ran no test"
        elif [ "$status" != 0 ] || [ "$passed" -ne "$repeats" ]; then
            # A crash under Wine may end the program with status 0 before its last repeat.
            verdict="failed (status $status, $ended of $repeats repeats ended)"
        fi
        echo "loaded workers test: $group copy $i: $verdict in ${took:-?} s; runs passed" \
            "$passed of $repeats; longest test ${longest:-?} ms"
        group_passed=$((group_passed + passed))
        [ "${longest:-0}" -le "$group_longest" ] || group_longest="$longest"
        if [ "$verdict" != passed ]; then
            failed+=("$group copy $i ($verdict)")
            # The failures as gtest and Wine told them.
            grep -a -B1 -A3 'Failure$\|^terminate called\|^wine: Unhandled' <<<"$text" |
                head -n 24 | sed 's/^/    /' >&2 || true
        fi
    done
    echo "loaded workers test: $group: $group_passed of $((copies * repeats)) runs passed," \
        "longest test $group_longest ms, all copies ended within $((SECONDS - began)) s"
}

run_group window "$gui_tests" 'LauncherApp.*'
run_group platform "$platform_tests" 'DetachedThread.*'

if [ "${#failed[@]}" -gt 0 ]; then
    fail "under load these copies failed: $(printf '%s; ' "${failed[@]}")logs in $logs"
fi
echo "loaded workers test: all $((2 * copies * repeats)) runs passed, none waited over" \
    "$wait_seconds s for a thread"
