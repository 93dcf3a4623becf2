#!/usr/bin/env bash
# A whole journey in the real program, measured from outside beside a plain
# text editor (Kate, from Debian) on the same document in the same run:
# open to a settled screen, find, type at the top and at the end, switch
# Flow -> Pages -> Source -> Flow, type in each view, save; and the habits
# that change blocks on the way: Return Return then type (in every view, and
# keys typed elsewhere while the empty paragraph stays), a new block and
# typing after the final line break in Source, a paste of several
# paragraphs, deleting a block with BackSpace and splitting a list item,
# and in Source (beside the peer) Return at the end of the line below, a new
# item typed key by key and its undo; in Pages, a Return near the top and its
# undo. A
# key-to-frame step also times its first key ("first"): the first key after
# opening, or after each habit. For each step it
# prints the wall time until the process went quiet, the CPU it took (per
# typed character for typing) and the resident memory after it (VmRSS, and
# VmHWM at the end). After each typing step it measures key-to-frame latency
# from outside (key_to_frame.c: a key sent through XTest to the first changed
# pixels of the window around the caret) for K2F_KEYS keys, and after the save
# it checks that the file on disk holds the typed text and that the title no
# longer marks the document changed.
#
# Each key of a habit (Return, Return Return, the paste's ctrl+v, BackSpace,
# the save's ctrl+s)
# is sent through key_to_frame.c as well when K2F_KEYS > 0, and a second line
# follows the habit's own: the time from each key's press to its first frame,
# one figure per key in the order sent ("timeout" when nothing showed within
# 2 s), and the CPU the UI (main) thread alone took until the process went
# quiet (the process's CPU includes background threads, such as the recovery
# draft writer and Pages measuring on a pool):
#   nuv      100MB Return Return (Flow)     frames 31.2 28.4 ms, ui-thread cpu 60 ms
# With K2F_KEYS=0 xdotool sends the keys and the line gives the CPU alone.
#
#   apps/nuv/bench/journey_bench.sh [SIZE_MB ...]      (default: 1 10)
#
# Needs Xvfb, xdotool, a C compiler with the X11 and XTest headers
# (libxtst-dev) and, for the peer's figures, kate. NUV defaults to
# build/default/apps/nuv/nuv; KEYS (200) is how many characters each typing
# step types; K2F_KEYS (100, 0 leaves them out) how many keys each
# key-to-frame step sends; NO_FIND=1 leaves the find step out; NO_PEER=1 runs
# ours alone; SHAPE=list makes the document one long list of the same words
# (items of about 90 characters) in place of the packages' Markdown, and
# SHAPE=counted the same list numbered 1., 2., 3., ...;
# SHOTS names a folder for a screenshot after every step. Run it
# on an otherwise quiet machine; on a shared one pin it whole to two cores
# (taskset -c 2,3 apps/nuv/bench/journey_bench.sh 1 10 100), so that both
# editors run on the same ones.
set -euo pipefail
root=$(cd "$(dirname "$0")/../../.." && pwd)
NUV=${NUV:-$root/build/default/apps/nuv/nuv}
KEYS=${KEYS:-200}
K2F_KEYS=${K2F_KEYS:-100}
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(1 10)

if [ -z "${JOURNEY_BENCH_DISPLAY:-}" ]; then
  export JOURNEY_BENCH_DISPLAY=1
  exec xvfb-run -a -s "-screen 0 1400x900x24" "$0" "$@"
fi

work=$(mktemp -d)
pid=""
trap '[ -n "$pid" ] && kill -9 "$pid" 2>/dev/null; rm -rf "$work"' EXIT
tick=$(getconf CLK_TCK)

k2f=$work/key_to_frame
if [ "$K2F_KEYS" -gt 0 ] &&
  ! cc -O2 -o "$k2f" "$root/apps/nuv/bench/key_to_frame.c" -lX11 -lXext -lXtst; then
  echo "key_to_frame.c does not build (libxtst-dev missing?): no key-to-frame steps" >&2
  K2F_KEYS=0
fi

# Real Markdown: the READMEs and notes of the installed packages and of this
# repository, repeated to the size, with a marker word in the middle.
make_document() {
  local mb=$1 out=$2 corpus=$work/corpus.md half
  if [ ! -f "$corpus" ]; then
    { find /usr/share/doc -name '*.md.gz' -exec zcat {} + 2>/dev/null
      find /usr/share/doc "$root/README.md" -name '*.md' -exec cat {} + 2>/dev/null; } >"$corpus"
  fi
  half=$((mb * 1024 * 1024 / 2))
  # Each half ends at the end of a line.
  { for _ in $(seq 1 $((half / $(stat -c %s "$corpus") + 1))); do cat "$corpus"; done; } | head -c "$half" |
    sed '$d' >"$work/half.md" || true
  if [ "${SHAPE:-}" = list ] || [ "${SHAPE:-}" = counted ]; then
    # The same words as one long list of items of about 90 characters.
    { tr -cs 'A-Za-z0-9' ' ' <"$work/half.md"; echo; } | fold -s -w 88 | sed 's/^ *//; s/ *$//; /^$/d; s/^/- /' >"$work/items.md"
    { printf -- '- the first item of the opening list\n- its second item\n'; cat "$work/items.md"
      printf -- '- The zanzibarmark item sits in the middle.\n'; cat "$work/items.md"
      printf -- '- The closing item.\n'; } >"$out"
    # Counted: every item numbered as the list counts, so that a key that
    # adds or takes an item renumbers the items after it.
    if [ "${SHAPE:-}" = counted ]; then
      awk '{ if (substr($0, 1, 2) == "- ") $0 = (++n) ". " substr($0, 3); print }' "$out" >"$out.counted" &&
        mv "$out.counted" "$out"
    fi
    return
  fi
  { printf -- '- the first item of the opening list\n- its last item\n\n'; cat "$work/half.md"
    printf '\n\nThe zanzibarmark paragraph sits in the middle.\n\n'; cat "$work/half.md"
    printf '\n\nThe closing paragraph.\n'; } >"$out"
}

# An editor that went away (the kernel ends one that takes all the memory)
# reads as taking no more CPU and no memory; its steps say it exited.
cpu() { awk '{print $14 + $15}' "/proc/$pid/stat" 2>/dev/null || echo 0; }
ui_cpu() { awk '{print $14 + $15}' "/proc/$pid/task/$pid/stat" 2>/dev/null || echo 0; }  # the UI (main) thread alone
rss() { awk '/^VmRSS/ {printf "%d", $2 / 1024}' "/proc/$pid/status" 2>/dev/null || echo "(exited) 0"; }
hwm() { awk '/^VmHWM/ {printf "%d", $2 / 1024}' "/proc/$pid/status" 2>/dev/null || echo "(exited) 0"; }
now_ms() { date +%s%3N; }

# Waits until the process took no CPU for 400 ms (at most 120 s) and sets
# $took (ms from $1 to the last CPU it took) and $spent (CPU ms since $2).
settle() {
  local start=$1 before=$2 last last_change quiet=0
  last=$(cpu)
  last_change=$(now_ms)
  while [ $quiet -lt 20 ]; do
    sleep 0.02
    local c
    c=$(cpu)
    if [ "$c" != "$last" ]; then last=$c; last_change=$(now_ms); quiet=0; else quiet=$((quiet + 1)); fi
    [ $(($(now_ms) - start)) -gt 120000 ] && break
  done
  took=$((last_change - start))
  spent=$(((last - before) * 1000 / tick))
}

report() {
  printf '%-8s %-5s %-24s %8s ms %9s ms cpu %6s MB\n' "$editor" "${mb}MB" "$1" "$took" "$2" "$(rss)"
  if [ -n "${SHOTS:-}" ]; then
    mkdir -p "$SHOTS"
    import -window root "$SHOTS/$editor-${mb}MB-$(echo "$1" | tr -c 'a-zA-Z0-9' '-').png" 2>/dev/null || true
  fi
}

step() { # name, then the xdotool arguments of the step
  local name=$1; shift
  local start before
  before=$(cpu); start=$(now_ms)
  xdotool "$@"
  settle "$start" "$before"
  report "$name" "$spent"
}

typing() { # name: types $KEYS characters where the caret is, then waits
  local start before
  before=$(cpu); start=$(now_ms)
  xdotool type --delay 30 "$(head -c "$KEYS" /dev/zero | tr '\0' 'x' | sed 's/x\{10\}/ typed now/g')"
  settle "$start" "$before"
  report "$1" "$(awk -v s="$spent" -v k="$KEYS" 'BEGIN {printf "%.1f/key", s / k}')"
}

# Key-to-frame latency of $K2F_KEYS keys typed where the caret is: median,
# 95th percentile and worst in ms, keys over 16/33/50 ms, CPU per key.
key_to_frame() { # name [top bottom] (rows of the window's text area)
  [ "$K2F_KEYS" -gt 0 ] || return 0
  local name=$1 start before line
  before=$(cpu); start=$(now_ms)
  line=$("$k2f" "$window" "$K2F_KEYS" "${2:-80}" "${3:-812}" 30) || line="failed"
  settle "$start" "$before"
  printf '%-8s %-5s %-24s %s cpu %s/key\n' "$editor" "${mb}MB" "$name" "$line" \
    "$(awk -v s="$spent" -v k="$K2F_KEYS" 'BEGIN {printf "%.1f", s / k}')"
}

# A view switch: a click on the view's button, its first frame (the first
# change of the text area, when key_to_frame builds), the time to quiet and
# the CPU the UI thread alone took until then (Pages measures its blocks on
# other threads).
switch_view() { # name x y
  local name=$1 start before ui_before first=""
  before=$(cpu); ui_before=$(ui_cpu); start=$(now_ms)
  if [ "$K2F_KEYS" -gt 0 ]; then
    first=$("$k2f" "$window" click "$2" "$3" 80 812) || first=""
  else
    xdotool mousemove --window "$window" "$2" "$3" click 1
  fi
  settle "$start" "$before"
  report "$name" "$spent"
  printf '%-8s %-5s %-24s %s ms ui-thread cpu until quiet\n' "$editor" "${mb}MB" "$name" \
    "$((($(ui_cpu) - ui_before) * 1000 / tick))"
  [ -z "$first" ] || printf '%-8s %-5s %-24s %s\n' "$editor" "${mb}MB" "$name" "$first"
}

# After a save: the file on disk holds the typed text and the title no longer
# marks the document changed (waits up to 10 s for both).
check_saved() {
  local title="" has_text=""
  for _ in $(seq 1 100); do
    grep -q "typed now" "$doc" && has_text=1
    title=$(xdotool getwindowname "$window" 2>/dev/null || true)
    [ -n "$has_text" ] && [[ "$title" != *"*"* ]] && break
    sleep 0.1
  done
  if [ -z "$has_text" ]; then
    printf '%-8s %-5s %-24s %s\n' "$editor" "${mb}MB" "SAVE CHECK" "FAILED: the file on disk lacks the typed text"
  elif [[ "$title" == *"*"* ]]; then
    printf '%-8s %-5s %-24s %s\n' "$editor" "${mb}MB" "SAVE CHECK" "FAILED: the title still marks a change: $title"
  else
    printf '%-8s %-5s %-24s %s\n' "$editor" "${mb}MB" "save check" "ok (typed text on disk, title clean)"
  fi
}

wait_window() {
  local found=""
  for _ in $(seq 1 1200); do
    found=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | head -n 1 || true)
    [ -n "$found" ] && break
    sleep 0.05
  done
  [ -n "$found" ] || { echo "no window of $editor" >&2; exit 1; }
  window=$found
}

fresh_profile() {
  unset APPDATA
  export HOME=$work/home-$1 XDG_CONFIG_HOME=$work/config-$1 XDG_RUNTIME_DIR=$work/run-$1
  rm -rf "$HOME" "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"
  mkdir -p "$HOME" "$XDG_CONFIG_HOME/NUV"
  mkdir -m 700 "$XDG_RUNTIME_DIR"
  printf 'onboarding_v1=completed\n' >"$XDG_CONFIG_HOME/NUV/settings.conf"
}

click() { xdotool mousemove --window "$window" "$1" "$2" click 1; }

# The keys of a habit, each timed to its first frame (or sent by xdotool
# when key_to_frame does not build or K2F_KEYS=0): the step's line, then the
# frames and the CPU the UI thread took until quiet.
habit() { # name "top bottom" (or "" for ours) keysym...
  local name=$1 area=${2:-80 812} start before ui_before frames=""
  shift 2
  before=$(cpu); ui_before=$(ui_cpu); start=$(now_ms)
  if [ "$K2F_KEYS" -gt 0 ]; then
    # shellcheck disable=SC2086  # the area is two numbers
    frames=$("$k2f" "$window" keys "$@" -- $area) || frames="frames failed"
  else
    xdotool key "$@"
  fi
  settle "$start" "$before"
  report "$name" "$spent"
  printf '%-8s %-5s %-24s %s%sui-thread cpu %s ms\n' "$editor" "${mb}MB" "$name" "$frames" "${frames:+, }" \
    "$((($(ui_cpu) - ui_before) * 1000 / tick))"
}

# Return Return where the caret is, then keys typed into the new paragraph
# measured to their frames.
new_paragraph() { # view [top bottom]
  habit "Return Return $1" "${*:2}" Return Return
  key_to_frame "key-to-frame after Return Return $1" "${@:2}"
}

# The habits of a plain text editor on the line of a list item: Return at
# its end (a blank line between two items, for a moment), a new item typed
# key by key, and the undo of it. The caret stands on the line below.
line_habits() { # view [top bottom]
  step "to line below $1" key Down End
  habit "Return at line end $1" "${*:2}" Return
  habit "new item typed $1" "${*:2}" minus space n e w
  habit "undo $1" "${*:2}" ctrl+z
}

# The habits that change blocks: a list item split (the document opens with
# a list), a new paragraph at the end (it closes with a paragraph), keys at
# the top while its empty paragraph stays, a paste of the first lines at the
# end, and an empty paragraph made and deleted again with BackSpace.
habits() { # view [top bottom]
  step "to first item $1" key ctrl+Home End
  habit "Return (split list item) $1" "${*:2}" Return
  key_to_frame "key-to-frame new item $1" "${@:2}"
  step "to end $1" key ctrl+End
  new_paragraph "$@"
  step "to top $1" key ctrl+Home
  key_to_frame "key-to-frame top, empty paragraph $1" "${@:2}"
  xdotool key ctrl+Home shift+Down shift+Down shift+Down shift+Down shift+Down shift+Down ctrl+c; sleep 0.3
  step "to end $1" key ctrl+End
  habit "paste paragraphs $1" "${*:2}" ctrl+v
  key_to_frame "key-to-frame after paste $1" "${@:2}"
  habit "Return $1" "${*:2}" Return
  habit "BackSpace deletes block $1" "${*:2}" BackSpace
  key_to_frame "key-to-frame after BackSpace $1" "${@:2}"
}

journey_nuv() {
  editor=nuv
  fresh_profile nuv
  local start
  start=$(now_ms)
  QT_QPA_PLATFORM=xcb "$NUV" "$doc" >/dev/null 2>&1 &
  pid=$!
  wait_window
  settle "$start" 0
  report "open" "$spent"
  click 28 831; sleep 0.3            # the reading lock
  click 640 300; sleep 0.3           # into the text
  if [ -z "${NO_FIND:-}" ]; then
    step "find" key --delay 40 ctrl+f z a n z i b a r m a r k Return
    click 640 300; sleep 0.3         # back into the text
  fi
  step "to top" key ctrl+Home
  key_to_frame "key-to-frame first keys (Flow)"
  typing "type top (Flow)"
  key_to_frame "key-to-frame top (Flow)"
  step "to end" key ctrl+End
  typing "type end (Flow)"
  key_to_frame "key-to-frame end (Flow)"
  habits "(Flow)"
  switch_view "Flow -> Pages" 1128 58
  click 640 600; sleep 0.3           # into the page's text, below a page's foot
  typing "type (Pages)"
  key_to_frame "key-to-frame (Pages)"
  # Near the top every block and page after the change moves.
  step "to top (Pages)" key ctrl+Home Down Down End
  habit "Return near the top (Pages)" "" Return
  habit "undo (Pages)" "" ctrl+z
  step "to end (Pages)" key ctrl+End
  new_paragraph "(Pages)"
  switch_view "Pages -> Source" 1195 58
  click 640 300; sleep 0.3
  typing "type (Source)"
  key_to_frame "key-to-frame (Source)"
  new_paragraph "(Source)"
  line_habits "(Source)"
  step "to end (Source)" key ctrl+End
  typing "type at end (Source)"
  key_to_frame "key-to-frame at end (Source)"
  switch_view "Source -> Flow" 1162 58
  habit "save (Flow)" "" ctrl+s
  check_saved
  printf '%-8s %-5s %-24s peak %s MB\n' "$editor" "${mb}MB" "VmHWM" "$(hwm)"
  kill -9 "$pid"; wait "$pid" 2>/dev/null || true; pid=""
}

journey_kate() {
  [ -z "${NO_PEER:-}" ] && command -v kate >/dev/null || return 0
  editor=kate
  fresh_profile kate
  local start
  start=$(now_ms)
  QT_QPA_PLATFORM=xcb kate -n "$doc" >/dev/null 2>&1 &
  pid=$!
  wait_window
  settle "$start" 0
  report "open" "$spent"
  # The same window size as ours, so that both paint as much text.
  xdotool windowsize "$window" 1280 850; sleep 0.5
  local kate_area="110 830"
  click 640 300; sleep 0.3
  if [ -z "${NO_FIND:-}" ]; then
    step "find" key --delay 40 ctrl+f z a n z i b a r m a r k Return Escape
    click 640 300; sleep 0.3
  fi
  step "to top" key ctrl+Home
  key_to_frame "key-to-frame first keys" $kate_area
  typing "type top"
  key_to_frame "key-to-frame top" $kate_area
  step "to end" key ctrl+End
  typing "type end"
  key_to_frame "key-to-frame end" $kate_area
  habits "" $kate_area
  # Into an item line near the end, as ours is in Source.
  step "into a line above" key --repeat 20 Up
  step "to its start" key Home
  step "into its text" key --repeat 30 Right
  new_paragraph "" $kate_area
  line_habits "" $kate_area
  step "to end" key ctrl+End
  typing "type at end"
  key_to_frame "key-to-frame at end" $kate_area
  habit "save" "$kate_area" ctrl+s
  check_saved
  printf '%-8s %-5s %-24s peak %s MB\n' "$editor" "${mb}MB" "VmHWM" "$(hwm)"
  kill -9 "$pid"; wait "$pid" 2>/dev/null || true; pid=""
}

for mb in "${sizes[@]}"; do
  doc=$work/journey-$mb.md
  make_document "$mb" "$doc"
  journey_nuv
  make_document "$mb" "$doc"
  journey_kate
done
