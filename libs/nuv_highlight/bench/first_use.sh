#!/usr/bin/env bash
# The first highlight of every language of the default set, each in a fresh
# process (highlight_first_use), on a sample of that language: the module's
# own sample where there is one, else the first 60 lines of the first file
# with one of the language's extensions found on this machine, else a short
# generic text. Prints per language, over `runs` processes, the median and
# the best of the first request and the median of the same request again
# (milliseconds, wall time; the best tells what a machine busy with other
# work hides), the median processor time of the first request (which such
# a machine does not inflate), and the languages whose median is over the
# target.
#
#   libs/nuv_highlight/bench/first_use.sh [build folder] [runs] [target ms]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
src=$(cd "$here/../../.." && pwd)
build=$(realpath -m "${1:-$src/build/bench}")
runs=${2:-5}
target=${3:-16}

export CCACHE_BASEDIR="$src"
cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DNUV_BENCHMARKS=ON >/dev/null
cmake --build "$build" --target highlight_first_use -j3 >/dev/null
program="$build/libs/nuv_highlight/highlight_first_use"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Files of the machine by extension, found once.
find -H "$src/platform/textmate/tests/data" "$src/libs" "$src/platform" "$src/scripts" "$src/third_party/npm/node_modules" \
  /usr/include /usr/share/doc /usr/lib/python3* /usr/share/perl* /usr/lib/node_modules /usr/share/qt6 \
  -maxdepth 7 -type f -size -64k 2>/dev/null | grep -v '[[:space:]]' > "$work/files" || true

# The first file of the language whose first 60 lines are all of a length an
# editor shows (minified or generated text is left out).
sample_for() {
  local exts=$1 ext file
  for ext in $exts; do
    while IFS= read -r file; do
      if head -n 60 "$file" | awk 'length > 400 { exit 1 }'; then
        echo "$file"
        return
      fi
    done < <(grep -E "/sample\.$ext\$" "$work/files"; grep -m20 -E "\.${ext//./\\.}\$" "$work/files")
  done
}

generic="$work/generic.txt"
printf '%s\n' '# A note' 'let x = 42 + y * 3.5; // a comment' 'if (x > 1) { print("text", x) }' \
  'def f(a, b): return a[0] if b else None' '<tag attr="v">text</tag>' 'key: value  # more' > "$generic"

printf '%-34s %-8s %12s %10s %8s %8s  %s\n' language sample "first: ms" "best ms" "again ms" "cpu ms" file
over=()
worst=0
while IFS=$'\t' read -r name exts; do
  file=$(sample_for "$exts")
  kind=file
  if [ -z "$file" ]; then
    file=$generic
    kind=generic
  else
    head -n 60 "$file" > "$work/sample"
    file_shown=$file
    file="$work/sample"
  fi
  firsts=()
  agains=()
  cpus=()
  for ((r = 0; r < runs; ++r)); do
    if ! read -r first again _ cpu < <("$program" "$name" "$file"); then
      firsts=()
      break
    fi
    firsts+=("$first")
    agains+=("$again")
    cpus+=("$cpu")
  done
  if [ ${#firsts[@]} -eq 0 ]; then
    printf '%-34s %-8s %12s\n' "$name" "$kind" "failed"
    over+=("$name (failed)")
    continue
  fi
  median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
  f=$(median "${firsts[@]}")
  best=$(printf '%s\n' "${firsts[@]}" | sort -g | head -1)
  a=$(median "${agains[@]}")
  c=$(median "${cpus[@]}")
  printf '%-34s %-8s %12s %10s %8s %8s  %s\n' "$name" "$kind" "$f" "$best" "$a" "$c" "$([ "$kind" = file ] && echo "$file_shown" || echo -)"
  if awk -v f="$f" -v t="$target" 'BEGIN { exit !(f >= t) }'; then over+=("$name ($f ms)"); fi
  worst=$(awk -v f="$f" -v w="$worst" 'BEGIN { print (f > w ? f : w) }')
done < <("$program" --list)
echo "slowest first highlight (median): $worst ms; target: under $target ms"
if [ ${#over[@]} -gt 0 ]; then printf 'over the target: %s\n' "${over[@]}"; fi
