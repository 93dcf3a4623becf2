// Construction and window settings of a block editor: the table's line
// height with formula cells, the document folder of image blocks, the editor
// of a table part on a following page, the selection-start mark and the
// caret pinned in focus mode.
#include <gtest/gtest.h>

#include "host.h"

namespace block_editor::testing {
namespace {

class State : public BlockFixture, public ::testing::Test {};

nd::BlockData table(std::vector<std::string> headers, std::vector<std::vector<std::string>> rows) {
  const size_t columns = headers.size();
  return nd::BlockData{nd::BlockType::table(std::move(headers), std::move(rows),
                                            std::vector<nd::BlockAlignment>(columns, nd::BlockAlignment::Left)),
                       "", {}, nd::BlockAlignment::Left};
}

TEST_F(State, TableLineHeightRisesForFormulaCells) {
  struct Case {
    const char* name;
    std::vector<std::string> headers;
    std::vector<std::vector<std::string>> rows;
    bool raised;
  } cases[] = {
      {"plain cells", {"a", "b"}, {{"1", "2"}, {"3", "4"}}, false},
      {"price, not a formula", {"cost"}, {{"$"}}, false},
      {"formula in a body cell", {"a", "b"}, {{"1", "$\\frac{a}{b}$"}}, true},
      {"formula in the header", {"$x^2$"}, {{"1"}}, true},
  };
  for (const Case& c : cases) {
    open(table(c.headers, c.rows));
    const float role_line_height = role_typography(block().document_style(), 10).line_height;
    const TextStyle s = block().text_style();
    if (c.raised)
      EXPECT_GT(s.line_height, 2 * s.font_size) << c.name;
    else
      EXPECT_FLOAT_EQ(s.line_height, role_line_height) << c.name;
  }
  // The zoom scales the raised height with everything else.
  open(table({"$x^2$"}, {{"1"}}));
  const float at_one = block().text_style().line_height;
  edit([](BlockEditor& e, Context<BlockEditor>& cx) { e.apply_style_and_zoom(DocumentStyle(e.document_style()), 2, cx); });
  EXPECT_NEAR(block().text_style().line_height, 2 * at_one, 0.5f);
}

// A window holds one editor per block: drawing and focusing a block makes
// the state of its own kind only, and none for a text block.
TEST_F(State, DrawnEditorMakesOnlyItsKindsState) {
  enum Part { None, Table, Mermaid, Image, Highlight };
  struct Case {
    nd::BlockData data;
    Part made;
  } cases[] = {
      {paragraph("plain text"), None},
      {{nd::BlockType::heading(2), "Title", {}, nd::BlockAlignment::Left}, None},
      {{nd::BlockType::bullet_list(0), "item", {}, nd::BlockAlignment::Left}, None},
      {{nd::BlockType::horizontal_rule(), "", {}, nd::BlockAlignment::Left}, None},
      {{nd::BlockType::code_block(), "x = 1", {}, nd::BlockAlignment::Left}, Highlight},
      {table({"a", "b"}, {{"1", "2"}}), Table},
      {{nd::BlockType::mermaid(), "graph TD\nA-->B\n", {}, nd::BlockAlignment::Left}, Mermaid},
      {{nd::BlockType::image("a.png", 50), "alt", {}, nd::BlockAlignment::Left}, Image},
  };
  for (const Case& c : cases) {
    open(c.data);
    focus();
    const BlockEditor& e = block();
    const std::string kind = std::to_string(static_cast<int>(e.block_type.kind));
    EXPECT_EQ(e.table_if_any() != nullptr, c.made == Table) << kind;
    EXPECT_EQ(e.mermaid_if_any() != nullptr, c.made == Mermaid) << kind;
    EXPECT_EQ(e.image_if_any() != nullptr, c.made == Image) << kind;
    EXPECT_EQ(e.highlighting_if_any() != nullptr, c.made == Highlight) << kind;
    EXPECT_FALSE(e.spelling_if_any()) << kind;
  }
}

// The editor's flags share a word with its block type: setting every flag
// leaves the block as given, and the block's fields leave the flags as set.
TEST_F(State, FlagsAndBlockTypeKeepEachOther) {
  const nd::BlockData cases[] = {
      paragraph("plain text"),
      {nd::BlockType::heading(6), "Title", {}, nd::BlockAlignment::Right},
      {nd::BlockType::ordered_list(3, 123456789), "item", {}, nd::BlockAlignment::Center},
      {nd::BlockType::task_list(1, 7, true), "done", {}, nd::BlockAlignment::Justify},
      {nd::BlockType::task_list(0, std::nullopt, false), "to do", {}, nd::BlockAlignment::Left},
      {nd::BlockType::image("a.png", 100), "alt", {}, nd::BlockAlignment::Center},
      {nd::BlockType::fenced_code_block("cpp"), "int x;\n", {}, nd::BlockAlignment::Left},
  };
  for (const nd::BlockData& data : cases) {
    open(data);
    const std::string kind = std::to_string(static_cast<int>(data.block_type.kind));
    edit([](BlockEditor& e, Context<BlockEditor>&) {
      e.layout_mode = 2;
      e.reversed = true;
      e.caret_affinity = pt::Affinity::Upstream;
      e.menu_open = true;
      e.fit_mermaid_preview = false;
    });
    const BlockEditor& e = block();
    EXPECT_EQ(e.block_data(), data) << kind;
    EXPECT_EQ(e.layout_mode, 2) << kind;
    EXPECT_TRUE(e.reversed) << kind;
    EXPECT_EQ(e.caret_affinity, pt::Affinity::Upstream) << kind;
    EXPECT_TRUE(e.menu_open) << kind;
    EXPECT_FALSE(e.fit_mermaid_preview) << kind;
    EXPECT_FALSE(e.read_only || e.pointer_selecting || e.enter_pressed) << kind;
  }
}

TEST(SharedFolderTest, EditorsGivenOneFolderShareItsPath) {
  using Folder = std::optional<std::filesystem::path>;
  const SharedFolder a = Folder("/docs/a"), b = Folder("/docs/a");
  EXPECT_EQ(&*a, &*b);
  // Equal but spelt differently: kept as given.
  const SharedFolder c = Folder("/docs//a");
  EXPECT_EQ(c, a);
  EXPECT_NE(&*c, &*a);
  EXPECT_EQ(c->native(), "/docs//a");
  const SharedFolder none = Folder();
  EXPECT_FALSE(none);
  EXPECT_EQ(none.get(), std::nullopt);
}

TEST_F(State, NewEditorHasInitialValuesAndOwnMenuFocus) {
  open(paragraph("hello"));
  const BlockEditor& e = block();
  EXPECT_EQ(e.selection, (Selection{0, 0}));
  EXPECT_FLOAT_EQ(e.zoom(), 1.0f);
  EXPECT_EQ(e.page_text_size(), (std::pair<float, float>{560, 660}));
  EXPECT_TRUE(e.fit_mermaid_preview);
  EXPECT_TRUE(e.table().table_rows.empty());
  EXPECT_EQ(e.image().image_state, ImageLoadState::NotLoaded);
  // The menus' handles are made when first used, each its own.
  EXPECT_TRUE(e.focus_handle);
  EXPECT_FALSE(e.image().image_menu_focus);
  EXPECT_FALSE(e.mermaid().mermaid_menu_focus);
  EXPECT_FALSE(e.spelling().spelling_menu_focus);
  EXPECT_FALSE(e.table().table_menu_focus);
  std::vector<ui::FocusId> ids = {e.focus_handle.id()};
  edit([&](BlockEditor& m, Context<BlockEditor>& cx) {
    for (ui::FocusHandle* h : {&m.image().image_menu_focus, &m.mermaid().mermaid_menu_focus,
                               &m.spelling().spelling_menu_focus, &m.table().table_menu_focus})
      ids.push_back(made_focus(*h, cx.app()).id());
  });
  for (size_t i = 0; i < ids.size(); ++i)
    for (size_t j = i + 1; j < ids.size(); ++j) EXPECT_NE(ids[i], ids[j]) << i << " " << j;
}

// An editor that was never drawn has its focus id but no handle made yet:
// it answers that it is not focused, and focusing it gives the window that
// id (and no other block's).
TEST_F(State, AnEditorNeverDrawnTakesTheFocus) {
  open(paragraph("shown"));
  const Entity<BlockEditor> far = app.app().new_entity<BlockEditor>(
      [](Context<BlockEditor>& cx) { return BlockEditor(cx, paragraph("far"), BlockEditorSetup{}); });
  const BlockEditor& e = far.read(app.app());
  ASSERT_TRUE(e.focus_handle);
  EXPECT_NE(e.focus_handle.id(), block().focus_handle.id());
  EXPECT_FALSE(e.focus_handle.is_focused(win->window()));
  win->update([&](Host&, Window& w, Context<Host>&) { e.focus_handle.focus(w); });
  EXPECT_TRUE(win->window().is_focused(e.focus_handle.id()));
  EXPECT_TRUE(far.read(app.app()).focus_handle.is_focused(win->window()));
  EXPECT_FALSE(block().focus_handle.is_focused(win->window()));
  const FocusHandle& drawn = e.focus_handle;
  EXPECT_EQ(drawn.id(), e.focus_handle.id());
}

// An editor holds the document text of its block, read from the block it
// was built from or from an equal copy, and no other text of the same length;
// a code block's text holds its closing line feed.
TEST_F(State, HoldsTheTextOfItsBlock) {
  struct Case {
    const char* name;
    nd::BlockData data;
    std::string other;
  } cases[] = {
      {"paragraph", paragraph("some words"), "some wordz"},
      {"code block", {nd::BlockType::code_block(), "int x;\n", {}, nd::BlockAlignment::Left}, "int y;\n"},
      {"empty paragraph", paragraph(""), "x"},
  };
  for (const Case& c : cases) {
    const Entity<BlockEditor> made = app.app().new_entity<BlockEditor>(
        [&](Context<BlockEditor>& cx) { return BlockEditor(cx, c.data, BlockEditorSetup{}); });
    const BlockEditor& e = made.read(app.app());
    EXPECT_TRUE(e.holds_text(c.data.text)) << c.name;
    EXPECT_TRUE(e.holds_text(std::string(c.data.text))) << c.name;
    EXPECT_FALSE(e.holds_text(c.other)) << c.name;
    EXPECT_EQ(e.block_data().text, c.data.text) << c.name;
  }
}

// State kept on the heap once set behaves as an optional value: copies are
// deep, and a copy or an assignment never shares the value.
TEST(Boxed, BehavesAsAnOptionalValue) {
  Boxed<std::vector<int>> a;
  EXPECT_FALSE(a.has_value());
  EXPECT_TRUE(a == std::nullopt);
  a = std::vector<int>{1, 2};
  Boxed<std::vector<int>> b = a;
  b->push_back(3);
  EXPECT_EQ(*a, (std::vector<int>{1, 2}));
  EXPECT_EQ(*b, (std::vector<int>{1, 2, 3}));
  EXPECT_FALSE(a == b);
  a = b;
  EXPECT_TRUE(a == b);
  a->clear();
  EXPECT_EQ(b->size(), 3u);
  a.emplace(4, 7);
  EXPECT_EQ(*a, (std::vector<int>(4, 7)));
  a = std::optional<std::vector<int>>{};
  EXPECT_FALSE(a);
  Boxed<std::vector<int>> moved = std::move(b);
  EXPECT_EQ(moved->size(), 3u);
  a.reset();
  EXPECT_THROW((void)a.value(), std::bad_optional_access);
}

// Editors made with one style share it; a different style is its own; the
// value read is always the one assigned.
TEST(SharedStyle, EqualStylesShareOneValue) {
  DocumentStyle serif;
  serif.font_family = "Serif";
  DocumentStyle large = serif;
  large.base_font_size = 20;
  SharedStyle a, b, c;
  EXPECT_EQ(a.get(), DocumentStyle{});
  a = serif;
  b = DocumentStyle(serif);
  c = large;
  EXPECT_EQ(&a.get(), &b.get());
  EXPECT_NE(&a.get(), &c.get());
  EXPECT_EQ(a.get(), serif);
  EXPECT_EQ(c.get(), large);
  EXPECT_TRUE(a == b);
  EXPECT_FALSE(a == c);
  b = large;  // a keeps its own
  EXPECT_EQ(a.get(), serif);
  EXPECT_EQ(b.get(), large);
}

// A window changes its editors one by one, setting after setting: each
// step shares the record the editor before made, and a change stays with
// the editor it was made on.
TEST(SharedSettings, EditorsChangedAlikeShareOneRecord) {
  using Folder = std::optional<std::filesystem::path>;
  std::vector<SharedSettings> editors(4);
  SharedSettings other;
  for (SharedSettings& e : editors) {
    e.change([](EditorSettings& s) { s.zoom = 1.5f; });
    e.change([](EditorSettings& s) { s.dark = true; });
    e.change([](EditorSettings& s) { s.document_folder = Folder("/docs/a"); });
  }
  for (const SharedSettings& e : editors) {
    EXPECT_TRUE(e.shares(editors.front()));
    EXPECT_EQ(e->zoom, 1.5f);
    EXPECT_TRUE(e->dark);
  }
  EXPECT_EQ(other->zoom, 1.0f);
  EXPECT_FALSE(other->dark);
  // An equal folder spelt otherwise is a record of its own, kept as given.
  SharedSettings c = editors.front();
  c.change([](EditorSettings& s) { s.document_folder = Folder("/docs//a"); });
  EXPECT_TRUE(c.shares(editors.front()));
  SharedSettings d;
  d.change([&](EditorSettings& s) {
    s = *editors.front();
    s.document_folder = Folder("/docs//a");
  });
  EXPECT_FALSE(d.shares(editors.front()));
  EXPECT_EQ(d->document_folder->native(), "/docs//a");
}

TEST_F(State, ListMarkerTakesTheBlockTypography) {
  open(nd::BlockData{nd::BlockType::heading(1), "Title", {}, nd::BlockAlignment::Left});
  edit([](BlockEditor& e, Context<BlockEditor>& cx) {
    DocumentStyle style;
    style.font_family = " monospace ";
    e.apply_style_and_zoom(style, 2, cx);
  });
  ui::Div marker = block().list_marker("1.", 28);
  const ui::Style& s = marker.style();
  const TextStyle t = block().text_style();
  EXPECT_EQ(s.width, ui::px(56));
  EXPECT_EQ(s.height, ui::px(t.line_height));
  EXPECT_EQ(s.text.font_family, "Courier New");
  EXPECT_EQ(s.text.font_size, t.font_size);
  EXPECT_EQ(s.text.font_weight, 700);
  EXPECT_EQ(s.text.color, ui::rgb(0x0F172A));
}

TEST_F(State, DocumentFolderReloadsOnlyAnImageOnRealChange) {
  open(nd::BlockData{nd::BlockType::image("pic.png", std::nullopt), "", {}, nd::BlockAlignment::Left});
  EXPECT_EQ(block().image().image_state, ImageLoadState::Loading);
  const uint64_t start = block().image().image_load_generation;
  edit([](BlockEditor& e, Context<BlockEditor>& cx) { e.set_document_folder(std::filesystem::path("/docs/a"), cx); });
  EXPECT_EQ(block().image().image_load_generation, start + 1);
  // The same folder spelled with a doubled separator is no change.
  edit([](BlockEditor& e, Context<BlockEditor>& cx) { e.set_document_folder(std::filesystem::path("/docs//a"), cx); });
  EXPECT_EQ(block().image().image_load_generation, start + 1);
  edit([](BlockEditor& e, Context<BlockEditor>& cx) { e.set_document_folder(std::nullopt, cx); });
  EXPECT_EQ(block().image().image_load_generation, start + 2);
  EXPECT_FALSE(block().document_folder());

  // Other kinds store the folder without loading anything.
  open(paragraph("text"));
  edit([](BlockEditor& e, Context<BlockEditor>& cx) { e.set_document_folder(std::filesystem::path("/docs"), cx); });
  EXPECT_EQ(block().document_folder(), std::filesystem::path("/docs"));
  EXPECT_EQ(block().image().image_load_generation, 0u);
  EXPECT_EQ(block().image().image_state, ImageLoadState::NotLoaded);
}

TEST_F(State, TablePartOnFollowingPageSharesTheCells) {
  App& a = app.app();
  TableRows rows(2);
  for (auto& row : rows)
    for (int c = 0; c < 2; ++c)
      row.push_back(a.new_entity<text_input::TextInput>(
          [](Context<text_input::TextInput>& cx) { return text_input::TextInput(cx, "", "cell"); }));
  const nd::BlockData t = table({"a", "b"}, {{"1", "2"}});
  Entity<BlockEditor> part = a.new_entity<BlockEditor>([&](Context<BlockEditor>& cx) {
    return BlockEditor::new_with_child_rows(cx, t.block_type, false, PageMargins{}, 16, " serif ", PaperSize{},
                                            rows);
  });
  const BlockEditor& e = part.read(a);
  EXPECT_TRUE(e.text.empty());
  EXPECT_TRUE(e.ranges.empty());
  EXPECT_EQ(e.alignment, nd::BlockAlignment::Left);
  EXPECT_EQ(e.font_family(), "Serif");
  ASSERT_EQ(e.table().table_rows.size(), 2u);
  EXPECT_EQ(e.table().table_rows[1][1], rows[1][1]);
  // Locking the block locks every cell.
  part.update(a, [](BlockEditor& b, Context<BlockEditor>& cx) { b.set_read_only(true, cx); });
  for (const auto& row : rows)
    for (const auto& cell : row) EXPECT_TRUE(cell.read(a).read_only);
}

TEST_F(State, TableCellsBuiltOnlyWhenAsked) {
  App& a = app.app();
  const nd::BlockData t = table({"h1", "h2"}, {{"a", "b"}, {"c", "d"}});
  auto make = [&](bool build, const nd::BlockData& data) {
    return a.new_entity<BlockEditor>([&](Context<BlockEditor>& cx) {
      return BlockEditor(cx, data.block_type, std::string(data.text), {data.ranges.begin(), data.ranges.end()}, false,
                         PageMargins{}, data.alignment, 16, "System", PaperSize{}, build);
    });
  };
  Entity<BlockEditor> built = make(true, t);
  const TableRows& rows = built.read(a).table().table_rows;
  ASSERT_EQ(rows.size(), 3u);  // header row first
  const std::vector<std::vector<std::string>> expected = {{"h1", "h2"}, {"a", "b"}, {"c", "d"}};
  for (size_t r = 0; r < rows.size(); ++r) {
    ASSERT_EQ(rows[r].size(), 2u);
    for (size_t c = 0; c < 2; ++c) {
      EXPECT_EQ(rows[r][c].read(a).text, expected[r][c]);
      EXPECT_TRUE(rows[r][c].read(a).table_cell);
    }
  }
  EXPECT_TRUE(make(false, t).read(a).table().table_rows.empty());
  // The flag builds nothing for other kinds.
  EXPECT_TRUE(make(true, paragraph("x")).read(a).table().table_rows.empty());
  // Cells rebuilt while the block is locked come locked.
  built.update(a, [](BlockEditor& e, Context<BlockEditor>& cx) {
    e.set_read_only(true, cx);
    e.rebuild_table_cells(cx);
  });
  EXPECT_TRUE(built.read(a).table().table_rows[2][1].read(a).read_only);
}

TEST_F(State, MermaidSourceEditorFeedsTheBlock) {
  open(nd::BlockData{nd::BlockType::mermaid(), "graph TD\nA-->B", {}, nd::BlockAlignment::Left});
  ASSERT_TRUE(block().mermaid().source_editor);
  const Entity<::source_editor::MarkupEditor> source = *block().mermaid().source_editor;
  EXPECT_EQ(source.read(app.app()).text(), "graph TD\nA-->B");
  EXPECT_EQ(source.read(app.app()).font_family, "Monospace");
  // Its suggestion keys, Cmd/Ctrl+Enter among them, are handed to the block.
  EXPECT_TRUE(source.read(app.app()).suggestion_keys);
  using Ev = ::source_editor::MarkupEditorEvent;
  auto emit = [&](Ev event) {
    source.update(app.app(), [&](::source_editor::MarkupEditor&, Context<::source_editor::MarkupEditor>& cx) {
      cx.emit(event);
    });
    app.run_until_parked();
  };
  auto type = [&](std::string text) {
    source.update(app.app(), [&](::source_editor::MarkupEditor& m, Context<::source_editor::MarkupEditor>& cx) {
      m.replace_byte_range(0, m.text().size(), text, cx);
    });
    app.run_until_parked();
  };

  // A changed source becomes the block text and holds the old picture until
  // the source has rested 300 ms.
  type("graph LR");
  EXPECT_EQ(block().text, "graph LR");
  EXPECT_TRUE(block().mermaid().mermaid_preview_hold);
  app.advance_clock(std::chrono::milliseconds(200));
  type("graph LR\nX");
  app.advance_clock(std::chrono::milliseconds(200));
  EXPECT_TRUE(block().mermaid().mermaid_preview_hold);  // the first timer found a newer generation
  app.advance_clock(std::chrono::milliseconds(150));
  EXPECT_FALSE(block().mermaid().mermaid_preview_hold);
  EXPECT_EQ(block().mermaid().mermaid_preview_generation, 2u);
  ASSERT_EQ(numbers(), (std::vector<int>{35, 35}));
  EXPECT_EQ(std::get<events::MermaidSourceChanged>(events()[1]).text, "graph LR\nX");

  clear_events();
  edit([](BlockEditor& e, Context<BlockEditor>&) {
    e.mermaid().source_editing = e.mermaid().source_completion_open = true;
  });
  emit(Ev{Ev::EditRefused{}});
  emit(Ev{Ev::SuggestionKey{::source_editor::SuggestionKey::Done}});
  EXPECT_EQ(numbers(), (std::vector<int>{6, 36}));
  EXPECT_FALSE(block().mermaid().source_editing);
  EXPECT_FALSE(block().mermaid().source_completion_open);

  // Content the window replaced reaches the source editor without an event.
  clear_events();
  edit([](BlockEditor& e, Context<BlockEditor>& cx) {
    e.set_content(nd::BlockData{nd::BlockType::mermaid(), "pie", {}, nd::BlockAlignment::Left}, cx);
  });
  EXPECT_EQ(source.read(app.app()).text(), "pie");
  EXPECT_TRUE(numbers().empty());

  // Locking the block locks its source editor.
  edit([](BlockEditor& e, Context<BlockEditor>& cx) { e.set_read_only(true, cx); });
  EXPECT_TRUE(source.read(app.app()).read_only);

  // Only Mermaid blocks get one.
  open(paragraph("graph"));
  EXPECT_FALSE(block().mermaid().source_editor);
}

TEST_F(State, DocumentStyleRolesComeFromTheDocumentsOwnStyle) {
  open(nd::BlockData{nd::BlockType::heading(1), "Title", {}, nd::BlockAlignment::Left});
  document_style::DocumentStyle style;
  style.font_family = "Georgia";
  style.base_font_size = 12;
  style.roles[document_style::StyleRole::Heading1].line_height = 40;
  style.roles[document_style::StyleRole::Heading1].italic = true;
  edit([&](BlockEditor& e, Context<BlockEditor>& cx) { e.apply_style_and_zoom(style, 2, cx); });
  const document_style::RoleTypography expected =
      document_style::role_typography(style, document_style::StyleRole::Heading1);
  const TextStyle t = block().text_style();
  EXPECT_EQ(t.font_family, "Georgia");
  EXPECT_FLOAT_EQ(t.font_size, expected.font_size * 2);
  EXPECT_FLOAT_EQ(t.line_height, 80);
  EXPECT_EQ(t.font_weight, 700);
  EXPECT_TRUE(t.italic);
  EXPECT_FLOAT_EQ(block().base_font_size(), 24);
  EXPECT_EQ(block().font_family(), "Georgia");
  // Code keeps its own family unless the role overrides it.
  EXPECT_EQ(role_typography(block().document_style(), 9).font_family, "Monospace");
}

TEST(Typography, FontFamiliesRolesAndColours) {
  struct Family {
    const char* given;
    const char* canonical;
    const char* resolved;
  } families[] = {
      {" monospace ", "Monospace", "Courier New"}, {"", "System", "Arial"},     {"SERIF", "Serif", "Times New Roman"},
      {"system", "System", "Arial"},               {"Georgia", "Georgia", "Georgia"}, {"\tFira Sans ", "Fira Sans", "Fira Sans"},
  };
  for (const Family& f : families) {
    EXPECT_EQ(canonical_font_family(f.given), f.canonical) << f.given;
    EXPECT_EQ(resolve_font_family(f.given), f.resolved) << f.given;
  }
  using BT = nd::BlockType;
  struct Role {
    BT type;
    int role;
  } roles[] = {{BT::paragraph(), 0},          {BT::heading(3), 3},        {BT::bullet_list(1), 8},
               {BT::task_list(0, {}, true), 8}, {BT::blockquote(), 7},    {BT::footnote_definition("a"), 0},
               {BT::fenced_code_block("c"), 9}, {BT::code_block(), 9},      {BT::mermaid(), 0},
               {BT::image("a", {}), 0},         {BT::horizontal_rule(), 0}, {BT::table({}, {}, {}), 10}};
  for (const Role& r : roles) EXPECT_EQ(role_of(r.type), r.role) << kind_index(r.type);
  struct Colour {
    BT type;
    uint32_t light, dark;
  } colours[] = {{BT::heading(1), 0x0F172A, 0xF8FAFC}, {BT::heading(2), 0x1E293B, 0xF1F5F9},
                 {BT::heading(6), 0x334155, 0xE2E8F0}, {BT::blockquote(), 0x475569, 0xCBD5E1},
                 {BT::paragraph(), 0x1E293B, 0xE2E8F0}};
  for (const Colour& c : colours) {
    EXPECT_EQ(BlockEditor::text_color(c.type, false), ui::rgb(c.light)) << kind_index(c.type);
    EXPECT_EQ(BlockEditor::text_color(c.type, true), ui::rgb(c.dark)) << kind_index(c.type);
  }
}

TEST_F(State, FootnoteMapAndJustifiedBlocks) {
  open(paragraph("see[^a]", {styled(3, 7, nd::InlineStyle::footnote_reference("a"))}));
  focus();
  edit([](BlockEditor& e, Context<BlockEditor>& cx) { e.set_footnote_numbers({{"a", 1}}, cx); });
  focus();
  ASSERT_TRUE(block().layout_cache);
  // The same map again keeps the layout; another one drops it.
  bool kept = false, dropped = false;
  edit([&](BlockEditor& e, Context<BlockEditor>& cx) {
    e.set_footnote_numbers({{"a", 1}}, cx);
    kept = e.layout_cache.has_value();
    e.set_footnote_numbers({{"a", 2}}, cx);
    dropped = !e.layout_cache.has_value();
  });
  EXPECT_TRUE(kept);
  EXPECT_TRUE(dropped);

  // A justified block keeps its alignment for the window and is drawn left-aligned.
  nd::BlockData justified = paragraph("ab");
  justified.alignment = nd::BlockAlignment::Justify;
  open(justified, {.box_width = 400, .layout_mode = 1, .wrap = 400});
  focus();
  EXPECT_EQ(block().block_data().alignment, nd::BlockAlignment::Justify);
  const auto end = block().caret_position(2);
  ASSERT_TRUE(end);
  EXPECT_FLOAT_EQ(end->x, 16);
}

TEST_F(State, SelectionStartMarkAndPinnedCaret) {
  open(paragraph("one two three"), {.wrap = 400});
  focus();
  EXPECT_FALSE(block().selection_start_mark());
  const Bounds laid_out = *block().caret_bounds();

  // The caret pinned in focus mode is painted elsewhere but recorded where it was laid out.
  edit([](BlockEditor& e, Context<BlockEditor>& cx) {
    e.set_pinned_caret_center_y(300);
    cx.notify();
  });
  focus();
  EXPECT_EQ(*block().caret_bounds(), laid_out);

  edit([](BlockEditor& e, Context<BlockEditor>& cx) {
    e.set_caret(4, cx);
    e.extend_selection_to(7, cx);
  });
  focus();
  ASSERT_TRUE(block().selection_start_mark());
  const Bounds mark = *block().selection_start_mark();
  EXPECT_FLOAT_EQ(mark.left(), text_bounds().left());
  EXPECT_FLOAT_EQ(mark.size.width, 2);
  EXPECT_FLOAT_EQ(mark.size.height, block().text_style().font_size);
  EXPECT_FLOAT_EQ(mark.top(), laid_out.top());

  edit([](BlockEditor& e, Context<BlockEditor>& cx) { e.set_caret(2, cx); });
  focus();
  EXPECT_FALSE(block().selection_start_mark());
}

}  // namespace
}  // namespace block_editor::testing
