# Undo while a Mermaid diagram's source panel is open: "ab" typed at the
# end of a paragraph, the diagram's "Edit source", a line typed in the
# panel, then Ctrl+Z before Done takes back the panel's line and nothing
# else (the save keeps "ab"); the next Ctrl+Z takes back the "b".
journey_mermaid_undo() {
  profile_seen 'editor_mode=meta
'
  local doc="$work/d.md" body='```mermaid\nflowchart LR\n  A[Measure] --> B[Write]\n  B --> C[Send]\n```\n\nThe end.\n'
  printf "# Survey diagram\n\nThe steps of the survey:\n\n$body" >"$doc"
  printf "# Survey diagram\n\nThe steps of the survey:ab\n\n$body" >"$work/typed.md"
  printf "# Survey diagram\n\nThe steps of the survey:a\n\n$body" >"$work/first-letter.md"
  start "$doc"
  unlock
  click 400 211  # the paragraph above the diagram
  keys End
  type_text "ab"
  # The diagram's menu opens at the pointer; "Edit source" is its eighth row.
  xdotool mousemove --window "$window" 450 300 click 3
  settle 0.4
  click 496 569
  keys ctrl+End
  type_text "  C --> D[Archive]"
  settle 1
  shot panel-edited
  keys ctrl+z
  settle
  shot undone-in-panel
  keys ctrl+s
  wait_same_bytes "$doc" "$work/typed.md"
  keys ctrl+z
  keys ctrl+s
  wait_same_bytes "$doc" "$work/first-letter.md"
  shot undone-again
  close_and_expect_clean_exit
}
