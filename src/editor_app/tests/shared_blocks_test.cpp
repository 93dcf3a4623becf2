// The window's list of blocks and its snapshots: a snapshot reads the same
// blocks whatever the list does afterwards, and blocks that the list did not
// change are held once (the snapshot reads them where the list keeps them).
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "editor_app/shared_blocks.h"

namespace nuv::editor_app {
namespace {

namespace nd = nuv_document;

constexpr std::size_t kChunk = SharedBlocks::kChunkSize;
// Three chunks, the last one short.
constexpr std::size_t kBlocks = 2 * kChunk + 22;

std::vector<nd::BlockData> make_blocks(std::size_t n, const std::string& tag = "block ") {
  std::vector<nd::BlockData> out;
  for (std::size_t i = 0; i < n; ++i) out.push_back(nd::BlockData{{}, tag + std::to_string(i) + " with a long enough text", {}});
  return out;
}

std::vector<nd::BlockData> read(const SharedBlocks& s) { return s.to_vector(); }

// Whether block `i` of the snapshot is the list's own (not a copy).
bool views(const SharedBlocks& s, const BlockList& list, std::size_t i) { return &s[i] == &list[i]; }

TEST(SharedBlocks, SnapshotReadsTheSameBlocksWhateverTheListDoesNext) {
  struct Case {
    const char* name;
    std::function<void(BlockList&)> change;
  };
  const std::vector<Case> cases = {
      {"set one block", [](BlockList& l) { l.set(70, nd::BlockData{{}, "typed", {}}); }},
      {"change one block in place", [](BlockList& l) { l.writable(kBlocks - 1).text.edit() += "!"; }},
      {"assign a shorter list", [](BlockList& l) { l.assign(make_blocks(10, "other ")); }},
      {"assign a longer list", [](BlockList& l) { l.assign(make_blocks(3 * kChunk + 5, "other ")); }},
      {"assign the same list", [](BlockList& l) { l.assign(make_blocks(kBlocks)); }},
      {"insert a block in the middle", [](BlockList& l) { l.insert(70, nd::BlockData{{}, "new", {}}); }},
      {"insert a block at the end", [](BlockList& l) { l.insert(l.size(), nd::BlockData{{}, "new", {}}); }},
      {"erase the first block", [](BlockList& l) { l.erase(0); }},
      {"erase the last block", [](BlockList& l) { l.erase(l.size() - 1); }},
      {"restore another snapshot", [](BlockList& l) { l.restore(SharedBlocks(make_blocks(5, "other "))); }},
      {"move another list over it", [](BlockList& l) { l = BlockList(make_blocks(7, "other ")); }},
      {"copy another list over it",
       [](BlockList& l) {
         const BlockList other(make_blocks(90, "other "));
         l = other;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BlockList list(make_blocks(kBlocks));
    SharedBlocks before = list.share();
    SharedBlocks again = list.share();
    c.change(list);
    c.change(list);  // a second change finds the chunks handed over already
    EXPECT_EQ(read(before), make_blocks(kBlocks));
    EXPECT_EQ(read(again), make_blocks(kBlocks));
    EXPECT_EQ(read(list.share()), list.all());
  }
}

TEST(SharedBlocks, SnapshotOutlivesTheList) {
  SharedBlocks kept;
  {
    BlockList list(make_blocks(kBlocks));
    kept = list.share();
    BlockList moved(std::move(list));  // the snapshot follows the storage
    EXPECT_TRUE(views(kept, moved, 5));
  }
  EXPECT_EQ(read(kept), make_blocks(kBlocks));
}

TEST(SharedBlocks, OnlyTheChangedChunkIsCopied) {
  BlockList list(make_blocks(kBlocks));
  SharedBlocks before = list.share();
  for (std::size_t i = 0; i < kBlocks; ++i) ASSERT_TRUE(views(before, list, i)) << i;
  list.set(kChunk + 3, nd::BlockData{{}, "typed", {}});
  SharedBlocks after = list.share();
  for (std::size_t i = 0; i < kBlocks; ++i) {
    const bool changed_chunk = i / kChunk == 1;
    EXPECT_EQ(views(before, list, i), !changed_chunk) << i;
    EXPECT_TRUE(views(after, list, i)) << i;
  }
  EXPECT_EQ(before[kChunk + 3].text, make_blocks(kBlocks)[kChunk + 3].text);
  EXPECT_EQ(after[kChunk + 3].text, "typed");
  EXPECT_FALSE(before == after);
}

TEST(SharedBlocks, AssignKeepsViewingTheChunksThatStayEqual) {
  BlockList list(make_blocks(kBlocks));
  SharedBlocks before = list.share();
  std::vector<nd::BlockData> next = make_blocks(kBlocks);
  next[kBlocks - 1].text = "last changed";
  list.assign(next);
  for (std::size_t i = 0; i < kBlocks; ++i) EXPECT_EQ(views(before, list, i), i < 2 * kChunk) << i;
  EXPECT_EQ(read(before), make_blocks(kBlocks));
}

TEST(SharedBlocks, InsertAndEraseKeepViewingTheChunksBeforeThem) {
  struct Case {
    const char* name;
    std::function<void(BlockList&)> change;
    std::size_t at;  // the first block that moved
  };
  const std::vector<Case> cases = {
      {"insert", [](BlockList& l) { l.insert(kChunk + 3, nd::BlockData{{}, "new", {}}); }, kChunk + 3},
      {"erase", [](BlockList& l) { l.erase(kChunk + 3); }, kChunk + 3},
      {"insert at the end", [](BlockList& l) { l.insert(kBlocks, nd::BlockData{{}, "new", {}}); }, kBlocks},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BlockList list(make_blocks(kBlocks));
    SharedBlocks before = list.share();
    std::vector<nd::BlockData> expected = make_blocks(kBlocks);
    c.change(list);
    if (list.size() > kBlocks) expected.insert(expected.begin() + static_cast<std::ptrdiff_t>(c.at), list[c.at]);
    else expected.erase(expected.begin() + static_cast<std::ptrdiff_t>(c.at));
    EXPECT_EQ(list.all(), expected);
    EXPECT_EQ(read(before), make_blocks(kBlocks));
    // Even when the array moved, the snapshot reads the list's own blocks
    // before the chunk that changed.
    for (std::size_t i = 0; i < c.at / kChunk * kChunk; ++i) EXPECT_TRUE(views(before, list, i)) << i;
    // The chunks after it it reads where their blocks moved to.
    const std::ptrdiff_t by = list.size() > kBlocks ? 1 : -1;
    for (std::size_t i = (c.at / kChunk + 1) * kChunk; i < kBlocks; ++i)
      EXPECT_EQ(&before[i], &list[static_cast<std::size_t>(static_cast<std::ptrdiff_t>(i) + by)]) << i;
    SharedBlocks after = list.share();
    EXPECT_EQ(read(after), expected);
    list.set(0, nd::BlockData{{}, "typed", {}});
    EXPECT_EQ(read(after), expected);
  }
}

// Blocks that come and go near the top leave the later chunks viewed where
// they move to: every snapshot taken on the way still reads as taken, through
// changes at the places its chunks moved to, further moves, a restore and an
// assign.
TEST(SharedBlocks, SnapshotsTakenWhileBlocksComeAndGoNearTheTopReadAsTaken) {
  const std::size_t n = 9 * kChunk + 13;
  const nd::BlockData typed{{}, "typed", {}};
  struct Step {
    const char* name;
    std::function<void(BlockList&, std::vector<nd::BlockData>&, const std::vector<SharedBlocks>& taken)> change;
  };
  auto insert = [&](std::size_t i) {
    return [&, i](BlockList& l, std::vector<nd::BlockData>& m, const std::vector<SharedBlocks>&) {
      l.insert(i, typed);
      m.insert(m.begin() + static_cast<std::ptrdiff_t>(i), typed);
    };
  };
  auto erase = [](std::size_t i) {
    return [i](BlockList& l, std::vector<nd::BlockData>& m, const std::vector<SharedBlocks>&) {
      l.erase(i);
      m.erase(m.begin() + static_cast<std::ptrdiff_t>(i));
    };
  };
  auto set = [&](std::size_t i) {
    return [&, i](BlockList& l, std::vector<nd::BlockData>& m, const std::vector<SharedBlocks>&) {
      l.set(i, nd::BlockData{{}, "set " + std::to_string(i), {}});
      m[i] = l[i];
    };
  };
  auto edit = [](std::size_t i) {
    return [i](BlockList& l, std::vector<nd::BlockData>& m, const std::vector<SharedBlocks>&) {
      l.writable(i).text.edit() += "!";
      m[i] = l[i];
    };
  };
  auto replace = [&](std::size_t first, std::size_t count, std::size_t with) {
    return [&, first, count, with](BlockList& l, std::vector<nd::BlockData>& m, const std::vector<SharedBlocks>&) {
      const std::vector<nd::BlockData> blocks(with, nd::BlockData{{}, "pasted", {}});
      l.replace(first, count, blocks);
      m.erase(m.begin() + static_cast<std::ptrdiff_t>(first), m.begin() + static_cast<std::ptrdiff_t>(first + count));
      m.insert(m.begin() + static_cast<std::ptrdiff_t>(first), blocks.begin(), blocks.end());
    };
  };
  const std::vector<Step> steps = {
      {"insert at the top", insert(0)},
      {"insert in the first chunk", insert(3)},
      {"set a block of a moved chunk", set(2 * kChunk)},
      {"set the first block of a moved chunk", set(3 * kChunk + 2)},
      {"change the last block of a moved chunk in place", edit(4 * kChunk + 1)},
      {"erase the first block", erase(0)},
      {"erase in the middle of a moved chunk", erase(5 * kChunk + 30)},
      {"insert at the start of a moved chunk", insert(6 * kChunk + 1)},
      {"insert in a later chunk", insert(7 * kChunk + 5)},
      {"erase the last block", erase(n)},
      {"insert at the end", insert(n)},
      {"paste over a block across chunks", replace(kChunk - 1, 1, kChunk + 3)},
      {"blocks across two chunks give way to fewer", replace(2 * kChunk - 2, 5, 2)},
      {"blocks in a moved chunk replaced, as many", replace(3 * kChunk + 4, 3, 3)},
      {"restore the first snapshot",
       [](BlockList& l, std::vector<nd::BlockData>& m, const std::vector<SharedBlocks>& taken) {
         l.restore(taken.front());
         m = read(taken.front());
       }},
      {"insert at the top again", insert(1)},
      {"restore a snapshot taken between moves",
       [](BlockList& l, std::vector<nd::BlockData>& m, const std::vector<SharedBlocks>& taken) {
         l.restore(taken[5]);
         m = read(taken[5]);
       }},
      {"erase at the top again", erase(2)},
      {"set after the moves", set(8 * kChunk)},
      {"assign other blocks",
       [](BlockList& l, std::vector<nd::BlockData>& m, const std::vector<SharedBlocks>&) {
         m = make_blocks(n, "other ");
         l.assign(m);
       }},
  };
  BlockList list(make_blocks(n));
  std::vector<nd::BlockData> model = make_blocks(n);
  std::vector<SharedBlocks> taken = {list.share()};
  std::vector<std::vector<nd::BlockData>> wanted = {model};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    step.change(list, model, taken);
    ASSERT_EQ(list.all(), model);
    for (std::size_t k = 0; k < taken.size(); ++k) ASSERT_EQ(read(taken[k]), wanted[k]) << k;
    taken.push_back(list.share());
    wanted.push_back(model);
  }
  for (std::size_t k = 0; k < taken.size(); ++k) EXPECT_EQ(read(taken[k]), wanted[k]) << k;
  // The snapshots outlive the list.
  list = BlockList();
  for (std::size_t k = 0; k < taken.size(); ++k) EXPECT_EQ(read(taken[k]), wanted[k]) << k;
}

TEST(SharedBlocks, RestoredSnapshotIsHeldOnceByTheList) {
  BlockList list(make_blocks(kBlocks));
  SharedBlocks first = list.share();
  list.set(0, nd::BlockData{{}, "typed", {}});
  list.set(kBlocks - 1, nd::BlockData{{}, "typed too", {}});
  SharedBlocks second = list.share();
  list.restore(first);
  EXPECT_EQ(list.all(), make_blocks(kBlocks));
  // Both the chunks the list kept and the ones the snapshot held on its own
  // are the list's again.
  for (std::size_t i = 0; i < kBlocks; ++i) ASSERT_TRUE(views(first, list, i)) << i;
  EXPECT_EQ(second[0].text, "typed");
  EXPECT_EQ(second[kBlocks - 1].text, "typed too");
  // And it is handed its blocks back when the list changes again.
  list.set(1, nd::BlockData{{}, "again", {}});
  EXPECT_EQ(read(first), make_blocks(kBlocks));
  list.restore(second);
  EXPECT_EQ(list.all(), read(second));
  EXPECT_EQ(read(first), make_blocks(kBlocks));
}

TEST(SharedBlocks, SnapshotOfOtherBlocksViewsTheChunksEqualToTheList) {
  BlockList list(make_blocks(kBlocks));
  std::vector<nd::BlockData> edited = make_blocks(kBlocks);
  edited[3].text = "edited";
  SharedBlocks s = list.share(edited);
  EXPECT_EQ(read(s), edited);
  for (std::size_t i = 0; i < kBlocks; ++i) EXPECT_EQ(views(s, list, i), i >= kChunk) << i;
  // Fewer blocks: the short last chunk differs from the list's.
  std::vector<nd::BlockData> fewer = make_blocks(kBlocks - 1);
  SharedBlocks t = list.share(fewer);
  EXPECT_EQ(read(t), fewer);
  EXPECT_TRUE(views(t, list, 0));
  EXPECT_FALSE(views(t, list, 2 * kChunk));
}

// Snapshots taken one edit apart share the pointers to every chunk the edit
// did not touch, not only the chunks: whether taken from the list, updated
// from another snapshot, or taken after a snapshot was restored.
TEST(SharedBlocks, SnapshotsOneEditApartShareTheirChunkPointers) {
  const std::size_t n = 5 * 32 * kChunk + 7;
  BlockList list(make_blocks(n));
  SharedBlocks first = list.share();
  EXPECT_EQ(list.share().unshared_groups(first), 0u);
  list.set(3 * 32 * kChunk + 1, nd::BlockData{{}, "typed", {}});
  SharedBlocks second = list.share();
  EXPECT_EQ(second.unshared_groups(first), 1u);
  std::vector<nd::BlockData> blocks = list.all();
  blocks[5].text = "updated";
  SharedBlocks third = second.updated(blocks);
  EXPECT_EQ(third.unshared_groups(second), 1u);
  EXPECT_EQ(read(third), blocks);
  list.restore(first);
  EXPECT_EQ(list.share().unshared_groups(first), 0u);
  EXPECT_EQ(read(second)[3 * 32 * kChunk + 1].text, "typed");
  EXPECT_TRUE(first == SharedBlocks(make_blocks(n)));
  EXPECT_FALSE(second == first);
}

// A long list, changed step by step: every snapshot taken of it, and every
// snapshot given back after a loan, reads as the list and views each of its
// blocks, whether its groups of chunks were taken whole or chunk by chunk;
// and a snapshot shares with the one before every group no step touched.
TEST(SharedBlocks, SnapshotsOfALongListReadAsTheListAfterEveryChange) {
  constexpr std::size_t kGroupBlocks = 32 * kChunk;
  const std::size_t n = 3 * kGroupBlocks + 5 * kChunk + 7;  // the last group and chunk short
  struct Step {
    const char* name;
    std::function<void(BlockList&, const SharedBlocks& first)> change;
    std::size_t new_groups;  // the groups not shared with the snapshot before
  };
  const nd::BlockData typed{{}, "typed", {}};
  const std::vector<Step> steps = {
      {"nothing", [](BlockList&, const SharedBlocks&) {}, 0},
      {"set a block of the second group", [&](BlockList& l, const SharedBlocks&) { l.set(kGroupBlocks + 70, typed); }, 1},
      {"change a block of the short last group in place",
       [](BlockList& l, const SharedBlocks&) { l.writable(l.size() - 1).text.edit() += "!"; }, 1},
      {"two groups", [&](BlockList& l, const SharedBlocks&) { l.set(3, typed); l.set(2 * kGroupBlocks, typed); }, 2},
      {"insert at the top", [&](BlockList& l, const SharedBlocks&) { l.insert(1, typed); }, 4},
      {"erase the last block", [](BlockList& l, const SharedBlocks&) { l.erase(l.size() - 1); }, 1},
      {"insert in the third group", [&](BlockList& l, const SharedBlocks&) { l.insert(2 * kGroupBlocks + 9, typed); }, 2},
      {"restore the first snapshot", [](BlockList& l, const SharedBlocks& first) { l.restore(first); }, 4},
      {"assign the same blocks", [](BlockList& l, const SharedBlocks&) { l.assign(std::vector(l.all())); }, 0},
  };
  BlockList list(make_blocks(n));
  const SharedBlocks first = list.share();
  SharedBlocks before = first;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    step.change(list, first);
    const std::vector<nd::BlockData> wanted = list.all();
    const SharedBlocks now = list.share();
    EXPECT_EQ(read(now), wanted);
    for (std::size_t i = 0; i < list.size(); ++i) ASSERT_TRUE(views(now, list, i)) << i;
    EXPECT_TRUE(now == SharedBlocks(wanted));
    EXPECT_EQ(now.unshared_groups(before), step.new_groups);
    EXPECT_EQ(list.share().unshared_groups(now), 0u);
    before = now;
  }
  EXPECT_EQ(read(first), make_blocks(n));
}

TEST(SharedBlocks, UpdatedAndEquality) {
  const std::vector<nd::BlockData> blocks = make_blocks(kBlocks);
  SharedBlocks a(blocks);
  EXPECT_TRUE(a == SharedBlocks(blocks));
  EXPECT_TRUE(a == a.updated(blocks));
  EXPECT_EQ(&a.updated(blocks)[0], &a[0]);
  std::vector<nd::BlockData> changed = blocks;
  changed[kChunk].ranges.edit().push_back(nd::StyleRange{});
  SharedBlocks b = a.updated(changed);
  EXPECT_FALSE(a == b);
  EXPECT_EQ(read(b), changed);
  EXPECT_EQ(&b[0], &a[0]);
  EXPECT_NE(&b[kChunk], &a[kChunk]);
  EXPECT_FALSE(a == SharedBlocks(make_blocks(kBlocks + 1)));
}

}  // namespace
}  // namespace nuv::editor_app
