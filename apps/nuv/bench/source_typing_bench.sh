#!/usr/bin/env bash
# Typing in the Source view of the real program, measured from outside beside
# a plain text editor (Kate, from Debian) on the same document in the same
# run: the document is opened, unlocked and shown in Source, then ROUNDS
# times KEYS characters are typed near its top. For each round it prints the
# CPU per typed character (utime + stime from /proc) and the resident memory
# after it (VmRSS, VmHWM), and at the end how much VmRSS grew while typing.
#
#   apps/nuv/bench/source_typing_bench.sh [SIZE_MB]        (default: 10)
#
# Needs Xvfb and xdotool, and kate for the peer's figures. NUV defaults to
# build/default/apps/nuv/nuv; KEYS (200), ROUNDS (3); PERF names a file for a
# `perf record -g` of the typing. Run it on an otherwise quiet machine.
set -euo pipefail
root=$(cd "$(dirname "$0")/../../.." && pwd)
NUV=${NUV:-$root/build/default/apps/nuv/nuv}
KEYS=${KEYS:-200}
ROUNDS=${ROUNDS:-3}
mb=${1:-10}

if [ -z "${SOURCE_BENCH_DISPLAY:-}" ]; then
  export SOURCE_BENCH_DISPLAY=1
  exec xvfb-run -a -s "-screen 0 1400x900x24" "$0" "$@"
fi

work=$(mktemp -d)
pid=""
trap '[ -n "$pid" ] && kill -9 "$pid" 2>/dev/null; rm -rf "$work"' EXIT
tick=$(getconf CLK_TCK)

# Real Markdown: the READMEs and notes of the installed packages and of this
# repository, repeated and cut at a line end to the size.
corpus=$work/corpus.md
{ find /usr/share/doc -name '*.md.gz' -exec zcat {} + 2>/dev/null
  find /usr/share/doc "$root/README.md" -name '*.md' -exec cat {} + 2>/dev/null; } >"$corpus"
: >"$work/whole.md"
while [ "$(stat -c %s "$work/whole.md")" -lt $((mb * 1024 * 1024)) ]; do cat "$corpus" >>"$work/whole.md"; done
head -c $((mb * 1024 * 1024)) "$work/whole.md" | sed '$d' >"$work/document.md"
doc=$work/doc.md

cpu() { awk '{print $14 + $15}' "/proc/$pid/stat"; }
rss() { awk '/^VmRSS/ {printf "%d", $2 / 1024}' "/proc/$pid/status"; }
hwm() { awk '/^VmHWM/ {printf "%d", $2 / 1024}' "/proc/$pid/status"; }
now_ms() { date +%s%3N; }

# Waits until the process took no CPU for 500 ms (at most 120 s).
settle() {
  local start last c quiet=0
  start=$(now_ms)
  last=$(cpu)
  while [ $quiet -lt 25 ]; do
    sleep 0.02
    c=$(cpu)
    if [ "$c" != "$last" ]; then last=$c; quiet=0; else quiet=$((quiet + 1)); fi
    [ $(($(now_ms) - start)) -gt 120000 ] && break
  done
  return 0
}

wait_window() {
  window=""
  for _ in $(seq 1 2400); do
    window=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | head -n 1 || true)
    [ -n "$window" ] && return
    sleep 0.05
  done
  echo "no window of $editor" >&2
  exit 1
}

fresh_profile() {
  unset APPDATA
  export HOME=$work/home-$1 XDG_CONFIG_HOME=$work/config-$1 XDG_RUNTIME_DIR=$work/run-$1
  rm -rf "$HOME" "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"
  mkdir -p "$HOME" "$XDG_CONFIG_HOME/NUV"
  mkdir -m 700 "$XDG_RUNTIME_DIR"
  printf 'onboarding_v1=completed\n' >"$XDG_CONFIG_HOME/NUV/settings.conf"
}

click() { xdotool mousemove --window "$window" "$1" "$2" click 1; sleep 0.4; settle; }
typed() { head -c "$KEYS" /dev/zero | tr '\0' 'x' | sed 's/x\{10\}/ typed now/g'; }

rounds() {
  settle
  local first before
  first=$(rss)
  printf '%-5s %-5s %-12s %14s   RSS %5s MB  HWM %5s MB\n' "$editor" "${mb}MB" "before" "" "$first" "$(hwm)"
  for i in $(seq 1 "$ROUNDS"); do
    before=$(cpu)
    xdotool type --delay 30 "$(typed)"
    settle
    printf '%-5s %-5s %-12s %8.1f ms/key   RSS %5s MB  HWM %5s MB\n' "$editor" "${mb}MB" "round $i" \
      "$(awk -v s=$(($(cpu) - before)) -v t="$tick" -v k="$KEYS" 'BEGIN {print s * 1000 / t / k}')" "$(rss)" "$(hwm)"
  done
  printf '%-5s %-5s %-12s %8s MB\n' "$editor" "${mb}MB" "RSS grew" "$(($(rss) - first))"
}

editor=nuv
cp "$work/document.md" "$doc"
fresh_profile nuv
QT_QPA_PLATFORM=xcb "$NUV" "$doc" >/dev/null 2>&1 &
pid=$!
wait_window
settle
click 28 831      # the reading lock
click 1195 58     # Source
click 640 300     # into the text
if [ -n "${PERF:-}" ]; then perf record -g -p "$pid" -o "$PERF" 2>/dev/null & perf_pid=$!; sleep 0.5; fi
rounds
if [ -n "${PERF:-}" ]; then kill -INT "$perf_pid"; wait "$perf_pid" || true; fi
kill -9 "$pid"; wait "$pid" 2>/dev/null || true; pid=""

if command -v kate >/dev/null; then
  editor=kate
  cp "$work/document.md" "$doc"
  fresh_profile kate
  QT_QPA_PLATFORM=xcb kate -n "$doc" >/dev/null 2>&1 &
  pid=$!
  wait_window
  settle
  click 640 300
  rounds
  kill -9 "$pid"; wait "$pid" 2>/dev/null || true; pid=""
fi
