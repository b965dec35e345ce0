#!/usr/bin/env bash
# A large catalogue as whole runs: one server with 5,000 tools of 20 properties each (listed by the
# control plane and by the MCP server), against the libcurl floor making the same exchanges. Shows
# CPU time (user + system) and peak memory per run, median of RUNS (default 5).
#
#   bench/run/catalogue.sh [build dir] [zorv binary to compare]   (default: build-bench)
set -euo pipefail
cd "$(dirname "$0")/../.."
dir=${1:-build-bench}
other=${2:-}
runs=${RUNS:-5}
tools=${TOOLS:-5000}
props=${PROPS:-20}
source bench/run/common.sh
bench_build "$dir" zorv bench_run_floor


node - "$work/config.json" "$tools" "$props" <<'JS'
const fs = require('fs');
const [file, tools, props] = [process.argv[2], +process.argv[3], +process.argv[4]];
const types = ['string', 'integer', 'number', 'boolean', 'array', 'object'];
const definitions = [];
for (let i = 0; i < tools; i++) {
  const properties = {};
  const required = [];
  for (let j = 0; j < props; j++) {
    const name = `property${j}Name`;
    properties[name] = { type: types[j % 6], description: `The ${name} of the thing` };
    if (j % 4 === 0) required.push(name);
  }
  definitions.push({ name: `big_create_thing_${i}`, description: `Create thing number ${i}.\nIt has a longer description too.`,
    inputSchema: { type: 'object', properties, required } });
}
fs.writeFileSync(file, JSON.stringify({ servers: [
  { name: 'big', description: 'A big server.', serve: { tools: 'static', definitions } },
  { name: 'other', description: 'Listed only.' },
] }));
JS
bench_start_gateway "$work/config.json"
unset TALU_TOKEN HTTP_PROXY HTTPS_PROXY http_proxy https_proxy ALL_PROXY all_proxy NO_PROXY no_proxy
floor=$dir/bench/run/bench_run_floor
last=big_create_thing_$((tools - 1))
short=$((tools - 1))  # the command name zorv gives that tool

# measure <row> <who> <command...>: wall and CPU per run (user + system; hyperfine's means over
# RUNS) and peak RSS (the largest of three runs).
measure() {
  local row=$1 who=$2
  shift 2
  hyperfine -N -i --warmup 1 --runs "$runs" --export-json "$work/h.json" --style none "$*" >/dev/null 2>&1
  local wall cpu peak=0
  wall=$(jq '.results[0].mean' "$work/h.json")
  cpu=$(jq '.results[0].user + .results[0].system' "$work/h.json")
  for _ in 1 2 3; do
    /usr/bin/time -f "%M" -o "$work/t" "$@" >/dev/null 2>&1 || true
    peak=$(awk -v p="$peak" '{print ($1 > p ? $1 : p)}' "$work/t")
  done
  echo "$row $who $cpu $peak $wall" >>"$work/results"
}

: >"$work/results"
# Every fourth property is required.
call_args={
flags=()
for ((j = 0; j < props; j += 4)); do
  call_args+="\"property${j}Name\":\"x\","
  flags+=("--property${j}-name" 1)  # a valid value for every type used
done
call_args="${call_args%,}}"
# The help rows are the listing alone; the others add a session for tools/list and one for the call.
measure help floor "$floor" "$base"
measure help zorv "$dir/zorv" --help
measure big-help floor "$floor" "$base" big "$last" "$call_args"
measure big-help zorv "$dir/zorv" big --help
measure call floor "$floor" "$base" big "$last" "$call_args"
measure call zorv "$dir/zorv" big "$short" "${flags[@]}"
if [ -n "$other" ]; then
  measure help other "$other" --help
  measure big-help other "$other" big --help
  measure call other "$other" big "$short" "${flags[@]}"
fi

echo "== $tools tools x $props properties: wall and CPU per run (means of $runs) and peak RSS"
echo "   (the floor for big --help and for a call makes the listing, tools/list and tools/call exchanges)"
awk '
  { cpu[$1, $2] = $3; rss[$1, $2] = $4; wall[$1, $2] = $5; rows[$1] = 1; who[$2] = 1 }
  END {
    for (r in rows) for (w in who) {
      if (!((r, w) in cpu)) continue
      printf "%-9s %-6s wall %7.1f ms  cpu %7.1f ms  peak %6.1f MiB  wall/floor %5.2f  cpu/floor %5.2f  peak/floor %4.2f\n",
        r, w, 1000 * wall[r, w], 1000 * cpu[r, w], rss[r, w] / 1024, wall[r, w] / wall[r, "floor"],
        cpu[r, w] / cpu[r, "floor"], rss[r, w] / rss[r, "floor"]
    }
  }' "$work/results" | sort
