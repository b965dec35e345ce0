#!/usr/bin/env bash
# What `scripts/run` adds to zorv's own time on a later run (set-up check, no-op build, gateway start
# and stop): rounds alternate one `scripts/run ARGS` with one `zorv ARGS` against a gateway that is
# already up, and the medians are compared. Wall time, since that is what a newcomer waits for.
#
#   bench/run/scripts_run.sh [rounds] [zorv arguments...]   (default: 7 rounds, the root help)
set -euo pipefail
cd "$(dirname "$0")/../.."
rounds=${1:-7}
shift || true
source bench/run/common.sh
scripts/run >/dev/null 2>&1  # set-up and build done once, outside the rounds
DEVGATEWAY_SANDBOX=$work bench_start_gateway devgateway/sample-config.json
zorv=${ZORV_BUILD_DIR:-build}/zorv
now() { date +%s.%N; }
: >"$work/run" && : >"$work/zorv"
for _ in $(seq "$rounds"); do
  s=$(now); scripts/run "$@" >/dev/null 2>&1; e=$(now); echo "$e - $s" | bc >>"$work/run"
  s=$(now); "$zorv" "$@" >/dev/null 2>&1 || true; e=$(now); echo "$e - $s" | bc >>"$work/zorv"
done
median() { sort -n "$1" | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
run=$(median "$work/run") own=$(median "$work/zorv")
printf 'scripts/run %s: median %.2f s; zorv alone %.2f s; scripts/run adds %.2f s (%s rounds, load %s)\n' \
  "${*:-(root help)}" "$run" "$own" "$(echo "$run - $own" | bc)" "$rounds" "$(cut -d' ' -f1 /proc/loadavg)"
