# Shared by the whole-run benchmarks: a Release build with benchmarks, a scratch folder removed on
# exit, and the development gateway on a free port of 127.0.0.1, stopped on exit.
#
#   source bench/run/common.sh
#   bench_build DIR TARGET...     configures DIR if needed (lean HTTP stack, as scripts/build) and builds
#   bench_start_gateway CONFIG    starts the gateway (bench/run/gateway.json: a few small servers);
#                                 sets base and exports TALU_ENDPOINT, unsets proxies and the token

work=$(mktemp -d)
gw_pid=
bench_wine_prefix=  # a Wine prefix of the benchmark's own, whose wineserver stops on exit
bench_cleanup() {
  if [ -n "$gw_pid" ]; then kill "$gw_pid" 2>/dev/null || true; wait "$gw_pid" 2>/dev/null || true; fi
  if [ -n "$bench_wine_prefix" ]; then WINEPREFIX=$bench_wine_prefix /usr/lib/wine/wineserver -k 2>/dev/null || true; fi
  rm -rf "$work"
}
trap bench_cleanup EXIT

bench_build() {
  local dir=$1
  shift
  if [ ! -f "$dir/build.ninja" ]; then
    local prefix
    prefix=$(scripts/deps linux-x86_64 | tail -n 1)
    cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZORV_BENCH=ON -DZORV_DEPS_PREFIX="$prefix" >/dev/null
  fi
  cmake --build "$dir" --target "$@" -j2 >/dev/null
}

bench_start_gateway() {
  # No proxy or token: the runs talk straight to the gateway.
  unset TALU_TOKEN HTTP_PROXY HTTPS_PROXY http_proxy https_proxy ALL_PROXY all_proxy NO_PROXY no_proxy
  node devgateway/server.mjs --config "$1" --port 0 --url-file "$work/url" >"$work/gw.out" 2>&1 &
  gw_pid=$!
  for _ in $(seq 1 600); do [ -s "$work/url" ] && break; sleep 0.1; done
  base=$(cat "$work/url")
  export TALU_ENDPOINT=$base
}
