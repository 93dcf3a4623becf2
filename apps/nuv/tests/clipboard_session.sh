#!/usr/bin/env bash
# Copies blocks between two running editors through the X clipboard (under
# xvfb-run): the first program copies all of its rich document and keeps
# owning the clipboard; the second pastes and checks what arrived.
#
#   clipboard_session.sh CLIPBOARD_SESSION
set -uo pipefail
program=$1
work=$(mktemp -d)
trap 'kill "${copier:-}" 2>/dev/null; rm -rf "$work"' EXIT
# A fresh profile found the Linux way: no APPDATA, the per-user folder
# under XDG_CONFIG_HOME, a runtime folder of its own.
unset APPDATA
export XDG_CONFIG_HOME="$work/config" HOME="$work/home" XDG_RUNTIME_DIR="$work/run"
profile="$XDG_CONFIG_HOME/NUV"
mkdir -p "$HOME"
mkdir -m 700 -p "$XDG_RUNTIME_DIR"
export QT_QPA_PLATFORM=xcb
mkdir -p "$profile"
printf 'onboarding_v1=completed\neditor_mode=text\n' >"$profile/settings.conf"
printf '# Copied title\n\n<!-- nuv:align=center -->\nA centred paragraph.\n\n- an item\n' >"$work/source.nuv.md"
printf 'Target paragraph.\n' >"$work/target.nuv.md"

"$program" copy "$work/source.nuv.md" "$work/ready" "$work/done" &
copier=$!
for _ in $(seq 1 600); do
  [ -e "$work/ready" ] && break
  kill -0 "$copier" 2>/dev/null || { echo "clipboard_session: the copying program ended" >&2; exit 1; }
  sleep 0.1
done
[ -e "$work/ready" ] || { echo "clipboard_session: nothing was copied" >&2; exit 1; }
"$program" paste "$work/target.nuv.md" "$work/ready"
status=$?
touch "$work/done"
wait "$copier"
copied=$?
[ "$status" = 0 ] || { echo "clipboard_session: the paste failed ($status)" >&2; exit 1; }
[ "$copied" = 0 ] || { echo "clipboard_session: the copying program ended with $copied" >&2; exit 1; }
echo "clipboard_session: ok"
