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

}  // namespace
}  // namespace platform::base
