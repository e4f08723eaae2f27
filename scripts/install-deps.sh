#!/usr/bin/env bash
# Installs the Debian packages of a list (default: scripts/packages.txt) that are missing.
# Runs apt-get update only when something has to be installed.
#
#   scripts/install-deps.sh [LIST]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
list="${1:-$here/packages.txt}"
mapfile -t wanted < <(sed -e 's/#.*//' -e 's/[[:space:]]//g' "$list" | grep -v '^$')
missing=()
for pkg in "${wanted[@]}"; do
    status="$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)"
    [[ "$status" == "install ok installed" ]] || missing+=("$pkg")
done
if ((${#missing[@]} == 0)); then
    exit 0
fi
echo "installing: ${missing[*]}"
sudo=""
if [[ "$(id -u)" != 0 ]]; then sudo="sudo"; fi
# Another package run (often the system's own daily upgrade on a freshly booted machine)
# may hold the package manager's locks for a while: wait for each, up to this many seconds.
lock_wait="${APT_LOCK_WAIT:-300}"
# apt waits for the dpkg locks itself; the package lists' lock it does not wait for.
started=$SECONDS
while ! output="$($sudo apt-get update -qq 2>&1)"; do
    if ! grep -q "Could not get lock" <<<"$output" || ((SECONDS - started >= lock_wait)); then
        echo "$output" >&2
        exit 1
    fi
    echo "waiting for another package run to release the package lists..."
    sleep 5
done
[ -z "$output" ] || echo "$output"
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends \
    -o DPkg::Lock::Timeout="$lock_wait" \
    "${missing[@]}"
