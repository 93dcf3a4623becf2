#!/usr/bin/env bash
# Formula rendering beside the standard web typesetter (MathJax, from the npm
# registry): builds our driver in a Release build folder with benchmarks on,
# installs the peer into that folder (for this benchmark only; nothing else
# needs it) and renders the same corpus with both, alternating, in one run.
#
#   libs/nuv_math/bench/peer_bench.sh [build folder] [rounds]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
src=$(cd "$here/../../.." && pwd)
build=$(realpath -m "${1:-$src/build/math-peer-bench}")
rounds=${2:-6}

export CCACHE_BASEDIR="$src"
cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DNUV_BENCHMARKS=ON >/dev/null
cmake --build "$build" --target math_peer_driver -j3 >/dev/null

peer="$build/math-peer"
mkdir -p "$peer"
if ! cmp -s "$here/peer/package.json" "$peer/package.json" || [ ! -d "$peer/node_modules/mathjax-full" ]; then
  cp "$here/peer/package.json" "$peer/package.json"
  (cd "$peer" && npm install --no-audit --no-fund --ignore-scripts --no-package-lock >/dev/null)
fi

exec node "$here/peer_bench.mjs" --peer "$peer" --driver "$build/libs/nuv_math/math_peer_driver" --rounds "$rounds"
