# Undo and Redo on the rich document in Flow: edits in two headings undone
# one typed character at a time (Ctrl+Z), a save between, the steps brought
# back with both redo keys (Ctrl+Y, Ctrl+Shift+Z), and typing after an undo
# that goes where the undone text ended; each save is compared byte for byte.
journey_undo_redo() {
  profile_seen 'editor_mode=meta
'
  local doc
  doc=$(document journey-rich.md)
  sed '1s/$/ one/' "$DATA/journey-rich.md" >"$work/one.md"
  sed '1s/$/ one/; s/^## Lists$/## Lists two/' "$DATA/journey-rich.md" >"$work/two.md"
  sed '1s/$/ one/; s/^## Lists$/## Lists twin/' "$DATA/journey-rich.md" >"$work/twin.md"
  start "$doc"
  unlock
  click 96 208  # the title's row in the outline
  keys End
  type_text " one"
  click 96 241  # "Lists"
  keys End
  type_text " two"
  settle 0.3
  keys ctrl+z ctrl+z ctrl+z ctrl+z
  keys ctrl+s
  wait_same_bytes "$doc" "$work/one.md"
  shot undone
  keys ctrl+y ctrl+y ctrl+shift+z ctrl+shift+z
  keys ctrl+s
  wait_same_bytes "$doc" "$work/two.md"
  keys ctrl+z
  type_text in
  keys ctrl+s
  wait_same_bytes "$doc" "$work/twin.md"
  shot redone
  close_and_expect_clean_exit
}
