#!/usr/bin/env bash
# Builds the Windows release of the launcher: one stripped quorvale.exe and its SHA-256
# (sha256sum's form) in one folder.
#
#   scripts/release-windows.sh                      # into build-release/
#   QUORVALE_SERVER_URL=https://auth.example.org QUORVALE_AGENT_SIZE=123456 \
#       QUORVALE_AGENT_SHA256=0123…cdef scripts/release-windows.sh
#
# The launcher's build settings come from the environment variables of the same names:
# QUORVALE_SERVER_URL, QUORVALE_AGENT_SIZE, QUORVALE_AGENT_SHA256, QUORVALE_MOD_LOCK. One
# that is not set takes its default, also when an earlier release build had set it.
#
# The third-party libraries are those of the Windows test build (scripts/build-windows-deps.sh,
# built once into build-mingw/deps, or WINDOWS_DEPS_PREFIX). The program is built in Release
# into its own folder (RELEASE_BUILD_DIR, default build-release-cmake/); the folder of the
# release (RELEASE_DIR, default build-release/) holds only quorvale.exe and
# quorvale.exe.sha256. BUILD_JOBS caps the parallel jobs (default: nproc).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# Absolute, as the compiler sees them (the folder maps below match them as written).
windows_build="$(realpath -ms -- "${BUILD_DIR_WINDOWS:-$root/build-mingw}")"
deps="$(realpath -ms -- "${WINDOWS_DEPS_PREFIX:-$windows_build/deps}")"
build="$(realpath -ms -- "${RELEASE_BUILD_DIR:-$root/build-release-cmake}")"
release="$(realpath -ms -- "${RELEASE_DIR:-$root/build-release}")"
jobs="${BUILD_JOBS:-$(nproc)}"
host=x86_64-w64-mingw32

fail() {
    echo "release-windows: $*" >&2
    exit 1
}

# The folders go into compiler flags, which split at blanks, and into -ffile-prefix-map,
# which ends its old folder at the first "=".
for folder in "$root" "$windows_build" "$deps" "$build"; do
    case "$folder" in
    *[[:space:]=]*) fail "the folder '$folder' has a blank or a '=' in its name; build elsewhere" ;;
    esac
done

started=$SECONDS
"$root/scripts/install-deps.sh"
command -v $host-g++-posix >/dev/null ||
    fail "no MinGW-w64 compiler (apt-get install g++-mingw-w64-x86-64-posix)"
BUILD_DIR_WINDOWS="$windows_build" WINDOWS_DEPS_PREFIX="$deps" BUILD_JOBS="$jobs" \
    "$root/scripts/build-windows-deps.sh"

# Each setting from the environment, or back to its default.
settings=()
for name in QUORVALE_SERVER_URL QUORVALE_AGENT_SIZE QUORVALE_AGENT_SHA256 QUORVALE_MOD_LOCK; do
    if [ -n "${!name+set}" ]; then
        value="${!name}"
        # A relative lock file is the caller's, not the build folder's.
        if [ "$name" = QUORVALE_MOD_LOCK ] && [ -n "$value" ] && [ "${value#/}" = "$value" ]; then
            value="$PWD/$value"
        fi
        settings+=("-D$name=$value")
        echo "release-windows: $name=$value"
    else
        settings+=("-U$name")
    fi
done

# The compiler writes the names of the files it compiles into the program (__FILE__,
# std::source_location, debug information): each folder of this machine that they lie in is
# written under a fixed name instead (the libraries are built the same way), so the file
# names no folder of the machine and two builds in two folders are the same bytes. GCC takes
# the last map that matches, so the wider folders come first.
prefix_maps="-ffile-prefix-map=$root/=quorvale/ -ffile-prefix-map=$windows_build/=windows-build/"
prefix_maps+=" -ffile-prefix-map=$build/=quorvale-build/ -ffile-prefix-map=$deps/=windows-deps/"

mkdir -p "$build"
# Release, at -O2 like the build that the tests run under Wine (RelWithDebInfo): the shipped
# code is the tested code less its debug information (-O3 would make it 5 % larger).
# Stripped by the linker (-s), with no link time in the file: the same sources and settings
# give the same bytes, and so the same SHA-256 (strip would write the current time).
cmake --no-warn-unused-cli -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_CXX_FLAGS="$prefix_maps" -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
    -DCMAKE_EXE_LINKER_FLAGS_RELEASE="-s -Wl,--no-insert-timestamp" \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
    -DWINDLASS_WINDOWS_DEPS="$deps" -DWINDLASS_PLATFORM_ONLY=OFF \
    -DQUORVALE_BUILD_LAUNCHER=ON -DQUORVALE_BUILD_LAUNCHER_TESTS=OFF -DBUILD_TESTING=OFF \
    "${settings[@]}" >"$build/configure.log" 2>&1 ||
    fail "configuring failed; see $build/configure.log"
cmake --build "$build" --parallel "$jobs" --target quorvale

# Written beside the targets first and renamed over them once complete, so that the folder
# never holds a half-written file.
mkdir -p "$release"
new_exe="$release/.quorvale.exe.new"
new_sum="$release/.quorvale.exe.sha256.new"
rm -f "$new_exe" "$new_sum"
cp "$build/quorvale.exe" "$new_exe"
digest="$(sha256sum "$new_exe" | cut -d ' ' -f 1)"
# sha256sum's own form, so that `sha256sum -c quorvale.exe.sha256` checks it in the folder.
echo "$digest  quorvale.exe" >"$new_sum"
mv -f "$new_exe" "$release/quorvale.exe"
mv -f "$new_sum" "$release/quorvale.exe.sha256"
echo "release-windows: $release/quorvale.exe ($(stat -c %s "$release/quorvale.exe") bytes)," \
    "SHA-256 $digest, in $((SECONDS - started)) s"
