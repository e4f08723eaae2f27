#!/usr/bin/env bash
# Builds everything and runs every test.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/build.sh"
build="${BUILD_DIR:-$root/build}"
ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)"
# The package installer waits for another package run's locks instead of failing.
"$root/scripts/tests/install-deps-waits-for-locks.sh"
"$root/scripts/test-sanitizers.sh"  # the same tests built with ASan and UBSan, in build-sanitize/
# The whole core cross-built for Windows (its libraries from Debian's sources), its tests under Wine.
"$root/scripts/test-windows.sh"
