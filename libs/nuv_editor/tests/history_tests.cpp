/*
 * Exercises an undo and redo history made of two stacks of snapshots and one current snapshot.
 * push and commit record states, undo and redo take the present state and hand back an earlier or
 * later one, and reset starts over. Each test builds its own history and checks stacks and current
 * snapshot after a fixed series of calls, so the order of calls within a test matters.
 */
#include <gtest/gtest.h>

#include <string>

#include "nuv_editor/history.h"

namespace {

// A snapshot whose editor state travels along but is not compared.
struct Snap {
  std::string text;
  int editor_state = 0;
  bool equals(const Snap& other) const { return text == other.text; }
};

using History = history::EditHistory<Snap>;

std::vector<std::string> texts(const std::vector<Snap>& v) {
  std::vector<std::string> out;
  for (const Snap& s : v) out.push_back(s.text);
  return out;
}

TEST(EditHistory, PushSkipsUnchangedStates) {
  History h;
  h.push({"A"});
  h.push({"A", 7});  // differs only in editor state: equal
  EXPECT_EQ(texts(h.undo_stack()), std::vector<std::string>{"A"});
  ASSERT_TRUE(h.undo({"B"}).has_value());
  EXPECT_EQ(h.redo_stack().size(), 1u);
  h.push({"A"});  // equal to nothing on the undo stack now: added, redo cleared
  EXPECT_TRUE(h.redo_stack().empty());
  h.push({"A"});
  EXPECT_EQ(h.undo_stack().size(), 1u);
}

TEST(EditHistory, PushKeepsRedoWhenNothingChanged) {
  History h;
  h.push({"A"});
  h.push({"B"});
  ASSERT_EQ(h.undo({"C"})->text, "B");
  h.push({"A"});  // equal to the newest undo entry
  EXPECT_EQ(texts(h.redo_stack()), std::vector<std::string>{"C"});
  // The skipped push still moves the current snapshot, which the undo had left at "B".
  EXPECT_EQ(h.current()->text, "A");
}

TEST(EditHistory, TheLimitDropsTheOldestStep) {
  History h;
  // Snapshots 0 to 50 make 51 pushes, one more than the history holds, so "0" is dropped.
  for (int i = 0; i < 51; ++i) h.push({std::to_string(i)});
  EXPECT_EQ(h.undo_stack().size(), 50u);
  EXPECT_EQ(h.undo_stack().front().text, "1");
  std::string last;
  while (auto s = h.undo({"x"})) last = s->text;
  EXPECT_EQ(last, "1");
}

TEST(EditHistory, UndoRedoRoundTrip) {
  History h;
  EXPECT_FALSE(h.undo({"A"}).has_value());
  EXPECT_FALSE(h.redo({"A"}).has_value());
  EXPECT_FALSE(h.current().has_value());
  h.push({"A"});
  auto back = h.undo({"B"});
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->text, "A");
  EXPECT_EQ(h.current()->text, "A");
  auto forward = h.redo({"A"});
  ASSERT_TRUE(forward.has_value());
  EXPECT_EQ(forward->text, "B");
  EXPECT_EQ(h.current()->text, "B");
  EXPECT_EQ(texts(h.undo_stack()), std::vector<std::string>{"A"});  // "A" not stored twice
  h.push({"B"});
  EXPECT_EQ(texts(h.undo_stack()), (std::vector<std::string>{"A", "B"}));
}

TEST(EditHistory, RedoAddsThePresentOnlyWhenItDiffers) {
  History h;
  h.push({"A"});
  h.push({"B"});
  (void)h.undo({"C"});  // undo = [A], redo = [C]
  (void)h.redo({"Z"});
  EXPECT_EQ(texts(h.undo_stack()), (std::vector<std::string>{"A", "Z"}));
  History same;
  same.push({"A"});
  (void)same.undo({"B"});
  // The undo emptied the stack, so "Q" becomes its newest entry. redo then gets an equal "Q" as
  // the present and does not store it again.
  same.push_bounded({"Q"});
  (void)same.redo({"Q"});
  EXPECT_EQ(texts(same.undo_stack()), std::vector<std::string>{"Q"});
}

TEST(EditHistory, CommitAndReset) {
  History h;
  h.commit({"A"});  // no current: nothing recorded
  EXPECT_TRUE(h.undo_stack().empty());
  // The first commit recorded no step but made "A" current, so this one puts "A" on the undo
  // stack.
  h.commit({"B"});
  EXPECT_EQ(texts(h.undo_stack()), std::vector<std::string>{"A"});
  (void)h.undo({"B"});
  h.commit({"A", 3});  // equal to current: both stacks kept
  EXPECT_EQ(h.redo_stack().size(), 1u);
  EXPECT_TRUE(h.undo_stack().empty());
  h.commit({"C"});
  EXPECT_TRUE(h.redo_stack().empty());
  // Committing "C" put "A" back on the undo stack, so reset has an entry to discard.
  h.reset({"R"});
  EXPECT_TRUE(h.undo_stack().empty());
  EXPECT_TRUE(h.redo_stack().empty());
  EXPECT_EQ(h.current()->text, "R");
  EXPECT_FALSE(h.undo({"x"}).has_value());
}

}  // namespace
