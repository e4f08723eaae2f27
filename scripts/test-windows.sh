#!/usr/bin/env bash
# Cross-builds the whole project for Windows with MinGW-w64 and runs every test program
# under Wine. Headless: no X display is needed.
#
# The third-party libraries come first (scripts/build-windows-deps.sh, into
# build-mingw/deps; built once, then skipped). The Wine prefix lives in the build folder and
# is created on the first run only. BUILD_JOBS caps the parallel jobs (default: nproc).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD_DIR_WINDOWS:-$root/build-mingw}"
jobs="${BUILD_JOBS:-$(nproc)}"
wine="${WINE:-/usr/lib/wine/wine64}"
wineserver="${WINESERVER:-/usr/lib/wine/wineserver64}"
deps="${WINDOWS_DEPS_PREFIX:-$build/deps}"

fail() {
    echo "test-windows: $*" >&2
    exit 1
}
command -v x86_64-w64-mingw32-g++-posix >/dev/null ||
    fail "no MinGW-w64 compiler (apt-get install g++-mingw-w64-x86-64-posix)"
[ -x "$wine" ] || fail "no Wine loader at $wine (apt-get install --no-install-recommends wine64)"

started=$SECONDS
BUILD_DIR_WINDOWS="$build" WINDOWS_DEPS_PREFIX="$deps" BUILD_JOBS="$jobs" \
    "$root/scripts/build-windows-deps.sh"
cmake --no-warn-unused-cli -S "$root" -B "$build" -G Ninja -DWINDLASS_PLATFORM_ONLY=OFF \
    -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
    -DWINDLASS_WINDOWS_DEPS="$deps" -DWINDLASS_WINE="$wine" -DQUORVALE_BUILD_LAUNCHER=ON \
    -DQUORVALE_BUILD_LAUNCHER_TESTS=ON >/dev/null
cmake --build "$build" --parallel "$jobs"

# Every program is one self-contained .exe: it may import the system's DLLs only (no
# compiler runtime, no zlib1.dll). A new system DLL goes on this list.
system_dlls=" advapi32 bcrypt comctl32 comdlg32 crypt32 dnsapi dwmapi gdi32 imm32 iphlpapi
    kernel32 msvcrt ncrypt normaliz ole32 oleaut32 opengl32 secur32 setupapi shell32 shlwapi
    user32 userenv uxtheme version winhttp winmm wldap32 ws2_32 "
while IFS= read -r -d '' program; do
    while read -r dll; do
        name="$(echo "${dll%.dll}" | tr '[:upper:]' '[:lower:]')"
        case "$system_dlls" in
        *[[:space:]]"$name"[[:space:]]*) ;;
        *) fail "${program#"$build"/} needs $dll, which is not a system DLL" ;;
        esac
    done < <(x86_64-w64-mingw32-objdump -p "$program" | sed -n 's/^[[:space:]]*DLL Name: *//p')
done < <(find "$build" \( -path "$build/deps" -o -path "$build/deps-work" -o \
    -path "$build/wine-prefix" \) -prune -o -name '*.exe' -print0)
echo "test-windows: libraries and cross build ready after $((SECONDS - started)) s"

export WINEPREFIX="$build/wine-prefix"
export WINEDEBUG=-all
# No Mono or Gecko installers: nothing here needs .NET or HTML.
export WINEDLLOVERRIDES="mscoree,mshtml="
export DISPLAY=
unset WAYLAND_DISPLAY
# Ends this prefix's server, so that nothing of Wine outlives the run.
trap '"$wineserver" -k >/dev/null 2>&1 || true' EXIT

if [ ! -f "$WINEPREFIX/.windlass-ready" ]; then
    prefix_started=$SECONDS
    "$wineserver" -k >/dev/null 2>&1 || true
    rm -rf "$WINEPREFIX"
    if ! timeout 300 "$wine" wineboot -i >"$build/wineboot.log" 2>&1; then
        fail "wineboot failed or timed out after 300 s; see $build/wineboot.log"
    fi
    # wineboot returns while the prefix's services are still settling and its registry is
    # not yet on disk; a program started then may fail. Wait for the server to end.
    if ! timeout 300 "$wineserver" -w; then
        fail "the Wine server of the new prefix did not settle within 300 s"
    fi
    touch "$WINEPREFIX/.windlass-ready"
    echo "test-windows: Wine prefix created in $((SECONDS - prefix_started)) s"
fi

# One server for the whole run, its services started before the tests: otherwise the first
# programs all start the server and its services at once, and Wine then now and again fails
# a process or a thread at start-up. A server still running for this prefix refuses a second
# one (status 2); the run then uses that one.
"$wineserver" -p || [ $? -eq 2 ]
timeout 300 "$wine" cmd.exe /c exit >/dev/null 2>&1 || fail "Wine did not start a program"

# A test program that fails is run once more: Wine itself sometimes loses a process at
# start-up under load (CreateProcess fails with ERROR_INTERNAL_ERROR) or stalls a new thread.
# Natively every test runs once, so a fault of our own still fails there.
ctest --test-dir "$build" --output-on-failure --timeout 600 --parallel "$jobs" \
    --repeat until-pass:2
echo "test-windows: done in $((SECONDS - started)) s"
