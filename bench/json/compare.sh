#!/bin/sh
# Whole-process comparison of zorv's pretty-printing of a tool result with `jq -S .` on the
# same generated document, in one run: time (hyperfine) and peak memory (/usr/bin/time -v).
# Usage: bench/json/compare.sh BUILD_DIR [SIZE_MB]   (BUILD_DIR configured with -DZORV_BENCH=ON)
set -eu
build=${1:?usage: compare.sh BUILD_DIR [SIZE_MB]}
size=${2:-60}
here=$(cd "$(dirname "$0")" && pwd)
pretty=$build/bench/json/json_pretty
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 "$here/gen.py" "$size" > "$work/doc.json"
bytes=$(stat -c %s "$work/doc.json")
echo "document: $bytes bytes"

hyperfine --warmup 1 --runs 5 --export-json "$work/times.json" \
  -n zorv "$pretty $work/doc.json > /dev/null" \
  -n zorv-whole-string "$pretty --string $work/doc.json > /dev/null" \
  -n jq "jq -S . $work/doc.json > /dev/null"

peak() {  # peak resident set in KB
  /usr/bin/time -v "$@" 2>&1 >/dev/null | awk -F': ' '/Maximum resident set size/ {print $2}'
}
zorv_kb=$(peak "$pretty" "$work/doc.json")
whole_kb=$(peak "$pretty" --string "$work/doc.json")
jq_kb=$(peak jq -S . "$work/doc.json")

python3 - "$work/times.json" "$bytes" "$zorv_kb" "$whole_kb" "$jq_kb" <<'PY'
import json, sys
runs = {r["command"]: r for r in json.load(open(sys.argv[1]))["results"]}
size = int(sys.argv[2])
kb = {"zorv": int(sys.argv[3]), "zorv-whole-string": int(sys.argv[4]), "jq": int(sys.argv[5])}
jq = runs["jq"]
cpu = lambda r: r["user"] + r["system"]
for name in ("zorv", "zorv-whole-string"):
    r = runs[name]
    print(f"{name}: {jq['median'] / r['median']:.1f}x jq's throughput (wall, median), "
          f"{cpu(jq) / cpu(r):.1f}x (CPU time); "
          f"peak memory {kb[name] * 1024 / size:.2f}x the text (jq: {kb['jq'] * 1024 / size:.2f}x)")
PY
