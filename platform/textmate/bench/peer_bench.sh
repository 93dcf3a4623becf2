#!/usr/bin/env bash
# Highlighting beside the standard TextMate engine (vscode-textmate over
# vscode-oniguruma, from the npm registry): builds the engine's driver in a
# Release build folder with benchmarks on, installs the peer into that folder
# (for this benchmark only; nothing else needs it) and runs both engines on
# the same grammars and source files, alternating, in one run.
#
#   platform/textmate/bench/peer_bench.sh [build folder] [rounds] [languages]
#
# languages: a comma-separated subset of the names in peer_bench.mjs.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
src=$(cd "$here/../../.." && pwd)
build=$(realpath -m "${1:-$src/build/textmate-peer-bench}")
rounds=${2:-5}
only=${3:-}

export CCACHE_BASEDIR="$src"
cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DNUV_BENCHMARKS=ON >/dev/null
cmake --build "$build" --target textmate_peer_driver -j3 >/dev/null

peer="$build/textmate-peer"
mkdir -p "$peer"
if ! cmp -s "$here/peer/package.json" "$peer/package.json" || [ ! -d "$peer/node_modules/vscode-textmate" ]; then
  cp "$here/peer/package.json" "$peer/package.json"
  (cd "$peer" && npm install --no-audit --no-fund --ignore-scripts --no-package-lock >/dev/null)
fi

exec node "$here/peer_bench.mjs" --src "$src" --peer "$peer" \
  --grammars "$src/third_party/npm/node_modules/tm-grammars/grammars" \
  --driver "$build/platform/textmate/textmate_peer_driver" --rounds "$rounds" ${only:+--only "$only"}
