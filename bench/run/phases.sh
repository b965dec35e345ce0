#!/usr/bin/env bash
# Where a run's time goes: zorv built with -DZORV_PHASES=ON notes the wall and CPU time of each
# phase (the loader, static initialisation, zorv's own work between exchanges, each HTTP exchange
# named by its path and JSON-RPC method, the command tree, the result's output), and this script
# shows the median of each over RUNS runs (default 30) of `zorv --help`, `zorv kit --help` and a
# tool call against the development gateway.
#
#   bench/run/phases.sh [build dir]      (default: build-phases, configured here)
set -euo pipefail
cd "$(dirname "$0")/../.."
dir=${1:-build-phases}
runs=${RUNS:-30}
source bench/run/common.sh
if [ ! -f "$dir/build.ninja" ]; then
  prefix=$(scripts/deps linux-x86_64 | tail -n 1)
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZORV_PHASES=ON -DZORV_DEPS_PREFIX="$prefix" >/dev/null
fi
cmake --build "$dir" --target zorv -j2 >/dev/null

bench_start_gateway bench/run/gateway.json

for row in "--help" "kit --help" "kit echo --message hi --count 3"; do
  rm -f "$work/phases"
  for _ in $(seq 1 "$runs"); do
    # shellcheck disable=SC2086  # the row is a command line
    ZORV_PHASES_FILE=$work/phases "$dir/zorv" $row >/dev/null
  done
  echo "== zorv $row: median of $runs runs (microseconds)"
  awk -F '\t' '
    $0 == "--" { run++; i = 0; next }
    { i++; name[i] = $1; wall[i, run] = $2; cpu[i, run] = $3; if (i > n) n = i }
    function median(a, k,   v, j, m, t, c) {
      c = 0
      for (j = 0; j < run; j++) v[++c] = a[k, j]
      for (j = 1; j <= c; j++) for (m = j + 1; m <= c; m++) if (v[m] < v[j]) { t = v[j]; v[j] = v[m]; v[m] = t }
      return c % 2 ? v[(c + 1) / 2] : (v[c / 2] + v[c / 2 + 1]) / 2
    }
    END {
      printf "%-58s %8s %8s\n", "phase", "wall", "cpu"
      for (k = 1; k <= n; k++) {
        w = median(wall, k); c = median(cpu, k); tw += w; tc += c
        printf "%-58s %8d %8d\n", name[k], w, c
      }
      printf "%-58s %8d %8d\n", "sum of medians (wall from the first note)", tw, tc
    }' "$work/phases"
  echo
done
