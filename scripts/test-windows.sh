#!/usr/bin/env bash
# Cross-builds the whole project for Windows with MinGW-w64 and runs every test program
# under Wine. Headless: no X display is needed.
#
# The third-party libraries come first (scripts/build-windows-deps.sh, into
# build-mingw/deps; built once, then skipped), then the release file
# (scripts/release-windows.sh, into build-release/ or RELEASE_DIR), which the Wine window
# tests run, and which scripts/check-release-reproducible.sh checks for folders of this
# machine and builds once more from another folder. The Wine prefix lives in the build
# folder and is created on the first run only. BUILD_JOBS caps the parallel jobs (default:
# nproc).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD_DIR_WINDOWS:-$root/build-mingw}"
jobs="${BUILD_JOBS:-$(nproc)}"
wine="${WINE:-/usr/lib/wine/wine64}"
wineserver="${WINESERVER:-/usr/lib/wine/wineserver64}"
deps="${WINDOWS_DEPS_PREFIX:-$build/deps}"
release="${RELEASE_DIR:-$root/build-release}"

fail() {
    echo "test-windows: $*" >&2
    exit 1
}
command -v x86_64-w64-mingw32-g++-posix >/dev/null ||
    fail "no MinGW-w64 compiler (apt-get install g++-mingw-w64-x86-64-posix)"
[ -x "$wine" ] || fail "no Wine loader at $wine (apt-get install --no-install-recommends wine64)"

started=$SECONDS
# The libraries, then the release file on them.
BUILD_DIR_WINDOWS="$build" WINDOWS_DEPS_PREFIX="$deps" BUILD_JOBS="$jobs" RELEASE_DIR="$release" \
    "$root/scripts/release-windows.sh"
echo "test-windows: libraries and release file ready after $((SECONDS - started)) s"
# The release file names no folder of this machine, and a second build of the same sources
# from another folder gives the same SHA-256.
BUILD_DIR_WINDOWS="$build" WINDOWS_DEPS_PREFIX="$deps" BUILD_JOBS="$jobs" RELEASE_DIR="$release" \
    "$root/scripts/check-release-reproducible.sh"
cmake --no-warn-unused-cli -S "$root" -B "$build" -G Ninja -DWINDLASS_PLATFORM_ONLY=OFF \
    -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
    -DWINDLASS_WINDOWS_DEPS="$deps" -DWINDLASS_WINE="$wine" -DQUORVALE_BUILD_LAUNCHER=ON \
    -DQUORVALE_BUILD_LAUNCHER_TESTS=ON -DQUORVALE_WINE_PROGRAM="$release/quorvale.exe" >/dev/null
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
    -path "$build/wine-prefix" \) -prune -o -name '*.exe' -print0 && printf '%s\0' "$release/quorvale.exe")

# The program's application manifest, read from the files as Windows reads it: resource 1
# of type RT_MANIFEST (24), with common controls 6, density awareness per monitor, the
# supported Windows versions and no elevation.
check_manifest() {
    python3 - "$1" <<'EOF'
import struct
import sys
import xml.etree.ElementTree as ET

path = sys.argv[1]
data = open(path, "rb").read()
pe = struct.unpack_from("<I", data, 0x3C)[0]
sections, optional_size = struct.unpack_from("<H", data, pe + 6)[0], struct.unpack_from("<H", data, pe + 20)[0]
optional = pe + 24
if struct.unpack_from("<H", data, optional)[0] != 0x20B:
    sys.exit(f"{path}: not a 64-bit program")
# The data directories follow the PE32+ optional header's 112 bytes; the third is the
# resource directory.
resources = struct.unpack_from("<I", data, optional + 112 + 2 * 8)[0]
table = optional + optional_size

def offset(rva):
    for i in range(sections):
        virtual_size, address, raw_size, raw = struct.unpack_from("<IIII", data, table + 40 * i + 8)
        if address <= rva < address + max(virtual_size, raw_size):
            return rva - address + raw
    sys.exit(f"{path}: address {rva:#x} lies in no section")

if resources == 0:
    sys.exit(f"{path}: no resources, so no manifest")
root = offset(resources)

def entry(directory, wanted):
    named, numbered = struct.unpack_from("<HH", data, directory + 12)
    for i in range(named + numbered):
        name, target = struct.unpack_from("<II", data, directory + 16 + 8 * i)
        if wanted is None or name == wanted:
            return target
    return None

manifests = entry(root, 24)
if manifests is None or not manifests & 0x80000000:
    sys.exit(f"{path}: no RT_MANIFEST resource")
first = entry(root + (manifests & 0x7FFFFFFF), 1)
if first is None or not first & 0x80000000:
    sys.exit(f"{path}: no manifest with the id 1, which Windows reads for a program")
language = entry(root + (first & 0x7FFFFFFF), None)
rva, size = struct.unpack_from("<II", data, root + language)
manifest = ET.fromstring(data[offset(rva):offset(rva) + size])

v1, v3 = "urn:schemas-microsoft-com:asm.v1", "urn:schemas-microsoft-com:asm.v3"
compatibility = "urn:schemas-microsoft-com:compatibility.v1"
failures = []
controls = [a for a in manifest.iter(f"{{{v1}}}assemblyIdentity")
            if a.get("name") == "Microsoft.Windows.Common-Controls"]
if not controls or controls[0].get("version") != "6.0.0.0" or \
        controls[0].get("publicKeyToken") != "6595b64144ccf1df":
    failures.append("common controls 6")
levels = [e.get("level") for e in manifest.iter(f"{{{v3}}}requestedExecutionLevel")]
if levels != ["asInvoker"]:
    failures.append(f"asInvoker (found {levels})")
systems = {e.get("Id") for e in manifest.iter(f"{{{compatibility}}}supportedOS")}
if "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}" not in systems:
    failures.append("Windows 10 and 11 among the supported systems")
aware = [e.text for e in manifest.iter("{http://schemas.microsoft.com/SMI/2005/WindowsSettings}dpiAware")]
awareness = [e.text for e in manifest.iter("{http://schemas.microsoft.com/SMI/2016/WindowsSettings}dpiAwareness")]
if aware != ["true/pm"] or not awareness or awareness[0].split(",")[0].strip() != "PerMonitorV2":
    failures.append(f"density awareness per monitor (found {aware}, {awareness})")
if failures:
    sys.exit(f"{path}: the manifest lacks: " + "; ".join(failures))
print(f"{path}: manifest with common controls 6, PerMonitorV2, asInvoker, {len(systems)} supported Windows versions")
EOF
}
check_manifest "$release/quorvale.exe" || fail "the release file has no proper manifest"
check_manifest "$build/quorvale.exe" || fail "the test build's quorvale.exe has no proper manifest"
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
# start-up under load (CreateProcess fails with ERROR_INTERNAL_ERROR). Natively every test
# runs once, so a fault of our own still fails there. The tests labelled "once" run alone
# afterwards, a single time: the loaded run of the window's workers must not pass on a
# second try that hides a thread that did not start on the first.
status=0
ctest --test-dir "$build" --output-on-failure --timeout 600 --parallel "$jobs" \
    --repeat until-pass:2 --label-exclude '^once$' || status=1
ctest --test-dir "$build" --output-on-failure --timeout 600 --label-regex '^once$' || status=1
echo "test-windows: done in $((SECONDS - started)) s"
exit "$status"
