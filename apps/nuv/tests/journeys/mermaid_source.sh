# Editing a Mermaid diagram's source in Flow: the diagram's actions menu
# (right click) opens "Edit source", the keys typed there change the
# diagram, Ctrl+Enter closes the source panel and the save writes the new
# line into the diagram's block, the rest of the file as it was.
journey_mermaid_source() {
  profile_seen 'editor_mode=meta
'
  local doc below=560x240+400+440
  printf '# Survey diagram\n\nThe steps of the survey:\n\n```mermaid\nflowchart LR\n  A[Measure] --> B[Write]\n  B --> C[Send]\n```\n\nThe end.\n' >"$work/d.md"
  doc="$work/d.md"
  printf '# Survey diagram\n\nThe steps of the survey:\n\n```mermaid\nflowchart LR\n  A[Measure] --> B[Write]\n  B --> C[Send]\n  C --> D[Archive]\n```\n\nThe end.\n' >"$work/expected.md"
  start "$doc"
  unlock
  view_shot below-closed "$below"
  # The diagram's menu opens at the pointer; "Edit source" is its eighth row.
  xdotool mousemove --window "$window" 450 300 click 3
  settle 0.4
  shot menu
  click 496 569
  view_moved below-closed below-open "Edit source" "$below"
  keys ctrl+End
  type_text "  C --> D[Archive]"
  settle 1
  shot source-panel
  keys ctrl+Return
  view_back below-closed below-closed-again "Ctrl+Enter in the source panel" "$below"
  keys ctrl+s
  wait_same_bytes "$doc" "$work/expected.md"
  shot saved
  close_and_expect_clean_exit
}
