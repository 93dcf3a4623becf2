#!/usr/bin/env bash
# Runs the real editor on an X server (under xvfb-run) the Linux way (APPDATA
# unset, a fresh HOME and XDG_CONFIG_HOME) with a rich document, and checks
# that the view follows the reader: Ctrl+End, Ctrl+Home and a find move the
# view to the caret, a heading chosen in the outline comes into view, and a
# switch Flow -> Source -> Pages keeps the place read instead of going back
# to the top. Each check compares the document area of two screenshots.
#
#   views_session.sh NUV [SCREENSHOT_DIR]
set -uo pipefail
nuv=$1
shots=${2:-}

here=$(cd "$(dirname "$0")" && pwd)
# The journeys' fresh profile, work folder and window lookup.
# shellcheck source=journeys/lib.sh
source "$here/journeys/lib.sh"
# A profile that has been through the first start: no onboarding dialog.
profile_seen

fail() {
  echo "views_session: $*" >&2
  exit 1
}

# A document taller than the window: headings, lists, a table, code and a
# last paragraph with a word found nowhere else.
doc="$work/rich.md"
{
  printf '# Views journey\n\n'
  for s in 1 2 3 4 5 6 7 8; do
    printf '## Section %s\n\n' "$s"
    for p in 1 2 3 4; do
      printf 'Paragraph %s.%s: the quick brown fox jumps over the lazy dog while the reader moves on.\n\n' "$s" "$p"
    done
    [ "$s" = 2 ] && printf -- '- first item\n- second item\n\n'
    [ "$s" = 3 ] && printf '| day | count |\n| --- | --- |\n| monday | 3 |\n\n'
    [ "$s" = 4 ] && printf '```python\ndef hello():\n    return 1\n```\n\n'
  done
  printf '## The end\n\nLast words with a zebra.\n'
} >"$doc"

"$nuv" "$doc" &
pid=$!
window=$(wait_window "$pid" 600)
[ -n "$window" ] || fail "the main window did not appear"
xdotool windowfocus --sync "$window" 2>/dev/null || true
sleep 1.5

# The window is 1280 x 850; the places below are in its coordinates (the
# toolbar's buttons as the locked document shows them).
click() { xdotool mousemove --window "$window" "$1" "$2" click 1; sleep 1; }
key() { xdotool key --clearmodifiers "$@"; sleep 1; }
pages_button() { click 1153 56; }
flow_button() { click 1185 56; }
source_button() { click 1218 56; }
outline_button() { click 94 56; }
lock_button() { click 28 832; }

# A screenshot of the document area (right of the outline, above the status line).
shot() {
  import -window "$window" -crop 560x560+400+120 +repage "$work/$1.png"
  [ -n "$shots" ] && import -window "$window" "$shots/views_session_$1.png"
  return 0
}
# The share (in %) of the document area that differs between two screenshots
# (text covers about a tenth of it: a scrolled view changes a few percent, a
# blinking caret nothing that counts).
differs() {
  local n
  n=$(compare -metric AE -fuzz 10% "$work/$1.png" "$work/$2.png" null: 2>&1 | cut -d' ' -f1)
  echo $((n * 100 / (560 * 560)))
}
moved() { [ "$(differs "$1" "$2")" -ge 2 ] || fail "$3: the view did not move"; }
stayed() { [ "$(differs "$1" "$2")" -lt 1 ] || fail "$3: the view moved away"; }

# 1. The top of the document in Pages, then Flow.
pages_button
shot pages_top
flow_button

# 2. The outline: its last row, "The end", comes into view.
outline_button
shot outline_top
click 85 504
shot outline_end
moved outline_top outline_end "the outline"
outline_button

# 3. Flow -> Source -> Pages keeps the place read: not the top of the pages.
source_button
pages_button
shot pages_kept
moved pages_top pages_kept "Flow -> Source -> Pages"

# 4. The keyboard, unlocked (the editing toolbar is a little taller): the
# caret to the start, to the end and back, from a line of Paragraph 6.4
# (Pages shows the "Section 5" heading at the top).
lock_button
click 420 387
key ctrl+Home
shot pages_caret_top
key ctrl+End
shot pages_end
moved pages_caret_top pages_end "Ctrl+End"
key ctrl+Home
shot pages_home
stayed pages_caret_top pages_home "Ctrl+Home"

# 5. Find Next: the match in the last paragraph comes into view.
key ctrl+f
xdotool type --delay 20 "zebra"
sleep 0.5
shot find_top
key ctrl+g
shot find_found
moved find_top find_found "Find Next"

kill "$pid" 2>/dev/null
wait "$pid" 2>/dev/null
pid=""
echo "views_session: ok"
