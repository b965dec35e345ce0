#!/usr/bin/env bash
# One tool call at a server of MCP's stateless revision only (the listing pays one refused
# handshake, the call goes straight to it) and at a dual-era server (spoken to with the handshake:
# two sessions of initialize, initialized, request and DELETE), both built with the SDK 2.x on the
# development gateway. Prints the requests each call made and zorv's CPU per call, side by side
# (interleaved rounds, so that the machine's noise falls on both alike).
#
#   bench/run/eras.sh [build dir]      (default: build-bench, configured with -DZORV_BENCH=ON)
set -euo pipefail
cd "$(dirname "$0")/../.."
dir=${1:-build-bench}
source bench/run/common.sh
bench_build "$dir" zorv
cp bench/run/eras.json "$work/eras.json"
bench_start_gateway "$work/eras.json"
zorv=$dir/zorv
log=$work/eras-requests.jsonl
args=(echo --text hi --count 3 --loud --tags a,b)

echo "== requests per call (to the MCP server)"
for server in modern dual; do
  : >"$log"
  "$zorv" "$server" "${args[@]}" >/dev/null
  printf '%-7s %s requests: %s\n' "$server" "$(grep -c "/mcp/v1/$server" "$log")" \
    "$(grep "/mcp/v1/$server" "$log" | grep -o '"method":"[A-Z]*"' | cut -d'"' -f4 | tr '\n' ' ')"
done

echo
echo "== CPU per call, ms (7 interleaved rounds of 20 calls; user + system)"
cpu_ms() {
  /usr/bin/time -f "%U %S" -o "$work/time" sh -c 'n=$1; shift; while [ "$n" -gt 0 ]; do "$@" >/dev/null 2>&1; n=$((n - 1)); done' sh 20 "$@"
  awk '{printf "%.2f\n", ($1 + $2) * 1000 / 20}' "$work/time"
}
: >"$work/cpu"
for round in 1 2 3 4 5 6 7; do
  for server in modern dual; do echo "$server $(cpu_ms "$zorv" "$server" "${args[@]}")" >>"$work/cpu"; done
done
awk '{ v[$1] = v[$1] " " $2 } END { for (s in v) print s ":" v[s] }' "$work/cpu" | sort
awk '$1 == "modern" { m[++i] = $2 } $1 == "dual" { d[++j] = $2 } END {
  n = i; for (k = 1; k <= n; k++) r[k] = m[k] / d[k]
  for (a = 1; a <= n; a++) for (b = a + 1; b <= n; b++) if (r[b] < r[a]) { t = r[a]; r[a] = r[b]; r[b] = t }
  printf "modern / dual CPU per call: median %.2f (range %.2f-%.2f)\n", r[int((n + 1) / 2)], r[1], r[n] }' "$work/cpu"
