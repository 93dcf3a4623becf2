# Where the keys go at the edges of blocks, in Flow: Ctrl+Enter at the end
# of a code block adds a paragraph after it that takes the text typed next;
# a click in the space below a paragraph puts the caret at the end of its
# line; in a diagram's source panel a line that would close the tilde fence
# is refused, and the editing goes on and is saved into the fence's body.
# Ctrl+Enter at the start of indented code in a list item makes the code a
# paragraph of the item, which takes the text typed next; in a quote it makes
# it a paragraph of the quote.
journey_block_edges() {
  profile_seen 'editor_mode=meta
'
  printf '# Code\n\nIntro line.\n\n```js\nlet x = 1;\n```\n\nTail.\n' >"$work/c.md"
  printf '# Code\n\nIntro line. More\n\n```js\nlet x = 1;\n```\n\nAfter code\n\nTail.\n' >"$work/c-expected.md"
  start "$work/c.md"
  unlock
  click 430 244  # right of the code's line
  keys ctrl+Return
  type_text 'After code'
  settle
  click 600 222  # below "Intro line.", above the code block
  type_text ' More'
  settle
  shot code-and-gap
  keys ctrl+s
  wait_same_bytes "$work/c.md" "$work/c-expected.md"
  close_and_expect_clean_exit

  printf '# Survey diagram\n\nThe steps of the survey:\n\n~~~mermaid\nflowchart LR\n  A[Measure] --> B[Write]\n  B --> C[Send]\n~~~\n\nThe end.\n' >"$work/d.md"
  printf '# Survey diagram\n\nThe steps of the survey:\n\n~~~mermaid\nflowchart LR\n  A[Measure] --> B[Write]\n  B --> C[Send]\n  C --> D[Archive]\n~~~\n\nThe end.\n' >"$work/d-expected.md"
  start "$work/d.md"
  unlock
  # The diagram's menu opens at the pointer; "Edit source" is its eighth row.
  xdotool mousemove --window "$window" 450 300 click 3
  settle 0.4
  click 496 569
  settle 1
  keys ctrl+End
  type_text '~~~'
  settle
  shot refused
  keys BackSpace BackSpace
  type_text '  C --> D[Archive]'
  settle 1
  keys ctrl+Return
  settle
  keys ctrl+s
  wait_same_bytes "$work/d.md" "$work/d-expected.md"
  close_and_expect_clean_exit

  printf '# Code\n\n- Item one\n\n      let x = 1;\n- Item two\n' >"$work/i.md"
  printf '# Code\n\n- Item one\n\n  Now: let x = 1;\n- Item two\n' >"$work/i-expected.md"
  start "$work/i.md"
  unlock
  shot item-code
  click 430 239  # right of the code's line
  keys Home ctrl+Return
  type_text 'Now: '
  settle
  shot item-code-paragraph
  keys ctrl+s
  wait_same_bytes "$work/i.md" "$work/i-expected.md"
  close_and_expect_clean_exit

  printf '# Code\n\n> A quote.\n>\n>     let x = 1;\n' >"$work/q.md"
  printf '# Code\n\n> A quote.\n>\n> Now: let x = 1;\n' >"$work/q-expected.md"
  start "$work/q.md"
  unlock
  shot quote-code
  click 430 239  # right of the code's line
  keys Home ctrl+Return
  type_text 'Now: '
  settle
  shot quote-code-paragraph
  keys ctrl+s
  wait_same_bytes "$work/q.md" "$work/q-expected.md"
  close_and_expect_clean_exit
}
