// The fingerprint of a table's cell texts and the hasher under it.
#include <gtest/gtest.h>

#include <numeric>

#include "block_editor/block_view.h"
#include "host.h"

namespace block_editor::testing {
namespace {

TEST(SipHash, ReferenceVectors) {
  // The reference vectors of SipHash-2-4: key 00..0f over 00..(n-1).
  std::string message(15, '\0');
  std::iota(message.begin(), message.end(), '\0');
  const uint64_t k0 = 0x0706050403020100ull, k1 = 0x0f0e0d0c0b0a0908ull;
  EXPECT_EQ(detail::sip_hash_2_4(k0, k1, ""), 0x726fdb47dd0e0e31ull);
  EXPECT_EQ(detail::sip_hash_2_4(k0, k1, message), 0xa129ca6149be45e5ull);
}

class ChildRowsHash : public BlockFixture, public ::testing::Test {
 protected:
  uint64_t hash_of(std::vector<std::string> headers, std::vector<std::vector<std::string>> rows) {
    const size_t columns = headers.size();
    nd::BlockType t = nd::BlockType::table(std::move(headers), std::move(rows),
                                           std::vector<nd::BlockAlignment>(columns, nd::BlockAlignment::Left));
    open(nd::BlockData{t, "", {}, nd::BlockAlignment::Left}, {.box_width = 400, .layout_mode = 1, .wrap = 400});
    const uint64_t built = block().child_rows_hash(app.app());
    // The table's own rows give the other form of the fingerprint.
    edit([](BlockEditor& e, Context<BlockEditor>&) { e.table().table_rows.clear(); });
    table_form = block().child_rows_hash(app.app());
    return built;
  }
  uint64_t table_form = 0;
};

TEST_F(ChildRowsHash, FollowsTheCellTexts) {
  const uint64_t base = hash_of({"a", "b"}, {{"1", "2"}, {"3", "4"}});
  const uint64_t base_table = table_form;
  EXPECT_NE(base, base_table);  // the two forms hash different streams
  EXPECT_EQ(hash_of({"a", "b"}, {{"1", "2"}, {"3", "4"}}), base);
  EXPECT_EQ(table_form, base_table);
  struct Case {
    std::vector<std::string> headers;
    std::vector<std::vector<std::string>> rows;
  } changed[] = {
      {{"a", "b"}, {{"1", "2"}, {"3", "5"}}},   // one character
      {{"a", "b"}, {{"12", ""}, {"3", "4"}}},   // a text moved to its neighbour
      {{"a", "b"}, {{"1", "2", "3", "4"}}},     // the same texts in another shape
      {{"a", "b1"}, {{"2"}, {"3", "4"}}},
  };
  for (const Case& c : changed) {
    EXPECT_NE(hash_of(c.headers, c.rows), base);
    EXPECT_NE(table_form, base_table);
  }
  // Another kind: the hash of nothing, the same for every such block.
  open(paragraph("x"));
  const uint64_t paragraph_hash = block().child_rows_hash(app.app());
  open(paragraph("y"));
  EXPECT_EQ(block().child_rows_hash(app.app()), paragraph_hash);
}

}  // namespace
}  // namespace block_editor::testing
