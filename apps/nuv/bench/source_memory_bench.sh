#!/usr/bin/env bash
# Resident memory of the real program while typing in Source: opens a
# document, unlocks it, optionally visits Pages, switches to Source and
# types there, printing VmRSS after each step (the first keystroke, ten, and
# KEYS in all) and VmHWM at the end.
#
#   apps/nuv/bench/source_memory_bench.sh DOCUMENT.md
#
# NUV defaults to build/default/apps/nuv/nuv; KEYS (600) is how many
# characters are typed; PAGES=1 visits Pages before Source. Needs Xvfb and
# xdotool. Run it on an otherwise quiet machine.
set -euo pipefail
root=$(cd "$(dirname "$0")/../../.." && pwd)
NUV=${NUV:-$root/build/default/apps/nuv/nuv}
KEYS=${KEYS:-600}
[ $# -eq 1 ] || { echo "usage: $0 DOCUMENT.md" >&2; exit 2; }

if [ -z "${SOURCE_MEMORY_BENCH_DISPLAY:-}" ]; then
  export SOURCE_MEMORY_BENCH_DISPLAY=1
  exec xvfb-run -a -s "-screen 0 1400x900x24" "$0" "$@"
fi

work=$(mktemp -d)
pid=""
trap '[ -n "$pid" ] && kill -9 "$pid" 2>/dev/null; rm -rf "$work"' EXIT
unset APPDATA
export HOME=$work/home XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/run
mkdir -p "$HOME" "$XDG_CONFIG_HOME/NUV"
mkdir -m 700 "$XDG_RUNTIME_DIR"
printf 'onboarding_v1=completed\n' >"$XDG_CONFIG_HOME/NUV/settings.conf"
cp "$1" "$work/document.md"

cpu() { awk '{print $14 + $15}' "/proc/$pid/stat"; }
rss() { awk '/^VmRSS/ {printf "%d", $2 / 1024}' "/proc/$pid/status"; }
hwm() { awk '/^VmHWM/ {printf "%d", $2 / 1024}' "/proc/$pid/status"; }
# Waits until the process took no CPU for a second.
settle() {
  local last quiet=0 c
  last=$(cpu)
  while [ $quiet -lt 20 ]; do
    sleep 0.05
    c=$(cpu)
    if [ "$c" != "$last" ]; then last=$c; quiet=0; else quiet=$((quiet + 1)); fi
  done
}
click() { xdotool mousemove --window "$window" "$1" "$2" click 1; }
report() { printf '%-28s %6s MB\n' "$1" "$(rss)"; }

QT_QPA_PLATFORM=xcb "$NUV" "$work/document.md" >/dev/null 2>&1 &
pid=$!
window=""
for _ in $(seq 1 1200); do
  window=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | head -n 1 || true)
  [ -n "$window" ] && break
  sleep 0.05
done
[ -n "$window" ] || { echo "no window" >&2; exit 1; }
settle
report "open"
click 28 831; sleep 0.3           # the reading lock
click 640 300; sleep 0.3; settle  # into the text
report "unlocked (Flow)"
if [ -n "${PAGES:-}" ]; then click 1128 58; settle; report "Pages"; fi
click 1195 58; settle             # Source
click 640 300; sleep 0.3; settle
report "Source"
text=$(head -c "$KEYS" /dev/zero | tr '\0' 'x' | sed 's/x\{10\}/ typed now/g')
xdotool type --delay 30 "${text:0:1}"; settle
report "after 1 key"
xdotool type --delay 30 "${text:1:9}"; settle
report "after 10 keys"
xdotool type --delay 30 "${text:10}"; settle
report "after $KEYS keys"
printf '%-28s %6s MB\n' "VmHWM" "$(hwm)"
