# Two graphical sessions of one user: a start on another display does not
# hand its document to the editor on the first one, where the user cannot
# see it, but opens its own window on its own display; a later start on the
# first display still reaches the first editor.
journey_other_display() {
  profile_seen
  printf '# First\n\nOn the first display.\n' >"$work/first.md"
  printf '# Second\n\nOn the second display.\n' >"$work/second.md"
  printf '# Third\n\nBack on the first display.\n' >"$work/third.md"
  start "$work/first.md"
  wait_line "$profile/recent_files.json" 'first\.md' 50
  # A second X server: the display it took is written to its fd 3.
  Xvfb -displayfd 3 -screen 0 1400x900x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
  local xvfb=$!
  for _ in $(seq 1 50); do [ -s "$work/display" ] && break; sleep 0.1; done
  local other=":$(head -n 1 "$work/display")"
  [ "$other" != ":" ] || { kill "$xvfb"; fail "the second X server did not start"; }
  DISPLAY=$other "$NUV" "$work/second.md" &
  local second=$!
  local found=""
  for _ in $(seq 1 300); do
    found=$(DISPLAY=$other xdotool search --onlyvisible --pid "$second" 2>/dev/null | head -n 1)
    [ -n "$found" ] && break
    kill -0 "$second" 2>/dev/null || break
    sleep 0.1
  done
  if [ -z "$found" ]; then
    kill -9 "$second" "$xvfb" 2>/dev/null
    fail "the start on $other opened no window there"
  fi
  settle 1
  DISPLAY=$other import -window root "$OUT/journey-$JOURNEY-second-display.png" 2>/dev/null || true
  # The first editor did not take the document.
  shot first-display
  # A start on the first display reaches the first editor and ends.
  if ! timeout 10 "$NUV" "$work/third.md"; then
    kill -9 "$second" "$xvfb"
    fail "the start on the first display was not handed over"
  fi
  wait_line "$profile/recent_files.json" 'third\.md' 50
  kill -0 "$second" 2>/dev/null || { kill -9 "$xvfb"; fail "the editor on $other ended"; }
  kill -9 "$second" 2>/dev/null
  wait "$second" 2>/dev/null
  kill "$xvfb" 2>/dev/null
  wait "$xvfb" 2>/dev/null
  close_and_expect_clean_exit
}
