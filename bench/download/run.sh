#!/usr/bin/env bash
# Compares windlass-fetch with curl --parallel and aria2c on a local nginx (run by hand).
#
#   bench/download/run.sh [BUILD_DIR]     (default: build)
#   BASELINE=/path/to/older/windlass-fetch bench/download/run.sh   adds that binary's row
#   ROUNDS=N (default 3) runs of each, windlass and the baseline in turns; STAT=median
#   quotes the median run instead of the best
#
# Sets: (1) 4000 files of 1-8 KiB, (2) 150 files of 50 KiB-25 MiB (log-uniform),
# (3) set 1 again with every answer a 304. Everything lives in /dev/shm; each tool runs with
# 40 transfers at once. Prints wall and CPU seconds and the wall-time ratio to windlass.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
# shellcheck source=../loopback_nginx.sh
source "$root/bench/loopback_nginx.sh"
build="${1:-$root/build}"
fetch="$build/windlass-fetch"
[[ -x "$fetch" ]] || { echo "no $fetch; build first" >&2; exit 2; }
"$root/scripts/install-deps.sh" "$root/bench/download/packages.txt"
for tool in nginx curl aria2c python3 sha1sum; do
    command -v "$tool" >/dev/null || { echo "missing $tool" >&2; exit 2; }
done
rounds="${ROUNDS:-3}"
stat="${STAT:-best}"
[[ "$stat" == best || "$stat" == median ]] || { echo "STAT is best or median" >&2; exit 2; }
sets="${SETS:-small large cached}"  # which sets to run

work="$(mktemp -d /dev/shm/windlass-bench-XXXXXX)"
chmod 755 "$work"  # nginx workers may run as another user
nginx_pid=""
cleanup() {
    [[ -n "$nginx_pid" ]] && kill "$nginx_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
unset http_proxy https_proxy HTTP_PROXY HTTPS_PROXY all_proxy ALL_PROXY
export no_proxy=127.0.0.1

port="$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')"
mkdir -p "$work/www/small" "$work/www/large"
start_nginx "$work" "$work/www" "$port"

# Files and, per set, the lists of every tool: windlass (tab-separated), curl (config),
# aria2c (input file), sha1sum (check list).
python3 - "$work" "$port" <<'PY'
import hashlib, math, os, random, sys
work, port = sys.argv[1], sys.argv[2]
rng = random.Random(42)
sets = {"small": [rng.randint(1024, 8192) for _ in range(4000)],
        "large": [int(math.exp(rng.uniform(math.log(50 << 10), math.log(25 << 20))))
                  for _ in range(150)]}
for name, sizes in sets.items():
    rows = []
    for i, size in enumerate(sizes):
        data = rng.randbytes(size)
        rel = f"{name}/{i:05d}.bin"
        with open(os.path.join(work, "www", rel), "wb") as f:
            f.write(data)
        rows.append((f"http://127.0.0.1:{port}/{rel}", f"{i:05d}.bin", size,
                     hashlib.sha1(data).hexdigest()))
    with open(os.path.join(work, f"{name}.rows"), "w") as f:
        for url, file, size, sha in rows:
            f.write(f"{url}\t{file}\t{size}\t{sha}\n")
PY

# lists OUT_DIR ROWS SET [cache]: writes $work/<set>.{windlass,curl,aria2,sha1}
lists() {
    local out="$1" rows="$2" set="$3" extra="${4:-}"
    awk -F'\t' -v out="$out" -v extra="$extra" '{
        printf "%s\t%s/%s\t%s\t%s%s\n", $1, out, $2, $3, $4, extra
    }' "$rows" >"$work/$set.windlass"
    awk -F'\t' -v out="$out" '{ printf "url = \"%s\"\noutput = \"%s/%s\"\n", $1, out, $2 }' \
        "$rows" >"$work/$set.curl"
    awk -F'\t' -v out="$out" '{ printf "%s\n  dir=%s\n  out=%s\n  checksum=sha-1=%s\n", $1, out, $2, $4 }' \
        "$rows" >"$work/$set.aria2"
    awk -F'\t' -v out="$out" '{ printf "%s  %s/%s\n", $4, out, $2 }' "$rows" >"$work/$set.sha1"
}

# run_once LABEL COMMAND...: one run after $BEFORE; its wall and user+sys CPU seconds are
# kept for LABEL.
declare -A wall cpu
runs() { echo "$work/runs.${1//\//.}"; }
run_once() {
    local label="$1"; shift
    [[ -n "${BEFORE:-}" ]] && eval "$BEFORE"
    /usr/bin/time -f "%e %U %S" -o "$work/time" "$@" >"$work/out" 2>"$work/err" || {
        echo "$label failed:"; tail -n 5 "$work/out"; tail -n 5 "$work/err"; return 1; }
    read -r e u s <"$work/time"
    awk -v e="$e" -v u="$u" -v s="$s" 'BEGIN{printf "%s %.2f\n", e, u+s}' >>"$(runs "$label")"
}
# pick LABEL: the best (or median) of LABEL's runs by wall time, with that run's CPU time.
pick() {
    local n=1
    [[ "$stat" == median ]] && n=$(((rounds + 1) / 2))
    read -r "wall[$1]" "cpu[$1]" < <(sort -n "$(runs "$1")" | sed -n "${n}p")
}
# measure LABEL COMMAND...: $rounds runs.
measure() {
    local label="$1"; shift
    : >"$(runs "$label")"
    for ((r = 0; r < rounds; r++)); do run_once "$label" "$@"; done
    pick "$label"
}
# measure_fetch SET LIST [TEXT]: windlass-fetch and the baseline in turns, so that both meet
# the same load; with TEXT, every run must print it.
measure_fetch() {
    local set="$1" list="$2" text="${3:-}" label tool
    local labels=("$set/windlass") tools=("$fetch")
    [[ -n "${BASELINE:-}" ]] && labels+=("$set/baseline") && tools+=("$BASELINE")
    for label in "${labels[@]}"; do : >"$(runs "$label")"; done
    for ((r = 0; r < rounds; r++)); do
        for i in "${!labels[@]}"; do
            label="${labels[$i]}"; tool="${tools[$i]}"
            run_once "$label" "$tool" "$list"
            [[ -z "$text" ]] || grep -q "$text" "$work/out" || { echo "$label run failed"; exit 1; }
        done
    done
    for label in "${labels[@]}"; do pick "$label"; done
}

report() {
    local set="$1"; shift
    local base="${wall[$set/windlass]}"
    printf '\n%s (%s of %s runs)\n%-22s %8s %8s %8s\n' "$set" "$stat" "$rounds" tool wall cpu ratio
    for label in "$@"; do
        printf '%-22s %8s %8s %8s\n' "${label#*/}" "${wall[$label]}" "${cpu[$label]}" \
            "$(awk -v a="${wall[$label]}" -v b="$base" 'BEGIN{printf "%.2f", (b>0)?a/b:0}')"
    done
}

curl_verify() { curl "$@" && sha1sum --quiet -c "$CHECK"; }
export -f curl_verify

for set in $sets; do
    [[ "$set" == cached ]] && continue
    out="$work/out-$set"
    lists "$out" "$work/$set.rows" "$set"
    BEFORE="rm -rf '$out'; mkdir -p '$out'"
    measure_fetch "$set" "$work/$set.windlass"
    measure "$set/curl" curl -s --parallel --parallel-max 40 -K "$work/$set.curl"
    CHECK="$work/$set.sha1" measure "$set/curl+sha1sum" env CHECK="$work/$set.sha1" \
        bash -c 'curl_verify -s --parallel --parallel-max 40 -K "$0"' "$work/$set.curl"
    measure "$set/aria2c" aria2c -q -j 40 -x 1 --max-connection-per-server=1 \
        --file-allocation=none --auto-file-renaming=false --allow-overwrite=true \
        --console-log-level=error -i "$work/$set.aria2"
    report "$set" "$set/windlass" ${BASELINE:+"$set/baseline"} "$set/curl" "$set/curl+sha1sum" "$set/aria2c"
done

# Set 3: set 1 revalidated. Each tool first downloads with what it needs to revalidate
# (windlass: side files; curl and aria2c: the server's modification time on the files), then
# every request is conditional and answered 304.
[[ " $sets " == *" cached "* ]] || exit 0
set=cached
out="$work/out-cached"
rm -rf "$out"; mkdir -p "$out"
lists "$out/w" "$work/small.rows" cached-w "	cache"
"$fetch" "$work/cached-w.windlass" >/dev/null
lists "$out/c" "$work/small.rows" cached-c
awk -F'\t' -v out="$out/c" '{ printf "url = \"%s\"\noutput = \"%s/%s\"\nremote-time\n", $1, out, $2 }' \
    "$work/small.rows" >"$work/cached-c.prime"
awk -F'\t' -v out="$out/c" '{ printf "url = \"%s\"\noutput = \"%s/%s\"\ntime-cond = \"%s/%s\"\n", $1, out, $2, out, $2 }' \
    "$work/small.rows" >"$work/cached-c.curl"
mkdir -p "$out/c"
curl -s --parallel --parallel-max 40 -K "$work/cached-c.prime"
lists "$out/a" "$work/small.rows" cached-a
mkdir -p "$out/a"
aria2c -q -j 40 --remote-time=true --auto-file-renaming=false --allow-overwrite=true \
    -i "$work/cached-a.aria2"
BEFORE=""
measure_fetch "$set" "$work/cached-w.windlass" "^4000 entries, 0 errors"
measure "$set/curl" curl -s --parallel --parallel-max 40 -K "$work/cached-c.curl"
CHECK="$work/cached-c.sha1" measure "$set/curl+sha1sum" env CHECK="$work/cached-c.sha1" \
    bash -c 'curl_verify -s --parallel --parallel-max 40 -K "$0"' "$work/cached-c.curl"
measure "$set/aria2c" aria2c -q -j 40 --conditional-get=true --remote-time=true \
    --allow-overwrite=true --auto-file-renaming=false -i "$work/cached-a.aria2"
report "$set" "$set/windlass" ${BASELINE:+"$set/baseline"} "$set/curl" "$set/curl+sha1sum" \
    "$set/aria2c"
