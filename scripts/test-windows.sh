#!/usr/bin/env bash
# Cross-builds the platform layer for Windows with MinGW-w64 and runs its tests under Wine.
# Headless: no X display is needed. The Wine prefix lives in the build folder and is
# created on the first run only (a few seconds).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD_DIR_WINDOWS:-$root/build-mingw}"
wine="${WINE:-/usr/lib/wine/wine64}"
wineserver="${WINESERVER:-/usr/lib/wine/wineserver64}"

fail() {
    echo "test-windows: $*" >&2
    exit 1
}
command -v x86_64-w64-mingw32-g++-posix >/dev/null ||
    fail "no MinGW-w64 compiler (apt-get install g++-mingw-w64-x86-64-posix)"
[ -x "$wine" ] || fail "no Wine loader at $wine (apt-get install --no-install-recommends wine64)"

cmake --no-warn-unused-cli -S "$root" -B "$build" -G Ninja -DWINDLASS_PLATFORM_ONLY=ON \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" -DWINDLASS_WINE="$wine" >/dev/null
cmake --build "$build" --parallel "$(nproc)"

export WINEPREFIX="$build/wine-prefix"
export WINEDEBUG=-all
# No Mono or Gecko installers: nothing here needs .NET or HTML.
export WINEDLLOVERRIDES="mscoree,mshtml="
export DISPLAY=
unset WAYLAND_DISPLAY
# Ends this prefix's server, so that nothing of Wine outlives the run.
trap '"$wineserver" -k >/dev/null 2>&1 || true' EXIT

if [ ! -f "$WINEPREFIX/.windlass-ready" ]; then
    started=$SECONDS
    rm -rf "$WINEPREFIX"
    if ! timeout 300 "$wine" wineboot -i >"$build/wineboot.log" 2>&1; then
        fail "wineboot failed or timed out after 300 s; see $build/wineboot.log"
    fi
    touch "$WINEPREFIX/.windlass-ready"
    echo "test-windows: Wine prefix created in $((SECONDS - started)) s"
fi

ctest --test-dir "$build" --output-on-failure --timeout 300
