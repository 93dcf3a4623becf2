# Shared steps of the journeys: a fresh profile found the Linux way, the
# real program started and stopped, its windows found, keys and clicks sent,
# files waited for and screenshots kept. Sourced by run.sh (and by
# ../views_session.sh for its profile and window lookup).
#
# Set by run.sh: NUV (the program), WM_CLOSE (sends a window manager close
# request), DATA (apps/nuv/tests/data), OUT (where screenshots are kept) and
# JOURNEY (the journey's name).

work=$(mktemp -d)
pid=""
cleanup() {
  [ -n "$pid" ] && kill -9 "$pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# A fresh profile: no APPDATA, the per-user folder under XDG_CONFIG_HOME,
# a home of its own.
unset APPDATA
export XDG_CONFIG_HOME="$work/config" HOME="$work/home" XDG_RUNTIME_DIR="$work/run"
export QT_QPA_PLATFORM=xcb
profile="$XDG_CONFIG_HOME/NUV"
mkdir -p "$HOME"
# A runtime folder of the journey's own: a later start hands its document to
# the editor of this journey only.
mkdir -m 700 -p "$XDG_RUNTIME_DIR"

fail() {
  echo "journey $JOURNEY: $*" >&2
  [ -n "$pid" ] && shot "failure" 2>/dev/null
  exit 1
}

note() { echo "journey $JOURNEY: $*"; }

# Marks the profile as past its first start (no onboarding dialog), with
# optional extra settings lines.
profile_seen() {
  mkdir -p "$profile"
  printf 'onboarding_v1=completed\n%s' "${1:-}" >"$profile/settings.conf"
}

# Copies a document of the test data (and the picture it shows) into the
# work folder and prints its path there.
document() {
  cp "$DATA/$1" "$DATA/reference-picture.png" "$work/"
  echo "$work/$1"
}

# Waits up to $2 tenths of a second for a visible window of process $1 whose
# name matches $3 (any window when empty) and prints its id.
wait_window() {
  local found=""
  for _ in $(seq 1 "$2"); do
    if [ -n "${3:-}" ]; then
      found=$(xdotool search --all --onlyvisible --pid "$1" --name "$3" 2>/dev/null | head -n 1)
    else
      found=$(xdotool search --onlyvisible --pid "$1" 2>/dev/null | head -n 1)
    fi
    [ -n "$found" ] && break
    sleep 0.1
  done
  echo "$found"
}

# Starts the program with the given arguments and waits for its main window,
# which becomes $window (focused).
start() {
  "$NUV" "$@" &
  pid=$!
  window=$(wait_window "$pid" 600)
  [ -n "$window" ] || fail "the main window did not appear"
  xdotool windowfocus --sync "$window" 2>/dev/null || true
  settle
}

# The tracked changes of the review tab in the inspector, which stands open.
review_changes() {
  click 1105 115
  click 1203 202
}

# A document just started: unlocked, with change tracking switched on in
# the inspector.
start_tracking() {
  click 28 831    # the reading lock in the status bar
  click 1252 56   # the inspector
  review_changes
  click 1080 368  # Start tracking
}

# Lets the program draw what the last input changed.
settle() { sleep "${1:-0.6}"; }

keys() { xdotool key --clearmodifiers --delay 60 "$@"; }
type_text() { xdotool type --clearmodifiers --delay 30 "$1"; }

# Clicks at x y in the main window's own coordinates, then moves the
# pointer to the blank foot of the side panel, where it shows no tooltip.
click() {
  xdotool mousemove --window "$window" "$1" "$2" click 1
  xdotool mousemove --window "$window" 150 760
  settle 0.4
}

# The view buttons at the right of the toolbar and the lock beside the file
# name, in window coordinates of the 1280 x 850 main window (as the locked
# document shows them).
view_pages() { click 1153 55; }
view_flow() { click 1186 55; }
view_source() { click 1218 55; }
unlock() { click 308 831; }

# Clicks at x y of the Settings window $settings.
settings_click() {
  xdotool mousemove --window "$settings" "$1" "$2" click 1
  settle 0.3
}

# Keeps a picture of the whole screen as journey-<journey>-<name>.png.
shot() {
  import -window root "$OUT/journey-$JOURNEY-$1.png" 2>/dev/null || true
}

# Waits up to $3 tenths of a second for file $1 to hold a line matching the
# extended regex $2.
wait_line() {
  for _ in $(seq 1 "$3"); do
    grep -Eq -- "$2" "$1" 2>/dev/null && return
    sleep 0.1
  done
  fail "$1 never held a line matching /$2/"
}

# Waits up to 10 s for the program to end and sets $status.
wait_exit() {
  status=running
  for _ in $(seq 1 100); do
    if ! kill -0 "$pid" 2>/dev/null; then
      wait "$pid"
      status=$?
      pid=""
      return
    fi
    sleep 0.1
  done
}

# Sends the close request and expects the program to end with status 0.
close_and_expect_clean_exit() {
  close_window
  wait_exit
  [ "$status" = 0 ] || fail "the program ended with status $status after the close"
}

# Asks the main window to close as a window manager does.
close_window() { "$WM_CLOSE" "$window" || fail "could not send the close request"; }

# Answers a message dialog of the program titled $1 with the button that the
# keys $2 reach (default Return: the default button).
answer_dialog() {
  local dialog
  dialog=$(wait_window "$pid" 100 "$1")
  [ -n "$dialog" ] || fail "the dialog \"$1\" did not appear"
  shot "dialog-$(echo "$1" | tr -c 'a-zA-Z0-9' '-' | tr 'A-Z' 'a-z' | sed 's/-*$//')"
  xdotool windowfocus --sync "$dialog" 2>/dev/null || true
  settle 0.3
  keys ${2:-Return}
  settle
}

# Ends the program at once, as a crash does.
crash() {
  kill -9 "$pid"
  wait "$pid" 2>/dev/null
  pid=""
}

# The recovery copy in the profile that holds $1, written by process $2;
# waits up to 15 s (the copy is written every 5 s while there are unsaved
# edits).
recovery_copy() {
  for _ in $(seq 1 150); do
    for f in "$profile"/drafts/*.json; do
      [ -f "$f" ] || continue
      grep -q "\"owner_pid\":$2[,}]" "$f" && grep -q -- "$1" "$f" && { echo "$f"; return; }
    done
    sleep 0.1
  done
}

same_bytes() { cmp -s "$1" "$2" || fail "$1 differs from $2: $(diff "$1" "$2" | head -n 20)"; }

# A picture of a part of the main window, by default the document area
# (right of the side panel, above the status line), given as WxH+X+Y in $2;
# kept in the work folder as view-<name>.png.
view_area=560x560+400+120
# The status line right of the file name: messages and their actions.
status_area=900x30+120+816
view_shot() {
  import -window "$window" -crop "${2:-$view_area}" +repage "$work/view-$1.png" 2>/dev/null
}

# The share (in %) of two view pictures that differs: text covers about a
# tenth of the document area, so a scrolled view changes a few percent and
# a blinking caret nothing that counts.
view_differs() {
  local n size
  n=$(compare -metric AE -fuzz 10% "$work/view-$1.png" "$work/view-$2.png" null: 2>&1 | cut -d' ' -f1)
  size=$(identify -format '%w*%h' "$work/view-$1.png")
  echo $(( ${n%.*} * 100 / (size) ))
}

# Waits up to 5 s for the area of view picture $1 (the document area unless
# $4 names another) to change (view_moved) or to show what $1 shows again
# (view_back), keeping the new picture as $2; fails with $3 otherwise.
view_moved() { view_wait "$1" "$2" "${4:-}" -ge 2 || fail "$3: the view did not move"; }
view_back() { view_wait "$1" "$2" "${4:-}" -lt 1 || fail "$3: the view is not where it was"; }
view_wait() {
  for _ in $(seq 1 25); do
    view_shot "$2" "$3"
    test "$(view_differs "$1" "$2")" "$4" "$5" && return
    sleep 0.2
  done
  return 1
}

# Waits up to 10 s for another visible window of the program whose name
# matches $1 and prints its id.
other_window() {
  local w
  for _ in $(seq 1 100); do
    for w in $(xdotool search --all --onlyvisible --pid "$pid" --name "$1" 2>/dev/null); do
      [ "$w" != "$window" ] && { echo "$w"; return; }
    done
    sleep 0.1
  done
}

# Waits up to 5 s for file $1 to hold the same bytes as file $2.
wait_same_bytes() {
  for _ in $(seq 1 50); do cmp -s "$1" "$2" && return; sleep 0.1; done
  same_bytes "$1" "$2"
}

# A document taller than the window: a title, eight sections of four
# paragraphs and a last section with a word found nowhere else. Prints its path.
long_document() {
  {
    printf '# Field notes\n\n'
    for s in 1 2 3 4 5 6 7 8; do
      printf '## Section %s\n\n' "$s"
      for p in 1 2 3 4; do
        printf 'Paragraph %s.%s: the quick brown fox jumps over the lazy dog while the reader moves on.\n\n' "$s" "$p"
      done
    done
    printf '## The end\n\nLast words with a zebra.\n'
  } >"$work/long.md"
  echo "$work/long.md"
}

# Opens document $1, types " mine" after its title (unsaved), lets another
# program change its last paragraph to "Last paragraph, theirs." and waits
# for the notice of the change.
edit_then_change_outside() {
  start "$1"
  click 28 831   # the reading lock beside the file name
  click 280 167  # the title
  keys End
  type_text ' mine'
  settle
  view_shot quiet "$status_area"
  sed -i 's/^Last paragraph\./Last paragraph, theirs./' "$1"
  view_moved quiet notice "the notice of the change from outside" "$status_area"
}
