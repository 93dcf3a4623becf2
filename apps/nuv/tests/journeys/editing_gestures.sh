# The everyday editing gestures on a short document in Flow: unlocking it,
# a double click that picks one word and Ctrl+B that makes it bold, Tab from
# one table cell to the next, and Enter at the end of a code block's last
# line; every save keeps the rest of the file as it was.
journey_editing_gestures() {
  profile_seen
  printf '# Gestures\n\nAlpha beta gamma delta.\n\n| Name | Colour |\n|------|--------|\n| fox  | red    |\n\n```js\nlet a = 1;\n```\n\nEnd.\n' >"$work/g.md"
  start "$work/g.md"
  click 28 831  # the reading lock in the status bar
  xdotool mousemove --window "$window" 314 205 click --repeat 2 --delay 80 1  # "beta"
  settle 0.4
  keys ctrl+b ctrl+s
  wait_line "$work/g.md" '^Alpha \*\*beta\*\* gamma delta\.$' 50
  click 60 274  # the cell "fox"
  keys End Tab End
  type_text dish
  keys ctrl+s
  wait_line "$work/g.md" '^\| fox  \| reddish \|$' 50
  click 200 311  # the code line
  keys End Return
  type_text 'b();'
  keys ctrl+s
  wait_line "$work/g.md" '^b\(\);$' 50
  printf '# Gestures\n\nAlpha **beta** gamma delta.\n\n| Name | Colour |\n|------|--------|\n| fox  | reddish |\n\n```js\nlet a = 1;\nb();\n```\n\nEnd.\n' >"$work/expected.md"
  same_bytes "$work/g.md" "$work/expected.md"
  shot edited
  close_and_expect_clean_exit
}
