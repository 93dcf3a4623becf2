#!/usr/bin/env bash
# Runs the real editor on an X server (under xvfb-run): types into a new
# document, waits until the recovery copy holds the typed text, kills the
# program with SIGKILL, starts it again and restores the copy from the
# start-up offer; the restored window takes the copy over and writes it again
# with the typed text.
#
#   recovery_session.sh NUV
set -uo pipefail
nuv=$1

work=$(mktemp -d)
trap '[ -n "${pid:-}" ] && kill -9 "$pid" 2>/dev/null; rm -rf "$work"' EXIT
# A fresh profile found the Linux way: no APPDATA, the per-user folder
# under XDG_CONFIG_HOME.
unset APPDATA
export XDG_CONFIG_HOME="$work/config" HOME="$work/home"
profile="$XDG_CONFIG_HOME/NUV"
mkdir -p "$HOME"
export QT_QPA_PLATFORM=xcb
drafts="$profile/drafts"
mkdir -p "$profile"
# A profile that has been through the first start: no onboarding dialog.
printf 'onboarding_v1=completed\neditor_mode=meta\n' >"$profile/settings.conf"
typed="Typed before the crash"

fail() {
  echo "recovery_session: $*" >&2
  exit 1
}

# Waits up to $2 tenths of a second for a visible window of process $1 whose
# name matches $3 (any name when empty).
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

# The recovery copy of process $1 that holds the typed text, waiting up to $2
# tenths of a second.
wait_copy() {
  for _ in $(seq 1 "$2"); do
    for f in "$drafts"/*.json; do
      [ -f "$f" ] || continue
      grep -q "\"owner_pid\":$1[,}]" "$f" && grep -q "$typed" "$f" && { echo "$f"; return; }
    done
    sleep 0.1
  done
}

# 1. Type into a new document and let the recovery timer write the copy.
"$nuv" &
pid=$!
window=$(wait_window "$pid" 200)
[ -n "$window" ] || fail "the main window did not appear"
xdotool windowfocus --sync "$window" 2>/dev/null || true
sleep 1
# New document: its first paragraph takes the keyboard focus.
xdotool key --clearmodifiers ctrl+n
sleep 0.5
xdotool type --delay 20 "$typed"
copy=$(wait_copy "$pid" 150)
[ -n "$copy" ] || fail "no recovery copy with the typed text was written"

# 2. The crash.
kill -9 "$pid"
wait "$pid" 2>/dev/null
pid=""
[ -f "$copy" ] || fail "the recovery copy did not survive the crash"

# 3. Start again: the offer comes up; Restore is its first button.
"$nuv" &
pid=$!
offer=$(wait_window "$pid" 200 "Recover unsaved work")
[ -n "$offer" ] || fail "the recovery offer did not appear"
# Return presses its default button, Restore.
xdotool windowfocus --sync "$offer" 2>/dev/null || true
sleep 0.3
xdotool key --clearmodifiers Return
# The restored window owns the copy now and writes it with the typed text.
restored=$(wait_copy "$pid" 100)
[ "$restored" = "$copy" ] || fail "the copy was not restored into the new window"
kill "$pid" 2>/dev/null
echo "recovery_session: ok"
