# Shared steps of the benchmarks that run beside a peer from the npm registry
# (sourced): builds our driver in a Release build folder with benchmarks on,
# and installs the peer into a folder of that build (for the benchmark only;
# nothing else needs it), again only when its package list changed.
#
#   prepare_peer_bench SOURCE BUILD DRIVER_TARGET PACKAGE_JSON PEER_FOLDER PEER_MODULE
prepare_peer_bench() {
  local src=$1 build=$2 target=$3 package=$4 peer=$5 module=$6
  export CCACHE_BASEDIR="$src"
  cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DNUV_BENCHMARKS=ON >/dev/null
  cmake --build "$build" --target "$target" -j3 >/dev/null
  mkdir -p "$peer"
  if ! cmp -s "$package" "$peer/package.json" || [ ! -d "$peer/node_modules/$module" ]; then
    cp "$package" "$peer/package.json"
    (cd "$peer" && npm install --no-audit --no-fund --ignore-scripts --no-package-lock >/dev/null)
  fi
}
