# Completing a Mermaid diagram's source in Flow: in the source panel
# ("Edit source" of the diagram's menu) a new line typed with the start of a
# node, Esc hides the suggestions, Ctrl+Space shows them again for the word
# before the cursor, Down picks the decision node and Tab puts it in place
# of the word; Ctrl+Enter closes the panel and the save writes the line.
journey_mermaid_completion() {
  profile_seen 'editor_mode=meta
'
  local doc
  printf '# Survey diagram\n\nThe steps of the survey:\n\n```mermaid\nflowchart LR\n  A[Measure] --> B[Write]\n  B --> C[Send]\n```\n\nThe end.\n' >"$work/d.md"
  doc="$work/d.md"
  printf '# Survey diagram\n\nThe steps of the survey:\n\n```mermaid\nflowchart LR\n  A[Measure] --> B[Write]\n  B --> C[Send]\n  C --> choice{Question?}\n```\n\nThe end.\n' >"$work/expected.md"
  start "$doc"
  unlock
  # The diagram's menu opens at the pointer; "Edit source" is its eighth row.
  xdotool mousemove --window "$window" 450 300 click 3
  settle 0.4
  click 496 569
  # The source ends with its line break: the end is the start of a new line.
  keys ctrl+End
  type_text "  C --> i"
  settle 0.4
  keys Escape
  settle 0.4
  shot hidden
  keys ctrl+space
  settle 0.6
  shot suggestions
  keys Down
  settle 0.4
  shot second-highlighted
  keys Tab
  settle 1
  shot accepted
  keys ctrl+Return
  settle
  keys ctrl+s
  wait_same_bytes "$doc" "$work/expected.md"
  shot saved
  close_and_expect_clean_exit
}
