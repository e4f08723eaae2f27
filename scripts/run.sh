#!/usr/bin/env bash
# Builds everything and runs the launcher. The launcher's entry point does not
# exist yet: until it does, this builds the launcher core and its tools and says so.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/build.sh"
build="${BUILD_DIR:-$root/build}"
exec "$build/quorvale" "$@"
