#!/usr/bin/env bash
# Runs the editor on an X server with a document on its command line and
# checks that its main window shows the document (open_document_session).
#
#   open_document_session.sh PROGRAM OUT.png
set -uo pipefail
program=$1
out=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# A fresh profile found the Linux way: no APPDATA, the per-user folder
# under XDG_CONFIG_HOME, a runtime folder of its own.
unset APPDATA
export XDG_CONFIG_HOME="$work/config" HOME="$work/home" XDG_RUNTIME_DIR="$work/run"
profile="$XDG_CONFIG_HOME/NUV"
mkdir -p "$HOME"
mkdir -m 700 -p "$XDG_RUNTIME_DIR"
export QT_QPA_PLATFORM=xcb
mkdir -p "$profile"
# A profile that has been through the first start: no onboarding dialog.
printf 'onboarding_v1=completed\n' >"$profile/settings.conf"
printf '# Opened from the command line\n\nA first paragraph of the opened file.\n\n- one item\n- another item\n' \
  >"$work/opened.md"
"$program" "$work/opened.md" "$out"
