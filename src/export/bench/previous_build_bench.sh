#!/usr/bin/env bash
# Runs the export and import benchmarks of this checkout beside the same
# benchmarks built from an earlier commit, in one run, taking turns so that
# both see the same machine load; prints each benchmark's median of both and
# their ratio.
#
#   src/export/bench/previous_build_bench.sh [REV] [ROUNDS]
#
# REV defaults to HEAD~1; ROUNDS (default 5) is how many times each pair
# takes its turn. Both builds use the benchmark preset's settings in folders
# of their own under build/ (build/previous-<commit> holds the earlier one).
set -euo pipefail
here=$(cd "$(dirname "$0")/../../.." && pwd)
rev=$(git -C "$here" rev-parse --short "${1:-HEAD~1}")
rounds=${2:-5}
targets=(export_print_bench export_pdf_layout_bench export_html_bench office_export_bench nuv_office_import_bench)

# Builds the benchmark targets of source folder $1 in build folder $2.
build() {
  cmake -S "$1" -B "$2" -G Ninja -DCMAKE_BUILD_TYPE=Release -DNUV_BENCHMARKS=ON -DNUV_WERROR=OFF >/dev/null
  cmake --build "$2" --target "${targets[@]}" -- -j"${JOBS:-4}" >/dev/null
}

old_src="$here/build/previous-$rev/src"
old_build="$here/build/previous-$rev/build"
if [ ! -d "$old_src" ]; then
  git -C "$here" worktree add --detach "$old_src" "$rev" >/dev/null
fi
# The npm data packages are not in git: the earlier build reads this
# checkout's when it has none of its own.
if [ ! -e "$old_src/third_party/npm/node_modules" ]; then
  ln -s "$here/third_party/npm/node_modules" "$old_src/third_party/npm/node_modules"
fi
echo "building this checkout and $rev..." >&2
build "$here" "$here/build/bench-current"
build "$old_src" "$old_build"

find_bench() { find "$1" -type f -name "$2" -perm -u+x | head -n 1; }

results=$(mktemp -d)
trap 'rm -rf "$results"' EXIT
for target in "${targets[@]}"; do
  now=$(find_bench "$here/build/bench-current" "$target")
  before=$(find_bench "$old_build" "$target")
  [ -n "$now" ] && [ -n "$before" ] || { echo "$target: not built in both, skipped" >&2; continue; }
  for round in $(seq 1 "$rounds"); do
    for side in before now; do
      bin=${!side}
      "$bin" --benchmark_format=csv 2>/dev/null |
        awk -F, -v side="$side" -v t="$target" 'NR>1 && $1 ~ /^"BM_/ && $1 !~ /Peer|Md4c/ {gsub(/"/,"",$1); print t "/" $1, side, $3}' \
        >>"$results/all"
    done
  done
done

# The best of the rounds is the figure least disturbed by other work on the
# machine; the median is printed beside it.
printf '%-58s %10s %10s %7s %10s %10s %7s\n' benchmark "best was" "best now" ratio "median was" "median now" ratio
sort "$results/all" | awk '
  { key=$1; side=$2; v[key, side, ++n[key, side]] = $3; keys[key] = 1 }
  function sorted(key, side, a,   m, i, j, t) {
    m = n[key, side]; for (i = 1; i <= m; i++) a[i] = v[key, side, i]
    for (i = 1; i <= m; i++) for (j = i + 1; j <= m; j++) if (a[j] < a[i]) { t = a[i]; a[i] = a[j]; a[j] = t }
    return m
  }
  function median(key, side,   a, m) { m = sorted(key, side, a); return (m % 2) ? a[(m + 1) / 2] : (a[m / 2] + a[m / 2 + 1]) / 2 }
  function best(key, side,   a) { sorted(key, side, a); return a[1] }
  END { for (k in keys) { b = best(k, "before"); c = best(k, "now"); mb = median(k, "before"); mc = median(k, "now")
        printf "%-58s %10.2f %10.2f %7.3f %10.2f %10.2f %7.3f\n", k, b, c, (b > 0 ? c / b : 0), mb, mc, (mb > 0 ? mc / mb : 0) } }' | sort
