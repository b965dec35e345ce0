#!/usr/bin/env bash
# Whole-run benchmark of zorv against the development gateway, side by side with two floors that
# make the same HTTP exchanges from one libcurl process and do nothing else (a tool call, the root's
# help, a server's tool completion and help page): one linked with the same lean static libcurl as
# zorv (scripts/deps), one with Debian's shared libcurl. Then zorv's CPU time per run against both
# floors (interleaved rounds, ratios with their spread), peak memory per run, and the command-tree
# build for a 5,000-tool catalogue.
#
#   bench/run/run.sh [build dir]      (default: build-bench, configured with -DZORV_BENCH=ON)
#
# When the Windows build is there (build-windows-x86_64/zorv.exe, or $ZORV_WINDOWS_BUILD; made by
# scripts/build-windows x86_64) and wine64 is installed, a last table puts zorv.exe under Wine
# beside the Linux binary and a Windows hello-world under Wine, so that zorv's own cost on Windows
# shows apart from Wine's start-up.
set -euo pipefail
cd "$(dirname "$0")/../.."
dir=${1:-build-bench}
source bench/run/common.sh
bench_build "$dir" zorv bench_run_floor bench_run_floor_system bench_tree bench_catalogue


bench_start_gateway bench/run/gateway.json
zorv=$dir/zorv
floor=$dir/bench/run/bench_run_floor
floor_deb=$dir/bench/run/bench_run_floor_system
call_args='{"message":"hi","count":3}'

echo "== wall time: zorv vs the lean floor and the Debian-libcurl floor (gateway at $base)"
hyperfine -N --warmup 5 --runs 60 --style basic \
  -n "zorv --help" "$zorv --help" \
  -n "floor (lean): listing" "$floor $base" \
  -n "floor (Debian): listing" "$floor_deb $base" \
  -n "zorv kit echo" "$zorv kit echo --message hi --count 3" \
  -n "floor (lean): listing + list + call" "$floor $base kit echo '$call_args'" \
  -n "floor (Debian): listing + list + call" "$floor_deb $base kit echo '$call_args'"

# cpu_ms <runs> <command...>: mean CPU time (user + system) of one run, in milliseconds.
if perf stat -x, -e task-clock true >/dev/null 2>&1; then
  cpu_ms() {
    local n=$1; shift
    perf stat -x, -o "$work/perf" -e task-clock -r "$n" "$@" >/dev/null 2>&1
    awk -F, '$3 == "task-clock" {print $1}' "$work/perf"
  }
else
  cpu_ms() {
    local n=$1; shift
    /usr/bin/time -f "%U %S" -o "$work/time" sh -c 'n=$1; shift; while [ "$n" -gt 0 ]; do "$@" >/dev/null 2>&1; n=$((n - 1)); done' sh "$n" "$@"
    awk -v n="$n" '{printf "%.3f\n", ($1 + $2) * 1000 / n}' "$work/time"
  }
fi

echo
echo "== CPU per run: zorv / floor (7 interleaved rounds of 15 runs each; median and range of the round ratios)"
: >"$work/cpu"
for round in 1 2 3 4 5 6 7; do
  echo "$round help zorv $(cpu_ms 15 "$zorv" --help)" >>"$work/cpu"
  echo "$round help lean $(cpu_ms 15 "$floor" "$base")" >>"$work/cpu"
  echo "$round help deb $(cpu_ms 15 "$floor_deb" "$base")" >>"$work/cpu"
  echo "$round call zorv $(cpu_ms 15 "$zorv" kit echo --message hi --count 3)" >>"$work/cpu"
  echo "$round call lean $(cpu_ms 15 "$floor" "$base" kit echo "$call_args")" >>"$work/cpu"
  echo "$round call deb $(cpu_ms 15 "$floor_deb" "$base" kit echo "$call_args")" >>"$work/cpu"
done
awk '
  { ms[$1, $2, $3] = $4; rounds[$1] = 1 }
  function median(a, n,   i, j, t) {
    for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (a[j] < a[i]) { t = a[i]; a[i] = a[j]; a[j] = t }
    return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
  }
  END {
    split("help call", rows, " "); names["help"] = "zorv --help"; names["call"] = "zorv kit echo"
    for (r = 1; r <= 2; r++) {
      row = rows[r]; n = 0
      for (k in rounds) {
        n++; z[n] = ms[k, row, "zorv"]; l[n] = ms[k, row, "lean"]; d[n] = ms[k, row, "deb"]
        rl[n] = z[n] / l[n]; rd[n] = z[n] / d[n]
      }
      mz = median(z, n); ml = median(l, n); md = median(d, n)
      printf "%-14s zorv %6.2f ms  lean floor %6.2f ms  Debian floor %6.2f ms\n", names[row], mz, ml, md
      mrl = median(rl, n); lo1 = rl[1]; hi1 = rl[n]
      mrd = median(rd, n); lo2 = rd[1]; hi2 = rd[n]
      printf "%-14s zorv / lean floor %.2fx (%.2f-%.2f)   zorv / Debian floor %.2fx (%.2f-%.2f)\n", "", mrl, lo1, hi1, mrd, lo2, hi2
    }
  }' "$work/cpu"

echo
echo "== shell completion of a server's tools vs its help page and the floor of the same exchanges"
hyperfine -N --warmup 5 --runs 60 --style basic \
  -n "zorv __complete files ''" "$zorv __complete files ''" \
  -n "zorv files --help" "$zorv files --help" \
  -n "floor: listing + list" "$floor $base files"

echo
echo "== zorv peak memory per run (CPU time: User and System in hyperfine's lines above)"
for label in "--help" "kit echo --message hi --count 3"; do
  # shellcheck disable=SC2086
  for _ in $(seq 1 10); do /usr/bin/time -f "%M" -a -o "$work/time.$$" "$zorv" $label >/dev/null; done
  awk -v l="zorv $label" '{if ($1>m) m=$1} END {printf "%-36s peak RSS %.1f MiB\n", l, m/1024}' "$work/time.$$"
  rm -f "$work/time.$$"
done

echo
echo "== command tree for 5,000 tools x 20 properties"
"$dir/bench/run/bench_tree" --benchmark_counters_tabular=true

echo
echo "== after the listing: one tool of 5*10^4 and 10^5 required properties, 5*10^3 and 10^4 tools"
echo "   (linear work keeps us_per_item when the size doubles)"
"$dir/bench/run/bench_catalogue" --benchmark_counters_tabular=true
win=${ZORV_WINDOWS_BUILD:-build-windows-x86_64}
if [ -f "$win/zorv.exe" ] && [ -x /usr/lib/wine/wine64 ] && command -v x86_64-w64-mingw32-gcc >/dev/null; then
  echo
  echo "== under Wine (wine64): zorv.exe beside the Linux binary and a Windows hello-world"
  printf '#include <stdio.h>\nint main(void) { puts("hello"); return 0; }\n' >"$work/hello.c"
  x86_64-w64-mingw32-gcc -O2 -s -o "$work/hello.exe" "$work/hello.c"
  bench_wine_prefix=$work/wine
  export WINEPREFIX=$bench_wine_prefix WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=
  unset DISPLAY WAYLAND_DISPLAY
  /usr/lib/wine/wine64 wineboot --init >/dev/null 2>&1 || true
  /usr/lib/wine/wineserver -p
  wine=/usr/lib/wine/wine64
  hyperfine -N --warmup 3 --runs 20 --style basic \
    -n "wine: hello.exe" "$wine $work/hello.exe" \
    -n "linux: zorv files --help" "$zorv files --help" \
    -n "wine: zorv.exe files --help" "$wine $win/zorv.exe files --help" \
    -n "linux: zorv kit echo" "$zorv kit echo --message hi --count 3" \
    -n "wine: zorv.exe kit echo" "$wine $win/zorv.exe kit echo --message hi --count 3"
fi
