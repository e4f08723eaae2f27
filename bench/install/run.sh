#!/usr/bin/env bash
# The base install of 1.20.1 against nginx on 127.0.0.1 serving the loopback game vendor
# made from the real documents, with every asset object at its real size (run by hand).
#
#   bench/install/run.sh [BUILD_DIR]     (default: build)
#
# Times (1) a fresh install, (2) a second install with nothing to fetch (sizes only),
# (3) the same with every digest checked; (1) and (2) also with @xmcl/installer 6.1.2
# (installed with npm into BUILD_DIR/bench-xmcl) from the same mirror. Best of ROUNDS (3);
# STAT=median gives the median wall and the median CPU time of the rounds instead.
# XMCL=0 leaves the peer out; PERF=1 records the fresh windlass install with perf.
# Forge case (FORGE=0 leaves it out): Forge 1.20.1-47.4.23 from the loopback Forge repository
# (tests/support/fake_forge.py: real profile, generated libraries, tiny javac-built
# processors, the real JDK behind a wrapper), installed once, then timed: (4) a second install
# with nothing to fetch and no processor to run (sizes only).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
# shellcheck source=../loopback_nginx.sh
source "$root/bench/loopback_nginx.sh"
build="$(realpath -m "${1:-$root/build}")"
tool="$build/windlass-install"
[[ -x "$tool" ]] || { echo "no $tool; build first" >&2; exit 2; }
"$root/scripts/install-deps.sh" "$root/bench/install/packages.txt"
for need in nginx node npm python3 zstd; do
    command -v "$need" >/dev/null || { echo "missing $need" >&2; exit 2; }
done
rounds="${ROUNDS:-3}"
version=1.20.1
xmcl="$build/bench-xmcl"
if [[ "${XMCL:-1}" != 0 && ! -d "$xmcl/node_modules/@xmcl/installer" ]]; then
    mkdir -p "$xmcl"
    [[ -f "$xmcl/package.json" ]] || echo '{"name":"bench-xmcl","private":true}' >"$xmcl/package.json"
    (cd "$xmcl" && npm install --no-audit --no-fund @xmcl/installer@6.1.2 >/dev/null)
fi

work="$(mktemp -d /dev/shm/windlass-install-bench-XXXXXX)"
chmod 755 "$work"
nginx_pid=""
cleanup() {
    [[ -n "$nginx_pid" ]] && kill "$nginx_pid" 2>/dev/null || true
    [[ -n "${KEEP:-}" ]] || rm -rf "$work"
}
trap cleanup EXIT
unset http_proxy https_proxy HTTP_PROXY HTTPS_PROXY all_proxy ALL_PROXY
export no_proxy=127.0.0.1

port="$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')"
base="http://127.0.0.1:$port/"
echo "generating the vendor (every object of the real index, real sizes)..."
python3 "$root/windlass/tests/support/fake_vendor.py" vendor "$work/www" "$base" \
    --real "$root/tests/fixtures/real" --versions "$version" --assets all --asset-size real
objects=$(python3 -c "import json,sys; print(len(json.load(open(sys.argv[1]))['objects']))" \
    "$work/www/indexes/5.json")
bytes=$(du -sb "$work/www" | cut -f1)
echo "$objects objects, $((bytes / 1048576)) MiB served"

start_nginx "$work" "$work/www" "$port"
for _ in $(seq 50); do
    curl -s -o /dev/null "$base/files.json" 2>/dev/null && break
    sleep 0.1
done

main="$work/main"
windlass_run() {
    "$tool" "$version" --main "$main" --meta "${base%/}" --assets "${base}objects/" \
        --libraries "${base}libraries/" --jvm mojang --quiet "$@"
}
fresh_windlass() {
    rm -rf "$main"
    mkdir -p "$main/versions/$version"
    cp "$work/www/versions/$version/$version.json" "$main/versions/$version/"
}
xmcl_run() { node "$root/bench/install/xmcl_install.js" "$xmcl/node_modules" "$work/www" "$version" "$main" "$@"; }
export -f windlass_run xmcl_run
export tool version main base root xmcl work

# measure LABEL COMMAND...: best wall time of $rounds runs, with its user+sys CPU time
# (STAT=median: the median wall time and, apart, the median CPU time).
declare -A wall cpu
measure() {
    local label="$1"; shift
    local best="" best_cpu="" walls=() cpus=()
    for ((r = 0; r < rounds; r++)); do
        [[ -n "${BEFORE:-}" ]] && eval "$BEFORE"
        /usr/bin/time -f "%e %U %S" -o "$work/time" "$@" >"$work/out" 2>"$work/err" || {
            echo "$label failed:"; tail -n 5 "$work/out"; tail -n 30 "$work/err"; return 1; }
        read -r e u s <"$work/time"
        local c
        c="$(awk -v u="$u" -v s="$s" 'BEGIN{printf "%.2f", u+s}')"
        walls+=("$e"); cpus+=("$c")
        if [[ -z "$best" ]] || awk -v a="$e" -v b="$best" 'BEGIN{exit !(a<b)}'; then
            best="$e"; best_cpu="$c"
        fi
    done
    if [[ "${STAT:-best}" == median ]]; then
        best="$(printf '%s\n' "${walls[@]}" | sort -g | awk '{v[NR]=$1} END{print v[int((NR+1)/2)]}')"
        best_cpu="$(printf '%s\n' "${cpus[@]}" | sort -g | awk '{v[NR]=$1} END{print v[int((NR+1)/2)]}')"
    fi
    echo "$label: wall ${walls[*]}; cpu ${cpus[*]}"
    wall[$label]="$best"; cpu[$label]="$best_cpu"
}

BEFORE="fresh_windlass" measure "fresh/windlass" bash -c windlass_run
if [[ "${PERF:-0}" != 0 ]]; then
    fresh_windlass
    perf record -g -o "$work/perf.data" -- bash -c windlass_run >/dev/null 2>&1
    perf report -i "$work/perf.data" --no-children --percent-limit 2 --stdio 2>/dev/null |
        grep -v '^$' | head -60 >"$build/install-bench-perf.txt" || true
    echo "perf report: $build/install-bench-perf.txt"
fi
BEFORE="" measure "again/windlass" bash -c windlass_run
BEFORE="" measure "digests/windlass" bash -c 'windlass_run --check-digests'
if [[ "${XMCL:-1}" != 0 ]]; then
    BEFORE="rm -rf '$main'" measure "fresh/xmcl" bash -c xmcl_run
    BEFORE="" measure "again/xmcl" bash -c 'xmcl_run size-only'
    BEFORE="" measure "digests/xmcl" bash -c xmcl_run
fi

if [[ "${FORGE:-1}" != 0 ]]; then
    echo "adding the loopback Forge repository..."
    python3 "$root/windlass/tests/support/fake_forge.py" jars "$work/jars"
    python3 "$root/windlass/tests/support/fake_forge.py" "$work/www" "$base" \
        --real "$root/tests/fixtures/real" --jars "$work/jars"
    forge_main="$work/forge-main"
    export forge_main
    forge_run() {
        XDG_DATA_HOME="$work/xdg" "$tool" 1.20.1-47.4.23 --forge --forge-repo "${base}forge" \
            --main "$forge_main" --meta "${base%/}" --assets "${base}objects/" \
            --libraries "${base}libraries/" --jvm "$work/jars/java" --quiet "$@"
    }
    export -f forge_run
    bash -c forge_run >"$work/forge-first" 2>&1 || { echo "forge install failed:"; tail -n 20 "$work/forge-first"; exit 1; }
    BEFORE="" measure "forge-again/windlass" bash -c forge_run
fi

printf '\n%-12s %-10s %8s %8s\n' case tool wall cpu
for label in fresh/windlass fresh/xmcl again/windlass again/xmcl digests/windlass digests/xmcl \
    forge-again/windlass; do
    [[ -n "${wall[$label]:-}" ]] || continue
    printf '%-12s %-10s %8s %8s\n' "${label%/*}" "${label#*/}" "${wall[$label]}" "${cpu[$label]}"
done
