# A rich document (headings, lists, a table, code, math, a Mermaid diagram,
# a picture, footnotes) opened from the command line: shown in each view,
# edited and saved byte for byte, closed through the unsaved-changes
# question, killed with unsaved edits and restored on the next start; the
# per-user stores and the chosen view are kept across starts.

# The title's entry in the outline: focuses the title; End puts the caret after it.
to_title_end() {
  click 96 208
  keys End
}

journey_rich_document() {
  profile_seen 'editor_mode=meta
'
  local doc expected
  doc=$(document journey-rich.md)
  expected="$work/expected.md"
  start "$doc"
  settle 1.5
  shot flow
  view_pages
  settle 1.5
  shot pages
  view_source
  shot source
  view_flow
  shot flow-again
  wait_line "$profile/settings.conf" '^editor_mode=meta$' 30
  # The last opened path: the document, or its folder as the file panel's workspace.
  wait_line "$profile/last_opened_path.txt" "^$work" 30
  wait_line "$profile/recent_files.json" "journey-rich.md" 30
  same_bytes "$doc" "$DATA/journey-rich.md"

  # Unlock, add to the title and save: only the title's line changes.
  unlock
  to_title_end
  type_text " log"
  settle
  keys ctrl+s
  sed '1s/$/ log/' "$DATA/journey-rich.md" >"$expected"
  for _ in $(seq 1 50); do cmp -s "$doc" "$expected" && break; sleep 0.1; done
  same_bytes "$doc" "$expected"
  shot saved

  # Unsaved edits, then closing the window: the question comes; Don't Save
  # leaves the saved file as it was.
  type_text " draft"
  settle
  close_window
  answer_dialog "Unsaved changes" "Tab Return"
  wait_exit
  [ "$status" = 0 ] || fail "the program did not end after Don't Save ($status)"
  same_bytes "$doc" "$expected"

  # Unsaved edits and a crash: the recovery copy survives and the next start
  # with the same document offers it; Restore brings the text back.
  start "$doc"
  unlock
  to_title_end
  type_text " crash"
  local copy
  copy=$(recovery_copy "log crash" "$pid")
  [ -n "$copy" ] || fail "no recovery copy held the unsaved edit"
  crash
  start "$doc"
  answer_dialog "Recover unsaved work"
  [ -n "$(recovery_copy "log crash" "$pid")" ] || fail "the restored window did not take the recovery copy over"
  shot restored
  same_bytes "$doc" "$expected"
  close_window
  answer_dialog "Unsaved changes" "Tab Return"
  wait_exit
  [ "$status" = 0 ] || fail "the restored window did not close ($status)"

  # Settings and state are where a Linux session keeps them.
  for f in settings.conf recent_files.json last_opened_path.txt; do
    [ -f "$profile/$f" ] || fail "$f is missing from $profile"
  done
}
