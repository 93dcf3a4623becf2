#!/usr/bin/env bash
# Runs the real editor on an X server (under xvfb-run): starts it on a short
# document, waits for its main window, sends keys, closes the window the way
# a window manager does and checks that the program ends with status 0.
#
#   window_session.sh NUV WM_CLOSE
set -uo pipefail
nuv=$1
wm_close=$2

work=$(mktemp -d)
trap 'rm -rf "$work"; [ -n "${pid:-}" ] && kill "$pid" 2>/dev/null' EXIT
# A fresh profile found the Linux way: no APPDATA, the per-user folder
# under XDG_CONFIG_HOME.
unset APPDATA
export XDG_CONFIG_HOME="$work/config" HOME="$work/home"
profile="$XDG_CONFIG_HOME/NUV"
mkdir -p "$HOME"
export QT_QPA_PLATFORM=xcb
# A profile that has been through the first start: no onboarding dialog.
mkdir -p "$profile"
printf 'onboarding_v1=completed\n' >"$profile/settings.conf"
printf '# Notes\n\nA first paragraph.\n' >"$work/notes.md"

fail() {
  echo "window_session: $*" >&2
  exit 1
}

# Waits up to $2 tenths of a second for a visible window whose name matches $1.
wait_window() {
  local found=""
  for _ in $(seq 1 "$2"); do
    found=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1)
    [ -n "$found" ] && break
    sleep 0.1
  done
  echo "$found"
}

# Waits up to 10 s for the program to end; sets `status` to its exit status.
wait_exit() {
  status=running
  for _ in $(seq 1 100); do
    if ! kill -0 "$pid" 2>/dev/null; then
      wait "$pid"
      status=$?
      return
    fi
    sleep 0.1
  done
}

session() {
  "$nuv" "$work/notes.md" &
  pid=$!
  local window
  window=$(wait_window "Quillane" 200)
  [ -n "$window" ] || fail "the main window did not appear"
  xdotool windowfocus --sync "$window" 2>/dev/null || true
  # Zoom in and out, then focus mode on: the window handles the keys, stays
  # open and saves the view it shows.
  xdotool key --clearmodifiers ctrl+equal ctrl+minus ctrl+shift+f
  local saved=""
  for _ in $(seq 1 50); do
    grep -q '^focus_mode=true' "$profile/settings.conf" 2>/dev/null && saved=yes && break
    sleep 0.1
  done
  [ -n "$saved" ] || fail "Ctrl+Shift+F did not turn focus mode on"
  kill -0 "$pid" 2>/dev/null || fail "the program ended after the keys"
  "$wm_close" "$window" || fail "could not send the close request"
  wait_exit
  [ "$status" = 0 ] || fail "the program ended with status $status after the close"
  pid=""
}

session
echo "window_session: ok"
