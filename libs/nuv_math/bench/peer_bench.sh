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

# shellcheck source=../../../scripts/peer_bench.sh
source "$src/scripts/peer_bench.sh"
peer="$build/math-peer"
prepare_peer_bench "$src" "$build" math_peer_driver "$here/peer/package.json" "$peer" mathjax-full

exec node "$here/peer_bench.mjs" --peer "$peer" --driver "$build/libs/nuv_math/math_peer_driver" --rounds "$rounds"
