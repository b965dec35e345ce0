#!/usr/bin/env bash
# Large tool results: two 100 MB JSON text items (records of a fixed synthetic shape, and records
# shaped as a web API returns them) and a 100 MB plain-text item, read through the
# development gateway's file tools, by zorv and by the libcurl floor side by side in one run. Shows
# CPU time (user + system) and peak memory per run, and zorv's ratios to the floor and to the text.
#
#   bench/run/large.sh [build dir] [zorv binary to compare]   (default: build-bench)
#
# With a second zorv binary (an older build, say) both are measured in the same run.
set -euo pipefail
cd "$(dirname "$0")/../.."
dir=${1:-build-bench}
other=${2:-}
runs=${RUNS:-3}
source bench/run/common.sh
bench_build "$dir" zorv bench_run_floor


mkdir "$work/sandbox"
node - "$work/sandbox" <<'JS'
const fs = require('fs');
const dir = process.argv[2];
const target = 100 * 1024 * 1024;
// JSON: records with unsorted keys, escaped strings, numbers and nesting.
const parts = [];
let size = 2;
for (let i = 0; size < target; i++) {
  const r = `{"zeta":${i},"name":"item ${i} \\"quoted\\"","values":[${i * 7},${(i / 3).toFixed(3)},true,null],` +
    `"meta":{"b":"x","a":"tab\\there"},"alpha":"${'abcdefghij'.repeat(3)}"}`;
  parts.push(r);
  size += r.length + 1;
}
fs.writeFileSync(`${dir}/big.json`, '[' + parts.join(',') + ']');
// API-shaped JSON: records as a web API returns them, keys in no order, about a third of the
// strings with non-ASCII characters as \u escapes (names, places, text in other scripts).
const words = ['Caf\\u00e9', 'Jos\\u00e9', 'M\\u00fcller', '\\u6771\\u4eac', '\\u041c\\u043e\\u0441\\u043a\\u0432\\u0430',
  'na\\u00efve', '\\u00c5ngstr\\u00f6m', 'S\\u00e3o Paulo', '\\u0395\\u03bb\\u03bb\\u03ac\\u03b4\\u03b1'];
const api = [];
size = 2;
for (let i = 0; size < target; i++) {
  const w = (k) => words[(i + k) % words.length];
  const r = `{"updated_at":"2024-05-${String(1 + i % 28).padStart(2, '0')}T12:${String(i % 60).padStart(2, '0')}:00Z",` +
    `"id":"rec-${i}","status":"${i % 3 ? 'active' : 'archived'}","title":"${w(0)} order ${i}",` +
    `"owner":{"name":"${w(1)} ${w(2)}","email":"user${i}@example.com","id":${i * 13 % 100000}},` +
    `"amount":${(i * 1.37 % 10000).toFixed(2)},"count":${i % 97},"tags":["alpha","beta","${w(3)}"],` +
    `"description":"Order ${i} shipped to the warehouse, see the notes for details",` +
    `"address":{"street":"${i} Main Street","city":"${w(4)}","zip":"${10000 + i % 90000}","country":"XX"},` +
    `"active":${i % 2 === 0},"notes":null}`;
  api.push(r);
  size += r.length + 1;
}
fs.writeFileSync(`${dir}/api.json`, '[' + api.join(',') + ']');
const line = 'The quick brown fox jumps over the lazy dog; 0123456789 <tag> & \'quote\' "dq" \\ back\n';
fs.writeFileSync(`${dir}/big.txt`, line.repeat(Math.ceil(target / line.length)));
JS

cat >"$work/config.json" <<JSON
{"servers": [{"name": "files", "serve": {"tools": "files", "sandbox": "$work/sandbox"}}]}
JSON
bench_start_gateway "$work/config.json"
unset TALU_TOKEN HTTP_PROXY HTTPS_PROXY http_proxy https_proxy ALL_PROXY all_proxy NO_PROXY no_proxy
floor=$dir/bench/run/bench_run_floor

# measure <label> <command...>: appends "label cpu_seconds peak_kib" for one run.
measure() {
  local label=$1
  shift
  /usr/bin/time -f "%U %S %M" -o "$work/t" "$@" >/dev/null
  awk -v l="$label" '{printf "%s %.3f %d\n", l, $1 + $2, $3}' "$work/t" >>"$work/results"
}

: >"$work/results"
for item in big.json api.json big.txt; do
  text_kib=$(($(stat -c %s "$work/sandbox/$item") / 1024))
  echo "$item text $text_kib" >>"$work/sizes"
  for _ in $(seq 1 "$runs"); do
    measure "$item floor" "$floor" "$base" files read "{\"path\":\"$item\"}"
    measure "$item zorv" "$dir/zorv" files read --path "$item"
    if [ -n "$other" ]; then measure "$item other" "$other" files read --path "$item"; fi
  done
done

echo "== 100 MB results: CPU seconds (user + system) and peak RSS per run, median of $runs"
awk '
  FNR == NR { text[$1] = $3; next }
  { k = $1 " " $2; n[k]++; cpu[k, n[k]] = $3; rss[k, n[k]] = $4; items[$1] = 1; who[$2] = 1 }
  function median(arr, k, c,   i, j, t, v) {
    for (i = 1; i <= c; i++) v[i] = arr[k, i]
    for (i = 1; i <= c; i++) for (j = i + 1; j <= c; j++) if (v[j] < v[i]) { t = v[i]; v[i] = v[j]; v[j] = t }
    return v[int((c + 1) / 2)]
  }
  function spread(arr, k, c, base,   i, lo, hi, r) {
    lo = 1e18; hi = 0
    for (i = 1; i <= c; i++) { r = arr[k, i] / base; if (r < lo) lo = r; if (r > hi) hi = r }
    return sprintf("%.2f-%.2f", lo, hi)
  }
  END {
    for (it in items) {
      f = it " floor"; fc = median(cpu, f, n[f]); fr = median(rss, f, n[f])
      printf "%-9s floor  cpu %.3f s  peak %6.1f MiB\n", it, fc, fr / 1024
      for (w in who) {
        if (w == "floor") continue
        k = it " " w
        printf "%-9s %-6s cpu %.3f s  peak %6.1f MiB  cpu/floor %s  peak/text %s\n", it, w,
          median(cpu, k, n[k]), median(rss, k, n[k]) / 1024, spread(cpu, k, n[k], fc), spread(rss, k, n[k], text[it])
      }
    }
  }' "$work/sizes" "$work/results"
