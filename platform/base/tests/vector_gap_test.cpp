#include "platform/base/vector_gap.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace platform::base {
namespace {

// Gaps opened and closed in arrays short enough to move at once and long
// enough to move in parts read as the standard insert and erase.
TEST(VectorGap, OpensAndClosesAsInsertAndErase) {
  struct Case {
    std::size_t size, at, gap;
  };
  constexpr std::size_t kLong = 3 << 20;  // 12 MB of ints: moved in parts
  const Case cases[] = {{0, 0, 3}, {10, 0, 1}, {10, 4, 3}, {10, 10, 2}, {10, 3, 0},
                        {kLong, 0, 1}, {kLong, 5, 1000}, {kLong, kLong / 3, 7}, {kLong, kLong - 2, 2}};
  for (const Case& c : cases) {
    std::vector<int> base(c.size);
    for (std::size_t k = 0; k < c.size; ++k) base[k] = static_cast<int>(k);
    std::vector<int> opened = base, inserted = base;
    open_gap(opened, c.at, c.gap);
    for (std::size_t k = 0; k < c.gap; ++k) opened[c.at + k] = -1;
    inserted.insert(inserted.begin() + static_cast<std::ptrdiff_t>(c.at), c.gap, -1);
    EXPECT_EQ(opened, inserted) << c.size << " " << c.at << " " << c.gap;
    if (c.at + c.gap > c.size) continue;
    std::vector<int> closed = base, erased = base;
    close_gap(closed, c.at, c.gap);
    erased.erase(erased.begin() + static_cast<std::ptrdiff_t>(c.at),
                 erased.begin() + static_cast<std::ptrdiff_t>(c.at + c.gap));
    EXPECT_EQ(closed, erased) << c.size << " " << c.at << " " << c.gap;
  }
}

// Elements that own what they hold are moved, never copied or lost, and a
// string takes a gap the same way.
TEST(VectorGap, MovesOwningElementsAndStrings) {
  constexpr std::size_t kLong = 1 << 20;  // 16 MB of pointers: moved in parts
  std::vector<std::unique_ptr<std::size_t>> v;
  for (std::size_t k = 0; k < kLong; ++k) v.push_back(std::make_unique<std::size_t>(k));
  open_gap(v, 10, 2);
  EXPECT_EQ(v[10], nullptr);
  EXPECT_EQ(v[11], nullptr);
  close_gap(v, 10, 2);
  ASSERT_EQ(v.size(), kLong);
  for (std::size_t k = 0; k < kLong; ++k) ASSERT_TRUE(v[k] && *v[k] == k) << k;

  std::string text(std::size_t{9} << 20, 'a');
  text[5] = 'b';
  open_gap(text, 3, 2);
  text[3] = text[4] = 'x';
  EXPECT_EQ(text.substr(0, 8), "aaaxxaab");
  EXPECT_EQ(text.size(), (std::size_t{9} << 20) + 2);
  close_gap(text, 2, 3);  // "axx" goes
  EXPECT_EQ(text.substr(0, 6), "aaaaba");
}

// A handle that moves as bytes: every value keeps exactly one holder
// through gaps opened and closed, short and long, near either end (a value
// copied twice would count two holders, one lost would leave a null), and
// the places opened hold nothing.
struct Handle {
  std::shared_ptr<std::size_t> held;
  using moves_as_bytes = void;
};
static_assert(MovesAsBytes<Handle>);
static_assert(MovesAsBytes<std::shared_ptr<int>> && MovesAsBytes<std::unique_ptr<int>>);
static_assert(!MovesAsBytes<std::string> && !MovesAsBytes<int>);

TEST(VectorGap, MovesHandlesAsBytesWithOneHolderEach) {
  struct Case {
    std::size_t size, at, gap;
  };
  constexpr std::size_t kLong = 1 << 20;  // 16 MB of handles: moved in parts
  const Case cases[] = {{0, 0, 2}, {10, 0, 1}, {10, 4, 3}, {10, 8, 5}, {10, 10, 2}, {10, 2, 0},
                        {kLong, 0, 1}, {kLong, 3, 1000}, {kLong, kLong / 2, 7}, {kLong, kLong - 3, 3}};
  for (const Case& c : cases) {
    std::vector<Handle> v(c.size);
    for (std::size_t k = 0; k < c.size; ++k) v[k].held = std::make_shared<std::size_t>(k);
    open_gap(v, c.at, c.gap);
    ASSERT_EQ(v.size(), c.size + c.gap);
    for (std::size_t k = 0; k < c.gap; ++k) {
      EXPECT_EQ(v[c.at + k].held, nullptr) << c.size << " " << c.at << " " << c.gap;
      v[c.at + k].held = std::make_shared<std::size_t>(c.size + k);
    }
    for (std::size_t k = 0; k < v.size(); ++k) {
      const std::size_t want = k < c.at ? k : k < c.at + c.gap ? c.size + k - c.at : k - c.gap;
      ASSERT_TRUE(v[k].held && *v[k].held == want && v[k].held.use_count() == 1)
          << c.size << " " << c.at << " " << c.gap << " at " << k;
    }
    // The values put in go again, and the rest stands as at first.
    std::weak_ptr<std::size_t> put = c.gap ? v[c.at].held : nullptr;
    close_gap(v, c.at, c.gap);
    EXPECT_TRUE(put.expired());
    ASSERT_EQ(v.size(), c.size);
    for (std::size_t k = 0; k < c.size; ++k)
      ASSERT_TRUE(v[k].held && *v[k].held == k && v[k].held.use_count() == 1)
          << c.size << " " << c.at << " " << c.gap << " at " << k;
  }
}

}  // namespace
}  // namespace platform::base
