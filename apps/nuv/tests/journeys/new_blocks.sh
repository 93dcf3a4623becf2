# New blocks next to lists and quotes, in Flow: Return at the end of a
# numbered item adds the next item (the items after it count on), Backspace
# at the start of an item joins it to the one before, and Return at the end
# of a paragraph right before a quote adds a paragraph between the two,
# and Return Return in the middle of a numbered list leaves it; in
# Pages, Ctrl+Enter out of a code block before a quote and Return at the end
# of an item over a nested one do the same. The keys go on to the new block
# each time and every change reaches the file.
journey_new_blocks() {
  profile_seen 'editor_mode=meta
'
  printf '# Steps\n\n1. one\n2. two\n3. three\n\nAlpha\n\n> quote\n' >"$work/n.md"
  printf '# Steps\n\n1. one\n2. new\n3. two\n4. three\n\nAlpha\n\n> quote\n' >"$work/n-added.md"
  printf '# Steps\n\n1. one\n2. newtwo\n3. three\n\nAlpha\n\nx\n\n> quote\n' >"$work/n-expected.md"
  start "$work/n.md"
  unlock
  click 420 210  # right of "one"
  keys End Return
  type_text 'new'
  settle
  shot item-added
  keys ctrl+s
  wait_same_bytes "$work/n.md" "$work/n-added.md"
  keys Down Home BackSpace  # at the start of "two"
  keys Down Down End Return  # at the end of "Alpha"
  type_text 'x'
  settle
  shot paragraph-added
  keys ctrl+s
  wait_same_bytes "$work/n.md" "$work/n-expected.md"
  close_and_expect_clean_exit

  # Return Return in the middle of a numbered list leaves it: the items
  # after the new paragraph keep their numbers.
  printf '# Steps\n\n1. one\n2. two\n3. three\n' >"$work/m.md"
  printf '# Steps\n\n1. one\n\nmid\n\n2. two\n3. three\n' >"$work/m-expected.md"
  start "$work/m.md"
  unlock
  click 420 210  # right of "one"
  keys End Return Return
  type_text 'mid'
  settle
  shot list-left
  keys ctrl+s
  wait_same_bytes "$work/m.md" "$work/m-expected.md"
  close_and_expect_clean_exit

  # In Pages: Ctrl+Enter out of a code block that a quote follows, and
  # Return at the end of an item that holds a nested one.
  printf '```\ncode\n```\n\n> quote\n\n- one\n- two\n  - child\n' >"$work/p.md"
  printf '```\ncode\n```\n\nafter\n\n> quote\n\n- one\n- two\n  - x\n  - child\n' >"$work/p-expected.md"
  profile_seen 'editor_mode=text
'
  start "$work/p.md"
  unlock
  click 500 202  # right of the code's line
  keys End ctrl+Return
  type_text 'after'
  keys Down Down Down End Return  # at the end of "two"
  type_text 'x'
  settle
  shot pages-added
  keys ctrl+s
  wait_same_bytes "$work/p.md" "$work/p-expected.md"
  close_and_expect_clean_exit
}
