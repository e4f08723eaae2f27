#!/usr/bin/env bash
# Installs what the build needs, builds everything and runs the launcher with these
# arguments (none: the window, which needs a display).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/build.sh"
build="${BUILD_DIR:-$root/build}"
exec "$build/quorvale" "$@"
