# The title bar's Close button over an in-window dialog closes the window as
# the window manager's close request does: over the first-start onboarding
# dialog it keeps the choices made there and ends the program; over the
# Insert Link dialog of an edited document it asks about the changes, and
# "Save" writes them before the program ends.
journey_close_over_dialog() {
  start
  settle 1
  # "Save settings" has the focus; three Tabs reach the toolbar's "Text".
  keys Tab Tab Tab Return
  settle 0.3
  shot onboarding-text
  close_from_title_bar
  wait_exit
  [ "$status" = 0 ] || fail "Close over the onboarding dialog did not end the program ($status)"
  grep -q '^onboarding_v1=completed$' "$profile/settings.conf" || fail "Close did not finish the onboarding"
  grep -q '^toolbar_display_mode=text$' "$profile/settings.conf" || fail "Close lost the onboarding choice"

  profile_seen 'editor_mode=meta
'
  local doc
  doc=$(document journey-rich.md)
  sed '1s/$/ edited/' "$DATA/journey-rich.md" >"$work/edited.md"
  start "$doc"
  unlock
  click 96 208  # the title's row in the outline
  keys End
  type_text " edited"
  click 634 58  # the toolbar's Link button
  shot insert-link
  close_from_title_bar
  answer_dialog "Unsaved changes"
  wait_exit
  [ "$status" = 0 ] || fail "Close over the Insert Link dialog did not end the program ($status)"
  same_bytes "$doc" "$work/edited.md"
}

# The Close button at the right end of the window's own title bar.
close_from_title_bar() { xdotool mousemove --window "$window" 1256 19 click 1; }
