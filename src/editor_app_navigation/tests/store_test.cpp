// The reading positions store and the back/forward stacks as data.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "editor_app_navigation/history.h"
#include "editor_app_navigation/reading_positions.h"

namespace nuv::editor_app_navigation {
namespace {

namespace fs = std::filesystem;
using reading_anchor::StoredAnchor;

StoredAnchor anchor(std::size_t ordinal, std::string context = "text") {
  StoredAnchor a;
  a.headings = {{1, "intro", 0}, {2, "details \"quoted\"", 1}};
  a.kind = "Paragraph";
  a.context = std::move(context);
  a.occurrence = 0;
  a.offset = 3;
  a.ordinal = ordinal;
  return a;
}

TEST(ReadingPositions, FileFormatRoundTrip) {
  PositionMap m;
  m["/b/doc.md"] = anchor(4);
  m["/a/doc.md"] = anchor(1, "é");
  std::string json = serialize_positions(m);
  EXPECT_TRUE(json.starts_with("{\"/a/doc.md\":{\"headings\":[[1,\"intro\",0],[2,\"details \\\"quoted\\\"\",1]],"
                               "\"kind\":\"Paragraph\",\"context\":\"é\",\"occurrence\":0,\"offset\":3,\"ordinal\":1}"))
      << json;
  auto back = parse_positions(json);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, m);
  // The array form of an anchor is read too.
  auto arrays = parse_positions(R"({"/x.md":[[[1,"h",0]],"Paragraph","c",2,5,7]})");
  ASSERT_TRUE(arrays);
  EXPECT_EQ(arrays->at("/x.md").ordinal, 7u);
  EXPECT_EQ(arrays->at("/x.md").occurrence, 2u);
  // A key that is not UTF-8 is left out; the rest is still written.
  m[std::string("/bad\xFF.md")] = anchor(9);
  auto written = parse_positions(serialize_positions(m));
  ASSERT_TRUE(written);
  EXPECT_EQ(written->size(), 2u);
}

TEST(ReadingPositions, DamagedFilesAreIgnoredWithAReason) {
  fs::path dir = fs::temp_directory_path() / ("nuv-positions-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::string file = (dir / "reading-positions.json").string();
  struct Case {
    std::string name, bytes;
  };
  const Case cases[] = {
      {"not json", "{\"/a.md\": "},
      {"wrong shape", "[1,2,3]"},
      {"missing member", R"({"/a.md":{"kind":"Paragraph"}})"},
      {"negative number", R"({"/a.md":[[],"Paragraph","c",-1,0,0]})"},
      {"too large", std::string(kPositionsReadLimit + 1, ' ')},
  };
  for (const Case& c : cases) {
    std::ofstream(file, std::ios::binary) << c.bytes;
    LoadedPositions loaded = load_positions(file);
    EXPECT_TRUE(loaded.positions.empty()) << c.name;
    EXPECT_TRUE(loaded.problem) << c.name;
  }
  // A missing file is simply empty; the next save replaces a damaged one.
  fs::remove(file);
  EXPECT_FALSE(load_positions(file).problem);
  std::ofstream(file, std::ios::binary) << "garbage";
  PositionMap m;
  m["/a.md"] = anchor(0);
  ASSERT_TRUE(save_positions(file, m));
  LoadedPositions again = load_positions(file);
  EXPECT_FALSE(again.problem);
  EXPECT_EQ(again.positions, m);
  fs::remove_all(dir);
}

TEST(ReadingPositions, RecordEvictAndMove) {
  PositionMap m;
  EXPECT_TRUE(record_position(m, "/docs/a.md", anchor(1)));
  EXPECT_FALSE(record_position(m, "/docs/a.md", anchor(1)));  // unchanged: nothing to write
  EXPECT_TRUE(record_position(m, "/docs/a.md", anchor(2)));
  for (std::size_t i = 0; m.size() < kMaxReadingPositions; ++i) record_position(m, "/z/" + std::to_string(i), anchor(i));
  // A new document in a full store removes the key that sorts first, even
  // when that is the one just read.
  EXPECT_TRUE(record_position(m, "/m/new.md", anchor(0)));
  EXPECT_EQ(m.size(), kMaxReadingPositions);
  EXPECT_FALSE(m.contains("/docs/a.md"));
  EXPECT_TRUE(m.contains("/m/new.md"));
  // Keys are ordered by components: "/a/b" sorts before "/a-b".
  PositionMap order;
  order["/a-b"] = anchor(0);
  order["/a/b"] = anchor(0);
  EXPECT_EQ(order.begin()->first, "/a/b");
  // Renaming a folder moves every document under it.
  PositionMap moved;
  for (std::string p : {"/old/x.md", "/old/sub/y.md", "/old/z.md", "/older/w.md"}) moved[p] = anchor(0);
  EXPECT_TRUE(move_document_entries(moved, "/old", "/new"));
  EXPECT_TRUE(moved.contains("/new/x.md"));
  EXPECT_TRUE(moved.contains("/new/sub/y.md"));
  EXPECT_TRUE(moved.contains("/new/z.md"));
  EXPECT_TRUE(moved.contains("/older/w.md"));
  EXPECT_EQ(moved.size(), 4u);
  // A document that no longer exists is keyed by its path as given.
  EXPECT_EQ(position_key("/no/such/folder/doc.md"), "/no/such/folder/doc.md");
}

HistoryEntry entry(std::string path, std::size_t ordinal = 0) { return {std::move(path), anchor(ordinal)}; }

TEST(History, StackFlows) {
  NavigationHistory h;
  auto req = [](NavigationKind k, std::optional<HistoryEntry> current) {
    NavigationRequest r;
    r.kind = k;
    r.current = std::move(current);
    return r;
  };
  h.complete(req(NavigationKind::New, entry("a.md")));
  h.complete(req(NavigationKind::New, entry("b.md")));
  EXPECT_EQ(h.back, (std::vector{entry("a.md"), entry("b.md")}));
  // Back from c returns to b: b leaves the back stack, c goes forward.
  h.complete(req(NavigationKind::Back, entry("c.md")));
  EXPECT_EQ(h.back, (std::vector{entry("a.md")}));
  EXPECT_EQ(h.forward, (std::vector{entry("c.md")}));
  h.complete(req(NavigationKind::Forward, entry("b.md", 5)));
  EXPECT_EQ(h.back, (std::vector{entry("a.md"), entry("b.md", 5)}));
  EXPECT_TRUE(h.forward.empty());
  // A new link after going back empties the forward stack.
  h.complete(req(NavigationKind::Back, entry("c.md")));
  h.complete(req(NavigationKind::New, entry("b.md")));
  EXPECT_TRUE(h.forward.empty());
  // An untitled document leaves nothing to return to.
  std::size_t before = h.back.size();
  h.complete(req(NavigationKind::New, std::nullopt));
  EXPECT_EQ(h.back.size(), before);
  // The 129th place drops the oldest.
  NavigationHistory full;
  for (std::size_t i = 0; i <= kHistoryLimit; ++i) full.complete(req(NavigationKind::New, entry("d.md", i)));
  EXPECT_EQ(full.back.size(), kHistoryLimit);
  EXPECT_EQ(full.back.front().anchor.ordinal, 1u);

  // Repository snapshots share a 24 MiB text budget per stack: walking back
  // from the newest, the first snapshot over it goes with everything older.
  auto snapshot = [](std::size_t mib) {
    auto s = std::make_shared<remote_document::RepositorySnapshot>();
    s->resolved_markdown.assign(mib * 512 * 1024, 'x');
    s->source.assign(mib * 512 * 1024, 'y');
    return HistoryEntry{"", anchor(mib), RepositoryPlace{s, false}};
  };
  NavigationHistory budget;
  budget.complete(req(NavigationKind::New, entry("local.md")));
  budget.complete(req(NavigationKind::New, snapshot(10)));
  budget.complete(req(NavigationKind::New, entry("between.md")));
  budget.complete(req(NavigationKind::New, snapshot(8)));
  budget.complete(req(NavigationKind::New, snapshot(6)));
  ASSERT_EQ(budget.back.size(), 5u);  // 24 MiB exactly fits
  EXPECT_EQ(snapshot_bytes(*budget.back[1].repository), 10u * 1024 * 1024);
  budget.complete(req(NavigationKind::New, snapshot(1)));
  ASSERT_EQ(budget.back.size(), 4u);
  EXPECT_EQ(budget.back.front().path, "between.md");
}

}  // namespace
}  // namespace nuv::editor_app_navigation
