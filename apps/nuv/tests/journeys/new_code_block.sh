# A new code block in Flow keeps the caret: made with Ctrl+Shift+E and with
# the toolbar's Code Block button, the code typed next lands in the block
# (not in the language field the inspector shows for it) and is saved.
journey_new_code_block() {
  profile_seen 'editor_mode=meta
'
  printf '# Code\n\nfirst\n\nsecond\n\nEnd.\n' >"$work/c.md"
  start "$work/c.md"
  unlock
  click 330 210  # "first"
  keys End ctrl+shift+e
  settle
  type_text ' = 1'
  keys ctrl+s
  wait_line "$work/c.md" '^first = 1$' 50
  shot key-command
  click 340 241  # "second", one line lower now
  click 601 58   # the toolbar's Code Block button
  settle
  keys End
  type_text ' = 2'
  keys ctrl+s
  wait_line "$work/c.md" '^second = 2$' 50
  shot toolbar-button
  printf '# Code\n\n```\nfirst = 1\n```\n\n```\nsecond = 2\n```\n\nEnd.\n' >"$work/expected.md"
  same_bytes "$work/c.md" "$work/expected.md"
  close_and_expect_clean_exit
}
