# Moving and renaming the open document from the Files tab: the document
# moves into a folder of its workspace with its relative links rewritten for
# the new place, the next save is not taken for a change made outside, and a
# rename keeps the text.
journey_moves() {
  profile_seen
  mkdir -p "$work/ws/sub" "$work/ws/img"
  cp "$DATA/reference-picture.png" "$work/ws/img/p.png"
  printf '# Notes\n\nSee [other](other.md) and ![pic](img/p.png).\n\nMore text.\n' >"$work/ws/notes.md"
  printf '# Other\n\nBack to [notes](notes.md).\n' >"$work/ws/other.md"
  start "$work/ws/notes.md"
  click 94 55    # show the side panel
  click 140 100  # its Files tab
  click 308 831  # the reading lock beside the panel: Rename… and Move… show while editing is allowed
  shot files
  click 110 240  # Move…
  local dialog
  dialog=$(wait_window "$pid" 100 "Move document to a folder")
  [ -n "$dialog" ] || fail "the folder dialog of Move… did not appear"
  xdotool windowfocus --sync "$dialog" 2>/dev/null || true
  settle 0.3
  type_text sub
  keys Return
  for _ in $(seq 1 50); do [ -f "$work/ws/sub/notes.md" ] && break; sleep 0.1; done
  [ -f "$work/ws/sub/notes.md" ] || fail "the document was not moved into sub"
  [ ! -e "$work/ws/notes.md" ] || fail "the document was left in its old place too"
  printf '# Notes\n\nSee [other](../other.md) and ![pic](../img/p.png).\n\nMore text.\n' >"$work/expected.md"
  same_bytes "$work/ws/sub/notes.md" "$work/expected.md"
  shot moved

  click 480 239  # the last paragraph
  keys End
  type_text ' now'
  keys ctrl+s
  wait_line "$work/ws/sub/notes.md" '^More text\. now$' 50

  click 40 240   # Rename…
  type_text journal.md
  keys Return
  for _ in $(seq 1 50); do [ -f "$work/ws/sub/journal.md" ] && break; sleep 0.1; done
  [ -f "$work/ws/sub/journal.md" ] || fail "the document was not renamed"
  printf '# Notes\n\nSee [other](../other.md) and ![pic](../img/p.png).\n\nMore text. now\n' >"$work/expected.md"
  same_bytes "$work/ws/sub/journal.md" "$work/expected.md"
  shot renamed
  close_and_expect_clean_exit
}
