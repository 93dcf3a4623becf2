#!/usr/bin/env bash
# Highlighting beside the standard TextMate engine (vscode-textmate over
# vscode-oniguruma, from the npm registry): builds the engine's driver in a
# Release build folder with benchmarks on, installs the peer into that folder
# (for this benchmark only; nothing else needs it) and runs both engines on
# the same grammars and source files, alternating, in one run.
#
#   platform/textmate/bench/peer_bench.sh [build folder] [rounds] [languages] [file rounds]
#
# languages: a comma-separated subset of the names in peer_bench.mjs; file
# rounds: the passes of each engine over each single file, alternating, of
# which the best counts (3 by default; more on a busy machine).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
src=$(cd "$here/../../.." && pwd)
build=$(realpath -m "${1:-$src/build/textmate-peer-bench}")
rounds=${2:-5}
only=${3:-}
file_rounds=${4:-3}

# shellcheck source=../../../scripts/peer_bench.sh
source "$src/scripts/peer_bench.sh"
peer="$build/textmate-peer"
prepare_peer_bench "$src" "$build" textmate_peer_driver "$here/peer/package.json" "$peer" vscode-textmate

exec node "$here/peer_bench.mjs" --src "$src" --peer "$peer" \
  --grammars "$src/third_party/npm/node_modules/tm-grammars/grammars" \
  --driver "$build/platform/textmate/textmate_peer_driver" --rounds "$rounds" --file-rounds "$file_rounds" ${only:+--only "$only"}
