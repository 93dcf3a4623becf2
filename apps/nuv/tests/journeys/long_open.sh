# Clicks and keys while a long document opens: the lock, a click in the
# empty window, a switch to Pages and a key, all while a list of 120 MB is
# read (seconds). The key cannot make the window that waits for the
# document editable or cancel the open: the open completes, in Pages.
journey_long_open() {
  profile_seen 'editor_mode=meta
'
  local doc="$work/list.md" i
  { printf '# A long list\n\n'; yes -- '- an item of the long list of things to carry along' | head -n 2350000; } >"$doc"
  cp "$doc" "$work/expected.md"
  start "$doc"
  view_shot waiting
  xdotool mousemove --window "$window" 308 831 click 1 sleep 0.2 \
    mousemove --window "$window" 1128 58 click 1 sleep 0.2 \
    mousemove --window "$window" 400 185 click 1 sleep 0.2 key --clearmodifiers x
  xdotool mousemove --window "$window" 150 760
  # Still the empty window, now in Pages.
  view_shot during
  [ "$(view_differs waiting during)" -lt 30 ] || fail "the document was in before the key"
  shot during
  for i in $(seq 1 300); do
    view_shot opened
    [ "$(view_differs during opened)" -ge 2 ] && break
    sleep 0.2
  done
  [ "$(view_differs during opened)" -ge 2 ] || fail "the open did not complete"
  settle 1
  shot opened
  keys ctrl+s
  settle 1
  same_bytes "$doc" "$work/expected.md"
  close_and_expect_clean_exit
}
