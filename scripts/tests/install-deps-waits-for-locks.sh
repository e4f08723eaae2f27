#!/usr/bin/env bash
# scripts/install-deps.sh while another package run holds the package manager's locks (the
# package lists' lock, then dpkg's front-end lock, as the system's daily upgrade does): it
# waits for them and installs, instead of failing at once. Installs and then purges one
# small package ("hello"), so it needs root and the Debian archive.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
package=hello
if [[ "$(id -u)" != 0 ]]; then
    echo "install-deps lock test: skipped, it needs root"
    exit 0
fi
fail() {
    echo "install-deps lock test: $*" >&2
    exit 1
}

work="$(mktemp -d)"
holders=()
cleanup() {
    for pid in "${holders[@]}"; do kill "$pid" 2>/dev/null || true; done
    apt-get purge -y -qq "$package" >/dev/null 2>&1 || true
    rm -rf "$work"
}
trap cleanup EXIT
apt-get purge -y -qq "$package" >/dev/null 2>&1 || true
echo "$package" >"$work/packages.txt"

# apt's locks are fcntl locks on these files; each is held for a few seconds.
hold() {
    python3 - "$1" "$2" "$work/held-$(basename "$1")" <<'PY' &
import fcntl, os, sys, time
fd = os.open(sys.argv[1], os.O_RDWR | os.O_CREAT, 0o640)
fcntl.lockf(fd, fcntl.LOCK_EX)
open(sys.argv[3], "w").close()
time.sleep(float(sys.argv[2]))
PY
    holders+=($!)
}
hold /var/lib/apt/lists/lock 6
hold /var/lib/dpkg/lock-frontend 15
for _ in $(seq 100); do
    [[ -f "$work/held-lock" && -f "$work/held-lock-frontend" ]] && break
    sleep 0.1
done
[[ -f "$work/held-lock" && -f "$work/held-lock-frontend" ]] || fail "could not take the locks"

started=$SECONDS
"$root/scripts/install-deps.sh" "$work/packages.txt" >"$work/log" 2>&1 ||
    fail "install-deps.sh failed while the locks were held: $(cat "$work/log")"
[[ "$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null)" == "install ok installed" ]] ||
    fail "$package is not installed: $(cat "$work/log")"
((SECONDS - started >= 14)) || fail "install-deps.sh did not wait for the locks"
echo "install-deps lock test: waited for the locks and installed $package in $((SECONDS - started)) s"
