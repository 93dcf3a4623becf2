# Dragging the document scrollbar of a long document in Flow: the thumb at
# the right edge of the document area, dragged to the bottom, brings the end
# of the document into view (a click below the last paragraph then adds one
# there, which the save writes at the end of the file), and dragged back up
# brings the top back.
journey_scrollbar_drag() {
  profile_seen 'editor_mode=meta
'
  local doc i
  {
    printf '# A long document\n\n'
    for i in $(seq 1 400); do
      printf 'Paragraph %s of the long document, long enough to fill most of a line.\n\n' "$i"
    done
  } >"$work/long.md"
  doc="$work/long.md"
  # The file's blank last line stays after the new paragraph.
  { cat "$doc"; printf 'Added at the end.\n\n'; } >"$work/expected.md"
  start "$doc"
  unlock
  # The thumb sits 4 px from the right edge of the document area (the
  # inspector beside it), at the top of its track while the top is shown:
  # pushed up against the track's top, the view shows the very top (the
  # space above the title too).
  xdotool mousemove --window "$window" 993 92 mousedown 1 mousemove --window "$window" 993 20 mouseup 1
  xdotool mousemove --window "$window" 150 760
  settle
  view_shot top
  shot top
  xdotool mousemove --window "$window" 993 92 mousedown 1
  for i in 200 400 600 800 840; do
    xdotool mousemove --window "$window" 993 "$i"
    sleep 0.1
  done
  xdotool mouseup 1
  view_moved top end "dragging the scrollbar to the bottom"
  shot end
  # Below the last paragraph: a new one, typed into.
  click 600 800
  type_text "Added at the end."
  settle
  shot added
  keys ctrl+s
  wait_same_bytes "$doc" "$work/expected.md"
  # The thumb is at the bottom of its track now: dragged to the top, the top shows again.
  xdotool mousemove --window "$window" 993 800 mousedown 1
  for i in 600 400 200 60; do
    xdotool mousemove --window "$window" 993 "$i"
    sleep 0.1
  done
  xdotool mouseup 1
  xdotool mousemove --window "$window" 150 760
  view_back top top-again "dragging the scrollbar back to the top"
  shot top-again
  close_and_expect_clean_exit
}
