# First start on a fresh profile: the editor opens a clean untitled document
# with the onboarding dialog over it, nothing is written before a choice;
# the choices land in the per-user folder under XDG_CONFIG_HOME and are
# kept for the next start, which shows no onboarding.
journey_first_start() {
  start
  settle 1
  shot onboarding
  [ -e "$profile/settings.conf" ] && fail "settings were written before any choice"
  # "Save settings" has the focus; six Tabs reach "Source" (Icons + text,
  # Icons, Text, Flow, Pages, Source), four more "Save settings" again.
  keys Tab Tab Tab Tab Tab Tab Return Tab Tab Tab Tab Return
  wait_line "$profile/settings.conf" '^onboarding_v1=completed$' 50
  grep -q '^editor_mode=markup$' "$profile/settings.conf" || fail "the chosen starting view was not saved"
  settle
  shot source-after-onboarding
  # A document nobody typed into closes without a question.
  close_window
  wait_exit
  [ "$status" = 0 ] || fail "closing the untouched untitled document did not end the program ($status)"

  # The next start keeps the choices and asks nothing.
  start
  settle 1
  shot second-start
  grep -q '^onboarding_v1=completed$' "$profile/settings.conf" || fail "the onboarding marker was lost"
  grep -q '^editor_mode=markup$' "$profile/settings.conf" || fail "the starting view was lost"
  close_window
  wait_exit
  [ "$status" = 0 ] || fail "the second start did not close cleanly ($status)"
}
