#!/usr/bin/env bash
# Checks that the Windows release file (scripts/release-windows.sh) depends on no folder of
# the machine that built it:
#   1. its strings name none of the folders of the build (this repository, the build
#      folders, the libraries' prefix and work folder) and no absolute Unix path under the
#      usual homes of work folders (/work, /home, /tmp, /root, /usr/src, /build, ...);
#   2. a second release build of the same sources from another folder (a copy of the files
#      that git tracks or would track, with build and release folders of its own, on the same
#      third-party libraries) gives the same SHA-256.
#
#   scripts/check-release-reproducible.sh       # after scripts/release-windows.sh
#
# RELEASE_DIR, BUILD_DIR_WINDOWS, WINDOWS_DEPS_PREFIX and BUILD_JOBS as for
# scripts/release-windows.sh; both builds read the same release settings (QUORVALE_*) from
# the environment. The copy is built in a temporary folder (under TMPDIR), removed at the
# end unless the check fails.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
windows_build="$(realpath -ms -- "${BUILD_DIR_WINDOWS:-$root/build-mingw}")"
deps="$(realpath -ms -- "${WINDOWS_DEPS_PREFIX:-$windows_build/deps}")"
release="$(realpath -ms -- "${RELEASE_DIR:-$root/build-release}")"
jobs="${BUILD_JOBS:-$(nproc)}"
exe="$release/quorvale.exe"

fail() {
    echo "check-release: $*" >&2
    exit 1
}
[ -f "$exe" ] || fail "no $exe; build it first with scripts/release-windows.sh"
command -v strings >/dev/null || fail "no strings (apt-get install binutils)"
if ! git -C "$root" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    fail "$root is not a git work tree (or there is no git): the copy for the second build" \
        "takes the files that git lists"
fi

# Prints the strings of a file that name one of the given folders, or an absolute path
# under a usual home of work folders, or the libraries' work folder by its name.
folder_strings() {
    local file="$1" folder patterns=()
    shift
    for folder in "$@"; do
        patterns+=(-e "$folder/")
    done
    strings -a "$file" | {
        grep -F "${patterns[@]}" -e deps-work ||
            true
    }
    strings -a "$file" | {
        grep -E '(^|[^[:alnum:]_.~-])/(work|home|tmp|var/tmp|root|usr/src|build|mnt|srv|opt|media|Users)/' ||
            true
    }
}
# Fails when the file names a folder, showing the first strings that do.
check_no_folders() {
    local file="$1" found
    shift
    found="$(folder_strings "$file" "$@" | sort -u)"
    if [ -n "$found" ]; then
        echo "check-release: $file names folders of the build machine:" >&2
        echo "$found" | head -n 20 | sed 's/^/    /' >&2
        fail "$(echo "$found" | wc -l) different string(s) of $file name a folder (a compiler writes" \
            "the folder of each file it compiles, __FILE__ among others, unless" \
            "-ffile-prefix-map maps it; see scripts/release-windows.sh and" \
            "scripts/build-windows-deps.sh)"
    fi
}

started=$SECONDS
check_no_folders "$exe" "$root" "$(realpath -- "$root")" "$windows_build" "$deps" "$release"
echo "check-release: $exe names no folder of the build machine"

# The second build, from a copy of the sources in a folder of its own.
scratch="$(mktemp -d "${TMPDIR:-/tmp}/quorvale-release-check.XXXXXX")"
cleanup() { rm -rf "$scratch"; }
trap cleanup EXIT
copy="$scratch/sources"
mkdir -p "$copy"
(
    cd "$root"
    # What git tracks, as it is in the work tree (less what was deleted there), and what it
    # would track: the first build compiled the same.
    git ls-files -z --cached --others --exclude-standard |
        while IFS= read -r -d '' file; do
            if [ -e "$file" ] || [ -L "$file" ]; then
                printf '%s\0' "$file"
            fi
        done |
        tar --null --no-recursion -T - -cf -
) | tar -xf - -C "$copy" || fail "copying the sources into $copy failed"

log="$scratch/release.log"
if ! BUILD_DIR_WINDOWS="$windows_build" WINDOWS_DEPS_PREFIX="$deps" BUILD_JOBS="$jobs" \
    RELEASE_BUILD_DIR="$scratch/build" RELEASE_DIR="$scratch/release" \
    "$copy/scripts/release-windows.sh" >"$log" 2>&1; then
    tail -n 20 "$log" >&2
    trap - EXIT
    fail "the second release build, from $copy, failed; see $log"
fi
first="$(sha256sum "$exe" | cut -d ' ' -f 1)"
second="$(sha256sum "$scratch/release/quorvale.exe" | cut -d ' ' -f 1)"
if [ "$first" != "$second" ]; then
    trap - EXIT
    echo "check-release: $exe: SHA-256 $first ($(stat -c %s "$exe") bytes)" >&2
    echo "check-release: $scratch/release/quorvale.exe: SHA-256 $second" \
        "($(stat -c %s "$scratch/release/quorvale.exe") bytes)" >&2
    named="$(folder_strings "$scratch/release/quorvale.exe" "$scratch" | sort -u)"
    if [ -n "$named" ]; then
        echo "check-release: the second build's strings that name its folders:" >&2
        echo "$named" | head -n 20 | sed 's/^/    /' >&2
    else
        echo "check-release: no string of the second build names its folders: the folder" \
            "changes the bytes otherwise (a length, an order, a hash)" >&2
    fi
    fail "two release builds of the same sources in two folders differ (the second kept in $scratch)"
fi
echo "check-release: a second build from another folder gives the same SHA-256 $first" \
    "(checked in $((SECONDS - started)) s)"
