# Shared steps of the journeys: a fresh profile found the Linux way, the
# real program started and stopped, its windows found, keys and clicks sent,
# files waited for and screenshots kept. Sourced by run.sh.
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
  window=$(wait_window "$pid" 200)
  [ -n "$window" ] || fail "the main window did not appear"
  xdotool windowfocus --sync "$window" 2>/dev/null || true
  settle
}

# Lets the program draw what the last input changed.
settle() { sleep "${1:-0.6}"; }

# The main window's title, once it matches the extended regex $1 (waiting
# up to 5 s); fails with what it was otherwise.
expect_title() {
  local name=""
  for _ in $(seq 1 50); do
    name=$(xdotool getwindowname "$window" 2>/dev/null)
    [[ "$name" =~ $1 ]] && return
    sleep 0.1
  done
  fail "the window title is \"$name\", expected /$1/"
}

keys() { xdotool key --clearmodifiers --delay 60 "$@"; }
type_text() { xdotool type --clearmodifiers --delay 30 "$1"; }

# Clicks at x y in the main window's own coordinates, then moves the
# pointer to the blank foot of the side panel, where it shows no tooltip.
click() {
  xdotool mousemove --window "$window" "$1" "$2" click 1
  xdotool mousemove --window "$window" 150 760
  settle 0.4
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
