// The edit pipeline through the window: random edits made in block editors
// over the CommonMark examples and real documents (LF and CR LF) become
// source splices that keep every other byte, the source reads back as the
// window's blocks, and undoing every step gives the original bytes back
// (redoing them the final ones). Refusals leave everything as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <tuple>

#include "block_editor/style_ranges.h"
#include "nuv_document/serialization_ranges.h"
#include "nuv_document/source_edit.h"
#include "nuv_document/table_of_contents.h"
#include "editor_app/block_reread.h"
#include "window.h"

namespace nuv::editor_app::testing {
namespace {

namespace ev = block_editor::events;
namespace sd = nuv_document::source_document;

std::vector<std::string> commonmark_examples() {
  std::ifstream in(std::string(NUV_NPM_DIR) + "/commonmark-spec/spec.txt");
  std::vector<std::string> out;
  std::string line, cur;
  int state = 0;
  const std::string fence(32, '`');
  while (std::getline(in, line)) {
    if (state == 0 && line == fence + " example") {
      state = 1;
      cur.clear();
    } else if (state == 1) {
      if (line == ".") state = 2;
      else cur += line + "\n";
    } else if (state == 2 && line == fence) {
      state = 0;
      std::string text;
      for (std::size_t i = 0; i < cur.size(); ++i) {
        if (cur.compare(i, 3, "\xe2\x86\x92") == 0) {
          text += '\t';
          i += 2;
        } else {
          text += cur[i];
        }
      }
      out.push_back(text);
    }
  }
  return out;
}

// The Markdown files of installed packages and the document model's own
// samples: at most `limit` files of at most 64 KiB.
std::vector<std::string> real_documents(std::size_t limit) {
  // The repository's own documents first, then the system's, each folder in
  // order: the same documents wherever the checkout stands.
  std::vector<std::filesystem::path> paths;
  for (const char* dir : {NUV_SOURCE_DIR "/libs/nuv_document/tests/data", "/usr/share/doc"}) {
    std::vector<std::filesystem::path> found;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(dir, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
      if (!it->is_regular_file(ec)) continue;
      std::string ext = it->path().extension().string();
      if ((ext == ".md" || ext == ".markdown") && it->file_size(ec) < 32 * 1024) found.push_back(it->path());
    }
    std::sort(found.begin(), found.end());
    paths.insert(paths.end(), found.begin(), found.end());
  }
  if (paths.size() > limit) paths.resize(limit);
  std::vector<std::string> out;
  for (const auto& p : paths) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    out.push_back(ss.str());
  }
  return out;
}

// Style ranges compare as a set: their order carries no meaning.
nd::BlockData sorted_ranges(nd::BlockData b) {
  std::ranges::stable_sort(b.ranges.edit(), [](const nd::StyleRange& x, const nd::StyleRange& y) {
    return std::tuple(x.range.start, x.range.end, int(x.style.kind)) <
           std::tuple(y.range.start, y.range.end, int(y.style.kind));
  });
  return b;
}

// Emphasis over spaces alone (switched on for the next word) writes no
// markers: blocks that differ only there write the same Markdown.
std::vector<nd::StyleRange> written_ranges(const nd::BlockData& b) {
  return nd::serialization_ranges::written_ranges(b.text, b.ranges);
}

bool same_shown(const nd::BlockData& shown_block, const nd::BlockData& parsed_block) {
  if (shown_block == parsed_block) return true;
  nd::BlockData shown = sorted_ranges(shown_block), parsed = sorted_ranges(parsed_block);
  if (shown == parsed) return true;
  if (shown.block_type == parsed.block_type && shown.text == parsed.text && shown.alignment == parsed.alignment &&
      written_ranges(shown) == written_ranges(parsed))
    return true;
  return false;
}

bool same_list(const std::vector<nd::BlockData>& a, const std::vector<nd::BlockData>& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), same_shown);
}

bool is_empty_paragraph(const nd::BlockData& b) {
  return b.block_type.kind == nd::BlockType::Kind::Paragraph && b.text.empty() && b.ranges.empty();
}

// The blocks the window shows read back from its source: equal, or equal
// once the empty paragraphs that are not yet in the source are left out.
::testing::AssertionResult reads_back(const std::vector<nd::BlockData>& shown, const std::string& source,
                                      nd::ParseMode mode) {
  std::vector<nd::BlockData> parsed = nd::parse_markdown_with_mode(source, mode).blocks;
  if (same_list(shown, parsed)) return ::testing::AssertionSuccess();
  std::vector<nd::BlockData> kept;
  for (const auto& b : shown)
    if (!is_empty_paragraph(b)) kept.push_back(b);
  std::vector<nd::BlockData> parsed_kept;
  for (const auto& b : parsed)
    if (!is_empty_paragraph(b)) parsed_kept.push_back(b);
  if (same_list(kept, parsed_kept)) return ::testing::AssertionSuccess();
  auto failure = ::testing::AssertionFailure();
  failure << "blocks do not read back: " << shown.size() << " shown, " << parsed.size() << " parsed";
  for (std::size_t i = 0; i < std::min(shown.size(), parsed.size()); ++i)
    if (!(shown[i] == parsed[i])) {
      failure << "; block " << i << " shown kind " << int(shown[i].block_type.kind) << " [" << shown[i].text
              << "] ranges " << shown[i].ranges.size() << ", parsed kind " << int(parsed[i].block_type.kind) << " ["
              << parsed[i].text << "] ranges " << parsed[i].ranges.size();
      auto dump = [&](const nd::BlockData& b) {
        for (const auto& r : b.ranges)
          failure << " (" << int(r.style.kind) << " " << r.range.start << "-" << r.range.end << " " << r.style.url()
                  << ")";
      };
      failure << "\nshown:";
      dump(shown[i]);
      failure << "\nparsed:";
      dump(parsed[i]);
      break;
    }
  return failure;
}

// The parse the window keeps equals a fresh one (block ids aside: they are
// only reported, never looked up).
::testing::AssertionResult parse_is_current(const DocumentSource& s) {
  nd::ParsedDocument fresh = nd::parse_markdown_with_mode(s.text(), s.mode());
  // Read one by one, a pending shift still pending, each block's range is where it stands.
  for (std::size_t i = 0; i < fresh.block_sources.size(); ++i) {
    const std::optional<nd::BlockSourceRange> one = s.block_source(i);
    if (!one || one->start != fresh.block_sources[i].start || one->end != fresh.block_sources[i].end)
      return ::testing::AssertionFailure() << "block " << i << " read alone: source range differs";
  }
  nd::ParsedDocument kept = s.parse();
  if (!std::equal(kept.blocks.begin(), kept.blocks.end(), fresh.blocks.begin(), fresh.blocks.end(),
                  [](const nd::BlockData& a, const nd::BlockData& b) { return sorted_ranges(a) == sorted_ranges(b); }))
    return ::testing::AssertionFailure() << "kept parse: blocks differ";
  if (kept.block_sources.size() != fresh.block_sources.size())
    return ::testing::AssertionFailure() << "kept parse: block count differs";
  for (std::size_t i = 0; i < kept.block_sources.size(); ++i) {
    const auto &a = kept.block_sources[i], &b = fresh.block_sources[i];
    if (a.start != b.start || a.end != b.end || a.index != b.index)
      return ::testing::AssertionFailure() << "kept parse: source range of block " << i << " differs";
  }
  std::string where;
  std::function<bool(std::span<const nd::StructureNode>, std::span<const nd::StructureNode>)> same_tree =
      [&](std::span<const nd::StructureNode> x, std::span<const nd::StructureNode> y) {
        if (x.size() != y.size()) return false;
        for (std::size_t i = 0; i < x.size(); ++i) {
          if (x[i].kind != y[i].kind || x[i].start != y[i].start || x[i].end != y[i].end || x[i].index() != y[i].index() ||
              x[i].text() != y[i].text()) {
            where = "kind " + std::to_string(int(x[i].kind)) + " " + std::to_string(x[i].start) + ".." +
                    std::to_string(x[i].end) + " vs kind " + std::to_string(int(y[i].kind)) + " " +
                    std::to_string(y[i].start) + ".." + std::to_string(y[i].end);
            return false;
          }
          if (!same_tree(x[i].children(), y[i].children())) return false;
        }
        return true;
      };
  if (!same_tree(kept.structure, fresh.structure)) return ::testing::AssertionFailure() << "kept parse: tree differs at " << where;
  if (kept.link_definitions != fresh.link_definitions || kept.source_only_regions != fresh.source_only_regions)
    return ::testing::AssertionFailure() << "kept parse: definitions or regions differ";
  if (kept.footnote_labels != fresh.footnote_labels || kept.footnote_records != fresh.footnote_records)
    return ::testing::AssertionFailure() << "kept parse: footnote labels or records differ";
  if (kept.front_matter != fresh.front_matter) return ::testing::AssertionFailure() << "kept parse: front matter differs";
  if (kept.crlf != fresh.crlf) return ::testing::AssertionFailure() << "kept parse: note of CR LF differs";
  if (kept.contents_markers != fresh.contents_markers)
    return ::testing::AssertionFailure() << "kept parse: count of contents markers differs";
  if (kept.sourced_empty_paragraph != fresh.sourced_empty_paragraph)
    return ::testing::AssertionFailure() << "kept parse: note of an empty paragraph with source differs";
  if (s.shared() != std::string_view(s.text())) return ::testing::AssertionFailure() << "pieces differ from text";
  return ::testing::AssertionSuccess();
}

bool boundary(const std::string& s, std::size_t i) {
  return i == 0 || i >= s.size() || (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80;
}

// An offset on a character boundary, between `from` and `to` when given.
std::size_t random_offset(std::mt19937& rng, const std::string& text, std::size_t from = 0,
                          std::size_t to = std::string::npos) {
  std::size_t o = std::uniform_int_distribution<std::size_t>(std::min(from, text.size()),
                                                             std::min(to, text.size()))(rng);
  while (!boundary(text, o)) --o;
  return o;
}

// A stretch of the text to replace, starting between `from` and `to` when
// given: empty two times in three, else up to `longest` bytes, both ends on
// character boundaries.
std::pair<std::size_t, std::size_t> random_stretch(std::mt19937& rng, const std::string& text, std::size_t longest,
                                                   std::size_t from = 0, std::size_t to = std::string::npos) {
  const std::size_t a = random_offset(rng, text, from, to);
  std::size_t b = a;
  if (std::uniform_int_distribution<int>(0, 2)(rng) == 0) {
    b = std::min(text.size(), a + std::uniform_int_distribution<std::size_t>(1, longest)(rng));
    while (!boundary(text, b)) ++b;
  }
  return {a, b};
}

class EditPipeline : public WindowFixture, public ::testing::Test {
 protected:
  struct Tally {
    std::size_t applied = 0, unchanged = 0, refused = 0, documents = 0;
  };

  // One random edit made in a block; returns false when no edit applies.
  bool random_edit(std::mt19937& rng) {
    std::size_t n = block_count();
    std::size_t i = std::uniform_int_distribution<std::size_t>(0, n - 1)(rng);
    const be::BlockEditor& b = block(i);
    bool text = is_text_block(b.block_type);
    std::string t(b.text);
    switch (std::uniform_int_distribution<int>(0, 5)(rng)) {
      case 0:
      case 1: {  // type a word
        if (!text) return false;
        static const char* words[] = {"x", "word ", " and", "é", "*", "1. ", "# ", "[a]", "`c`", "\\", "[^n]"};
        type(i, random_offset(rng, t), words[std::uniform_int_distribution<int>(0, 10)(rng)]);
        return true;
      }
      case 2: {  // delete a stretch
        if (!text || t.empty()) return false;
        std::size_t a = random_offset(rng, t), e = random_offset(rng, t);
        if (a > e) std::swap(a, e);
        if (a == e) return false;
        edit(i, [&](be::BlockEditor& ed, Context<be::BlockEditor>& c, Window& window) {
          ed.selection = {a, e};
          ed.replace_text_in_range(std::nullopt, "", window, c);
        });
        return true;
      }
      case 3: {  // Enter at the start, the end or inside
        if (b.block_type.is_code()) return false;
        int where = std::uniform_int_distribution<int>(0, 2)(rng);
        std::size_t o = where == 0 ? 0 : where == 1 ? t.size() : random_offset(rng, t);
        emit(i, ev::SplitBlock{o});
        return true;
      }
      case 4: {  // Backspace at the start: merge with the block before
        if (i == 0 || !text) return false;
        edit(i, [&](be::BlockEditor& ed, Context<be::BlockEditor>& c, Window&) {
          ed.set_caret(0, c);
          c.emit(be::BlockEditorEvent(ev::MergeWithPrevious{}));
        });
        return true;
      }
      default: {  // change the block's kind
        if (!text || b.block_type.is_code() || b.block_type.kind == nd::BlockType::Kind::FootnoteDefinition)
          return false;
        static const nd::BlockType kinds[] = {nd::BlockType::paragraph(), nd::BlockType::heading(2),
                                              nd::BlockType::bullet_list(0), nd::BlockType::blockquote(),
                                              nd::BlockType::ordered_list(0, 1)};
        nd::BlockType kind = kinds[std::uniform_int_distribution<int>(0, 4)(rng)];
        edit(i, [&](be::BlockEditor& ed, Context<be::BlockEditor>& c, Window&) { ed.apply_input_rule(kind, 0, c); });
        return true;
      }
    }
  }

  void run_document(const std::string& original, const std::string& name, std::mt19937& rng, int edits, Tally& tally) {
    open(original, "doc.md");
    ++tally.documents;
    ASSERT_EQ(source(), original) << name;
    int steps = 0;
    for (int k = 0; k < edits * 3 && steps < edits; ++k) {
      std::string before = source();
      win->update([](EditorApp& e, Window&, Context<EditorApp>&) { e.status_message.clear(); });
      if (!random_edit(rng)) continue;
      ++steps;
      std::string after = source();
      const DocumentSource& s = *w().markdown_source;
      if (w().status_message.starts_with(kEditUnsafe)) {
        ++tally.refused;
        EXPECT_EQ(after, before) << name << ": a refused edit changed the source";
        EXPECT_EQ(w().status_kind, 3) << name;
        EXPECT_TRUE(reads_back(shown_blocks(), after, s.mode())) << name << ": refused edit left changed blocks";
        continue;
      }
      if (after == before) {
        ++tally.unchanged;
      } else {
        ++tally.applied;
        ASSERT_TRUE(s.last_applied().has_value()) << name;
        auto [old_range, new_range, from_stamp, to_stamp, digits_at_end] = *s.last_applied();
        EXPECT_EQ(to_stamp, s.stamp()) << name;
        EXPECT_NE(from_stamp, to_stamp) << name;
        EXPECT_EQ(before.substr(0, old_range.start), after.substr(0, new_range.start)) << name;
        EXPECT_EQ(before.substr(old_range.end), after.substr(new_range.end)) << name;
        // The bytes told to be digits written in place are, digit for digit.
        ASSERT_LE(digits_at_end, std::min(old_range.end - old_range.start, new_range.end - new_range.start)) << name;
        const std::string_view was = std::string_view(before).substr(old_range.end - digits_at_end, digits_at_end);
        const std::string_view is = std::string_view(after).substr(new_range.end - digits_at_end, digits_at_end);
        const auto digit = [](char c) { return c >= '0' && c <= '9'; };
        for (std::size_t k = 0; k < digits_at_end; ++k)
          ASSERT_TRUE(was[k] == is[k] || (digit(was[k]) && digit(is[k]))) << name;
      }
      EXPECT_TRUE(reads_back(shown_blocks(), after, s.mode())) << name << "\nsource:\n" << after;
      EXPECT_TRUE(parse_is_current(s)) << name << "\nsource:\n" << after;
      if (::testing::Test::HasFailure()) return;
    }
    std::string final_text = source();
    // Undo every step, then redo every step.
    for (int k = 0; k < 2 * edits + 5 && w().status_message != kNothingToUndo; ++k) undo();
    EXPECT_EQ(source(), original) << name << ": undo of every step";
    EXPECT_TRUE(reads_back(shown_blocks(), source(), w().markdown_source->mode())) << name;
    for (int k = 0; k < 2 * edits + 5 && w().status_message != kNothingToRedo; ++k) redo();
    EXPECT_EQ(source(), final_text) << name << ": redo of every step";
  }
};

TEST_F(EditPipeline, CommonMarkExamplesLfAndCrLf) {
  std::vector<std::string> examples = commonmark_examples();
  ASSERT_GT(examples.size(), 600u);
  std::mt19937 rng(31);
  Tally tally;
  for (std::size_t n = 0; n < examples.size(); ++n) {
    bool crlf = n % 2 == 1;
    std::string text = crlf ? with_crlf(examples[n]) : examples[n];
    run_document(text, "example " + std::to_string(n + 1) + (crlf ? " (CR LF)" : ""), rng, 3, tally);
    if (HasFailure()) break;
  }
  // The edits must mostly land: a pipeline that refused everything would
  // pass the checks above. (The examples are the odd corners of the syntax.)
  EXPECT_GT(tally.applied, tally.refused) << tally.applied << " applied, " << tally.refused << " refused";
}

TEST_F(EditPipeline, RealDocumentsLfAndCrLf) {
  std::vector<std::string> docs = real_documents(10);
  if (docs.empty()) GTEST_SKIP() << "no Markdown documents found";
  std::mt19937 rng(7);
  Tally tally;
  for (std::size_t n = 0; n < docs.size(); ++n) {
    for (bool crlf : {false, true}) {
      std::string text = crlf ? with_crlf(docs[n]) : docs[n];
      run_document(text, "document " + std::to_string(n) + (crlf ? " (CR LF)" : ""), rng, 20, tally);
      if (HasFailure()) return;
    }
  }
  EXPECT_GT(tally.applied, tally.refused * 2) << tally.applied << " applied, " << tally.refused << " refused";
}

// Letters typed at the start of a paragraph line indented under a link
// definition: the window keeps showing a paragraph and takes the next key,
// and the file keeps the definition and the indent.
TEST_F(EditPipeline, TypingUnderALinkDefinitionStaysAParagraph) {
  open("[a]: /u\n    code\n\nAfter [a].\n");
  ASSERT_EQ(block(0).block_type.kind, nd::BlockType::Kind::Paragraph);
  type(0, 0, "x");
  type(0, 0, "y");
  EXPECT_EQ(source(), "[a]: /u\n    yxcode\n\nAfter [a].\n");
  EXPECT_EQ(block(0).block_type.kind, nd::BlockType::Kind::Paragraph);
  EXPECT_FALSE(w().status_message.starts_with(kEditUnsafe)) << w().status_message;
  EXPECT_TRUE(parse_is_current(*w().markdown_source));
}

// Code typed into a code block that holds no line, one emptied by Ctrl+Enter
// at its very start or one opened empty: the file holds the code on a line of
// its own, and the window's blocks, exactly, and its kept parse are those a
// fresh parse of the text reads.
TEST_F(EditPipeline, CodeTypedIntoAnEmptyCodeBlockIsTheFilesBlock) {
  struct Case {
    const char* name;
    std::string source;
    bool ctrl_enter_at_start;  // before typing into block 0
    std::string written;
  };
  const Case cases[] = {
      {"emptied by Ctrl+Enter at its start", "```\ncode\n```\n\nB\n", true, "```\nx\n```\n\ncode\n\nB\n"},
      {"emptied by Ctrl+Enter, with a language", "```js\nlet a;\nlet b;\n```\n", true,
       "```js\nx\n```\n\nlet a;\nlet b;\n"},
      {"opened empty", "```\n```\n\nB\n", false, "```\nx\n```\n\nB\n"},
      {"opened empty, tildes, no line feed at the end", "~~~\n~~~", false, "~~~\nx\n~~~"},
      {"unclosed and empty at the end", "A\n\n```\n", false, "A\n\n```\nx\n"},
  };
  for (const Case& c : cases) {
    open(c.source);
    const std::size_t code = c.source.starts_with("A") ? 1 : 0;
    ASSERT_TRUE(block(code).block_type.is_code()) << c.name;
    // The block's own Ctrl+Enter: a split at the caret.
    if (c.ctrl_enter_at_start) emit(code, ev::SplitBlock{0});
    ASSERT_TRUE(block(code).text.empty()) << c.name;
    type(code, 0, "x");
    EXPECT_EQ(source(), c.written) << c.name << ": " << w().status_message;
    EXPECT_FALSE(w().status_message.starts_with(kEditUnsafe)) << c.name << ": " << w().status_message;
    const DocumentSource& s = *w().markdown_source;
    EXPECT_EQ(shown_blocks(), nd::parse_markdown_with_mode(s.text(), s.mode()).blocks) << c.name;
    EXPECT_TRUE(parse_is_current(s)) << c.name;
    // The next keys go on in the same line.
    type(code, 1, "y");
    EXPECT_EQ(std::string_view(block(code).text), "xy") << c.name;
    EXPECT_EQ(shown_blocks(), nd::parse_markdown_with_mode(s.text(), s.mode()).blocks) << c.name;
    EXPECT_TRUE(parse_is_current(s)) << c.name;
  }
}

// Source edits as the Source editor hands them to the window (a few of them
// to one step), between edits in Flow, in real documents long enough for the
// nodes far behind an edit to move later and in a long nested list: the
// window's blocks read back from the text and its kept parse is a fresh one
// after every step.
TEST_F(EditPipeline, SourceAndFlowEditsKeepTheParseAFreshOne) {
  static const std::string_view pieces[] = {"x", "\n", "\n\n", "- ", "# ", "> ", "    ", "```\n", "<!-- c -->\n",
                                            "[^n]", "[a]: /u\n", "| a |\n| - |\n", "=\n", "*", "\r\n"};
  std::string filler;
  for (int k = 0; k < 1100; ++k) filler += "Filler " + std::to_string(k) + ".\n\n";
  std::vector<std::string> docs = real_documents(4);
  docs.push_back("- one\n- two\n  - nested\n\n" + filler + "Noted[^n].\n\n[^n]: The note.\n");
  std::string list;
  for (int k = 0; k < 1500; ++k) list += std::string(2 * (k % 3), ' ') + "- item " + std::to_string(k) + "\n";
  docs.push_back(list);
  std::mt19937 rng(1161);
  for (std::size_t n = 0; n < docs.size(); ++n) {
    const std::string text = docs[n] + "\n" + filler;
    open(n % 2 == 1 ? with_crlf(text) : text);
    std::string steps;  // the edits so far, to replay a failure
    for (int step = 0; step < 24; ++step) {
      if (std::uniform_int_distribution<int>(0, 2)(rng) == 0) {
        win->update([](EditorApp& e, Window&, Context<EditorApp>&) { e.view_mode = ViewMode::Flow; });
        if (!random_edit(rng)) continue;
        steps += "(Flow) ";
      } else {
        win->update([&](EditorApp& e, Window&, Context<EditorApp>& cx) {
          e.view_mode = ViewMode::Source;
          const int count = std::uniform_int_distribution<int>(1, 2)(rng);
          for (int k = 0; k < count; ++k) {
            const std::string& t = e.markdown_source->text();
            const auto [a, b] = random_stretch(rng, t, 10);
            const std::string_view with = pieces[std::uniform_int_distribution<std::size_t>(0, std::size(pieces) - 1)(rng)];
            steps += "{" + std::to_string(a) + ", " + std::to_string(b) + ", \"" + std::string(with) + "\"} ";
            e.source_text_host(cx)->replace(a, b, with);
          }
          e.finish_hosted_source_edits(cx);
        });
        app.run_until_parked();
      }
      const DocumentSource& s = *w().markdown_source;
      ASSERT_TRUE(reads_back(shown_blocks(), s.text(), s.mode())) << "document " << n << ": " << steps;
      DocumentSource copy = s;
      ASSERT_TRUE(parse_is_current(copy)) << "document " << n << ": " << steps;
    }
  }
}

// Documents that are one long list (bullets, numbers, tasks, nesting, a
// loose list), of many short lists between paragraphs, some with link
// definitions under them, of a list of a dozen items before many
// paragraphs, long enough for the nodes far behind an edit to move later,
// and of long lists held below the top level: in a quote, under the one item
// of an outline (with deeper items, numbered, loose, with lazy lines, tabs
// and link definitions in items), and so two levels down, with text after
// the list: the window's edits keep the kept parse a fresh one there too.
TEST_F(EditPipeline, LongListsLfAndCrLf) {
  std::vector<std::string> lists(8);
  // Held below the top level, read apart around an edit.
  std::string quoted = "> - first quoted\n", quoted_numbers = "> 1. first\n", outline = "- Root\n",
              numbered = "1. Root\n", loose = "- Root\n\n", rough = "Intro.\n\n- Root\n  more of the root\n",
              deep = "- Root\n  - child\n", deep_numbered = "1. Root\n   2. child\n", deep_loose = "- Root\n  - child\n\n";
  for (int k = 0; k < 400; ++k) {
    const std::string n = std::to_string(k);
    quoted += "> - quoted " + n + "\n";
    if (k % 9 == 4) quoted += ">   more of " + n + "\n";
    quoted_numbers += "> " + std::to_string(k + 2) + ". numbered " + n + (k % 8 == 3 ? "\n>\n" : "\n");
    outline += "  - child " + n + "\n";
    if (k % 3 == 1) outline += "    - deeper " + n + "\n      - deepest " + n + "\n";
    numbered += "   " + std::to_string(k + 1) + ". child " + n + "\n";
    loose += "  - loose child " + n + "\n\n";
    if (k % 5 == 2) loose += "    more of " + n + "\n\n";
    rough += "  - child " + n + (k % 6 == 1 ? " [see][s" + n + "]\n\n    [s" + n + "]: /s" + n + "\n" : "\n");
    if (k % 11 == 5) rough += "lazy line " + n + "\n";
    if (k % 13 == 6) rough += "\t- tabbed " + n + "\n";
    if (k % 17 == 8) rough += "  - ```\n    code " + n + "\n    ```\n";
    // The same two levels down.
    deep += "    - child " + n + (k % 6 == 1 ? " [see][d" + n + "]\n\n      [d" + n + "]: /d" + n + "\n" : "\n");
    if (k % 3 == 1) deep += "      - deeper " + n + "\n        - deepest " + n + "\n";
    if (k % 11 == 5) deep += "lazy line " + n + "\n";
    if (k % 13 == 6) deep += "    \t- tabbed " + n + "\n";
    if (k % 17 == 8) deep += "    - ```\n      code " + n + "\n      ```\n";
    deep_numbered += "      " + std::to_string(k + 1) + ". child " + n + "\n";
    deep_loose += "    - loose child " + n + "\n\n";
    if (k % 5 == 2) deep_loose += "      more of " + n + "\n\n";
  }
  deep += "  - Second child\n- Second root\n\nAfter the outline.\n";
  deep_numbered += "\n   More of the child.\n";
  quoted += "\nAfter the quote.\n";
  outline += "- Second root\n\nAfter the outline.\n";
  lists.insert(lists.end(), {quoted, quoted_numbers, outline, numbered, loose, rough, deep, deep_numbered, deep_loose});
  for (int k = 0; k < 12; ++k) lists[7] += "- item " + std::to_string(k) + "\n";
  lists[7] += "\n";
  for (int k = 0; k < 1500; ++k) {
    lists[7] += "After the dozen " + std::to_string(k) + ".\n\n";
    if (k % 2 == 0) lists[5] += "- one of " + std::to_string(k) + "\n- two\n  - nested\n\nAfter list " + std::to_string(k) + ".\n\n";
    // Some labels used again further on: the first definition of each is the one.
    if (k % 3 == 0) {
      const std::string label = "l" + std::to_string(k % 2 ? k % 60 : k);
      lists[6] += "- see [" + label + "]\n- item " + std::to_string(k) + "\n\n[" + label + "]: /u" + std::to_string(k) +
                  "\n\nAfter [" + label + "].\n\n";
    }
    const std::string n = std::to_string(k);
    lists[0] += "- item " + n + "\n";
    lists[1] += std::to_string(k + 1) + ". item " + n + "\n";
    lists[2] += (k % 3 == 0 ? "- [x] done " : "- [ ] task ") + n + "\n";
    lists[3] += std::string(2 * (k % 4), ' ') + "- level " + std::to_string(k % 4) + " item " + n + "\n";
    lists[4] += "- loose " + n + "\n\n";
  }
  // A numbered list whose markers do not count: its items number from the
  // list's start all the same.
  std::string ones;
  for (int k = 0; k < 1500; ++k) ones += "1) item " + std::to_string(k) + "\n";
  lists.push_back(ones);
  std::mt19937 rng(118);
  Tally tally;
  for (std::size_t n = 0; n < lists.size(); ++n) {
    for (bool crlf : {false, true}) {
      run_document(crlf ? with_crlf(lists[n]) : lists[n], "list " + std::to_string(n) + (crlf ? " (CR LF)" : ""), rng, 12,
                   tally);
      if (HasFailure()) return;
    }
  }
  EXPECT_GT(tally.applied, tally.refused * 2) << tally.applied << " applied, " << tally.refused << " refused";
}

// A run of splices refused part way leaves the text, its stamp and its
// pieces as they were, and the parse then read is the text's own.
TEST(DocumentSourceSplices, ARefusedRunPutsTheTextBack) {
  const std::string text = "First one.\n\nSum $x+1$ here\n\nLast one.\n";
  DocumentSource s(text, nd::kExtendedMode);
  std::vector<nd::BlockData> blocks = s.parse().blocks;
  ASSERT_EQ(blocks.size(), 3u);
  const std::uint64_t stamp = s.stamp();
  blocks[0].text = "First changed.";
  blocks[1].text = "Sum $x+2$ here";  // a formula is edited in Source only
  const std::size_t changed[] = {0, 1};
  EXPECT_TRUE(std::holds_alternative<nd::SourceEditError>(s.splice_each(blocks, changed)));
  EXPECT_EQ(s.text(), text);
  EXPECT_EQ(s.stamp(), stamp);
  EXPECT_TRUE(parse_is_current(s));
  // The source goes on taking edits.
  blocks = s.parse().blocks;
  blocks[2].text = "Last changed.";
  const std::size_t last[] = {2};
  EXPECT_TRUE(std::holds_alternative<DocumentSource::Applied>(s.splice_each(blocks, last)));
  EXPECT_EQ(s.text(), "First one.\n\nSum $x+1$ here\n\nLast changed.\n");
  EXPECT_TRUE(parse_is_current(s));
}

// A copy of the text prepared while it is shared with a baseline is taken
// by the source only while the text is the one copied: then the first change
// is made in it in place, the baseline keeps the text as it was, and the
// source counts as holding the baseline's text until it changes. A change
// made first takes the copy (or makes its own when none was made); a text
// replaced otherwise, or a copy of the source, leaves the copy unused.
TEST(DocumentSourceSplices, APreparedCopyIsTakenOnlyForTheTextCopied) {
  const std::string text = "First one.\n\nSecond one.\n";
  struct Case {
    const char* name;
    std::function<void(DocumentSource&, std::vector<nd::BlockData>&)> before_made, before_adopted;
    bool adopted;
  };
  auto edit = [](DocumentSource& s, std::vector<nd::BlockData>& blocks) {
    blocks[1].text = "Second two.";
    ASSERT_TRUE(std::holds_alternative<DocumentSource::Applied>(s.splice(blocks, 1)));
  };
  auto nothing = [](DocumentSource&, std::vector<nd::BlockData>&) {};
  const Case cases[] = {
      {"nothing changed", nothing, nothing, true},
      {"changed before it was made", edit, nothing, false},
      {"changed before it was taken", nothing, edit, false},
      {"replaced whole", [](DocumentSource& s, auto&) { s.assign("Other.\n"); }, nothing, false},
      {"a copy of the source changed", nothing,
       [&](DocumentSource& s, std::vector<nd::BlockData>& blocks) {
         DocumentSource other = s;
         edit(other, blocks);
         EXPECT_EQ(s.text(), text);
         blocks = s.parse().blocks;
       },
       true},
  };
  for (const Case& c : cases) {
    DocumentSource s(text, nd::kExtendedMode);
    const std::shared_ptr<const std::string> baseline = s.text_buffer();
    std::vector<nd::BlockData> blocks = s.parse().blocks;
    const std::shared_ptr<DocumentSource::WritableCopy> copy = s.prepare_writable_copy();
    c.before_made(s, blocks);
    copy->make();
    c.before_adopted(s, blocks);
    const std::string now = s.text();
    const std::uint64_t stamp = s.stamp();
    EXPECT_EQ(s.adopt_writable_copy(copy), c.adopted) << c.name;
    EXPECT_EQ(s.text(), now) << c.name;
    EXPECT_EQ(s.stamp(), stamp) << c.name;
    EXPECT_EQ(*baseline, text) << c.name;
    EXPECT_EQ(s.holds_text_of(baseline), now == text) << c.name;
    if (!c.adopted) continue;
    EXPECT_NE(s.text_buffer(), baseline) << c.name;
    // The first change is made in the copy taken.
    const std::string* taken = s.text_buffer().get();
    edit(s, blocks);
    EXPECT_EQ(s.text_buffer().get(), taken) << c.name;
    EXPECT_EQ(s.text(), "First one.\n\nSecond two.\n") << c.name;
    EXPECT_FALSE(s.holds_text_of(baseline)) << c.name;
    EXPECT_EQ(*baseline, text) << c.name;
  }
}

// A long document and a table of edits of it (near one another, far
// behind, back before them, a paste longer than the nodes between,
// deletions, in a list and in a quote): typing into one block leaves the
// nodes far behind it to be moved when the parse is read. The footnote makes
// the read-back look at every block.
std::string long_document() {
  std::string text;
  for (int k = 0; k < 3000; ++k)
    text += k == 20     ? "- item one\n- item two\n\n"
            : k == 2500 ? "> quoted line\n\n"
            : k == 2600 ? "A paragraph with a note[^n].\n\n"
            : k == 2999 ? "[^n]: A note.\n"
                        : "Paragraph " + std::to_string(k) + " of many.\n\n";
  return text;
}

struct LongDocumentEdit {
  const char* name;
  std::string_view block;  // the block's text starts so
  std::size_t at;          // where in its text
  std::size_t removed;
  std::string inserted;
};

std::vector<LongDocumentEdit> long_document_edits() {
  const std::string paste(40000, 'p');
  return {
      {"a letter", "Paragraph 10 ", 9, 0, "x"},
      {"another one", "Paragraph 10", 10, 0, "y"},
      {"one deleted", "Paragraph 10", 9, 1, ""},
      {"the next block", "Paragraph 11 ", 3, 0, "z"},
      {"in the list", "item two", 4, 0, "w"},
      {"far behind", "Paragraph 2000 ", 1, 0, "q"},
      {"back before", "Paragraph 5 ", 12, 0, "v"},
      {"a paste longer than the nodes between", "Paragraph 6 ", 12, 0, paste},
      {"right after it", "Paragraph 7 ", 12, 0, "u"},
      {"the paste taken out", "Paragraph 6 ", 12, paste.size(), ""},
      {"in the quote", "quoted line", 6, 0, "t"},
      {"near the end", "Paragraph 2998 ", 4, 0, "s"},
      {"at the start", "Paragraph 0 ", 1, 0, "r"},
  };
}

// Typing at the start, in the middle or at the end of a run of emphasis or
// strong emphasis, with a code span after it or not, as the block editor
// moves the block's ranges: the source takes only the bytes typed, the run
// keeping its delimiters, and the parse is moved over the edit, not read
// again.
TEST(DocumentSourceSplices, TypingInAStyledRunKeepsItsDelimitersAndMovesTheParse) {
  struct Case {
    std::string_view paragraph;
    std::size_t at;
    std::size_t removed;
    std::string_view inserted;
    std::string_view expected;
  };
  const Case cases[] = {
      {"__Zstandard__, or `zstd` as short.", 0, 0, "a", "__aZstandard__, or `zstd` as short."},
      {"__Zstandard__, or `zstd` as short.", 4, 0, "a", "__Zstaandard__, or `zstd` as short."},
      {"__Zstandard__, or `zstd` as short.", 9, 0, "a", "__Zstandarda__, or `zstd` as short."},
      {"__Zstandard__, or `zstd` as short.", 0, 1, "", "__standard__, or `zstd` as short."},
      {"__Zstandard__, or here.", 0, 0, "a", "__aZstandard__, or here."},
      {"__Zstandard__, or here.", 9, 0, "a", "__Zstandarda__, or here."},
      {"_Zstandard_, or `zstd` as short.", 0, 0, "a", "_aZstandard_, or `zstd` as short."},
      {"_Zstandard_, or `zstd` as short.", 5, 0, "a", "_Zstanadard_, or `zstd` as short."},
      {"_Zstandard_, or `zstd` as short.", 9, 0, "a", "_Zstandarda_, or `zstd` as short."},
      {"_Zstandard_, or here.", 0, 0, "a", "_aZstandard_, or here."},
      {"**Zstandard**, or `zstd` as short.", 0, 0, "a", "**aZstandard**, or `zstd` as short."},
      {"**Zstandard**, or `zstd` as short.", 9, 0, "a", "**Zstandarda**, or `zstd` as short."},
      {"**Zstandard**, or here.", 4, 0, "a", "**Zstaandard**, or here."},
      {"*Zstandard*, or `zstd` as short.", 0, 0, "a", "*aZstandard*, or `zstd` as short."},
      {"*Zstandard*, or `zstd` as short.", 9, 0, "a", "*Zstandarda*, or `zstd` as short."},
      {"*Zstandard*, or here.", 0, 0, "a", "*aZstandard*, or here."},
      {"Plain `zstd` here.", 0, 0, "a", "aPlain `zstd` here."},
  };
  std::string rest;
  for (int k = 0; k < 200; ++k) rest += "\n\nParagraph " + std::to_string(k) + " of many.";
  rest += "\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.paragraph) + " at " + std::to_string(c.at));
    DocumentSource s(std::string(c.paragraph) + rest, nd::kExtendedMode);
    BlockList list;
    s.hand_blocks_to(list);
    // The editor's edit: the new text takes the styles of the ranges that
    // hold the caret or touch it.
    nd::BlockData& b = list.writable(0);
    std::vector<nd::StyleRange> ranges(b.ranges.begin(), b.ranges.end());
    std::vector<nd::InlineStyle> styles;
    for (const nd::StyleRange& r : ranges)
      if (r.range.start <= c.at && c.at <= r.range.end) styles.push_back(nd::InlineStyle::of(r.style.kind));
    block_editor::StyleRanges::remove_span(ranges, c.at, c.at + c.removed);
    block_editor::StyleRanges::insert_span(ranges, c.at, c.inserted.size(), styles);
    std::string text(b.text.view());
    text.replace(c.at, c.removed, c.inserted);
    b.text = text;
    b.ranges = ranges;
    ASSERT_TRUE(std::holds_alternative<DocumentSource::Applied>(s.splice(list, 0)));
    EXPECT_EQ(s.text(), std::string(c.expected) + rest);
    EXPECT_TRUE(s.parse_is_moved());
    EXPECT_TRUE(parse_is_current(s));
  }
}

// Typing at the start, in the middle and at the end of every block of
// documents whose block records nest (lists in lists, a list in a quote) or
// lie otherwise (footnote definitions of several paragraphs), with CR LF
// line ends and characters of several bytes: each splice changes only the
// stretch it names, and the parse, moved or read again, reads as a fresh one,
// also when the next edits follow it.
TEST(DocumentSourceSplices, TypingIntoEveryBlockKeepsTheBytesAndTheParse) {
  struct Case {
    const char* name;
    std::string text;
  };
  const Case cases[] = {
      {"nested lists",
       "# Title\n\n- one\n  - one.a\n  - one.b\n    - deeper\n- two\n\n1. first\n2. second\n\nAfter the lists.\n"},
      {"a list in a quote", "> quoted\n> - item\n>   - inner\n\nPlain one.\n\n> again\n"},
      {"footnotes",
       "Text with a note[^a] and another[^b].\n\n[^a]: The note.\n\n    Its second paragraph.\n\n"
       "Between them.\n\n[^b]: Another note.\n\nLast words.\n"},
      {"a footnote holding a list and code",
       "Noted[^n] here.\n\n[^n]: The note.\n\n    - listed\n    - again\n\n    ```\n    code\n    ```\n\n"
       "After the note.\n\n- outer\n  - inner\n"},
      {"CR LF", "# Head\r\n\r\nFirst para\r\nsecond line\r\n\r\n- item\r\n  - sub\r\n\r\nEnd here.\r\n"},
      {"several bytes", "# Überschrift\n\nGrüße aus Köln — 日本語 text.\n\n- ünïcödé item\n- 🎉 party\n\nÉnd.\n"},
      {"link definitions", "See [a] and [b].\n\n[a]: https://example.com/a\n\nMiddle [b].\n\n[b]: /b\n\nTail.\n"},
  };
  // More top-level nodes than a splice moves at once: those far behind are
  // moved when the parse is read.
  std::string tail;
  for (int k = 0; k < 1500; ++k) tail += "\n\nFiller paragraph " + std::to_string(k) + ".";
  tail += "\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DocumentSource s(c.text + tail, nd::kExtendedMode);
    BlockList list;
    s.hand_blocks_to(list);
    const std::size_t count = list.size();
    std::size_t moved = 0;
    for (std::size_t i = 0; i < count && i < 16; ++i) {
      for (const char* where : {"start", "middle", "end"}) {
        SCOPED_TRACE(std::to_string(i) + " " + where);
        const std::string was(list[i].text.view());
        if (was.empty()) continue;
        // An offset on a character boundary.
        std::size_t at = std::string_view(where) == "start" ? 1 : std::string_view(where) == "end" ? was.size()
                                                                                                 : was.size() / 2;
        while (at < was.size() && (static_cast<unsigned char>(was[at]) & 0xC0) == 0x80) ++at;
        std::string now = was;
        now.insert(at, "xé");
        const std::string before = s.text();
        list.writable(i).text = now;
        const DocumentSource::Outcome out = s.splice(list, i);
        if (const auto* a = std::get_if<DocumentSource::Applied>(&out)) {
          // Every byte outside the replaced stretch stays as it was.
          const std::string& after = s.text();
          ASSERT_EQ(after.size() - (a->new_range.end - a->new_range.start),
                    before.size() - (a->old_range.end - a->old_range.start));
          EXPECT_EQ(after.substr(0, a->old_range.start), before.substr(0, a->old_range.start));
          EXPECT_EQ(after.substr(a->new_range.end), before.substr(a->old_range.end));
          EXPECT_NE(after.find("xé"), std::string::npos);
        } else {
          EXPECT_EQ(s.text(), before);
          list.writable(i).text = was;
        }
        if (s.parse_is_moved()) ++moved;
        DocumentSource copy = s;
        ASSERT_TRUE(parse_is_current(copy));
        if (::testing::Test::HasFailure()) return;
      }
    }
    EXPECT_GT(moved, 0u);
    EXPECT_TRUE(parse_is_current(s));
  }
}

// A list holding empty paragraphs, which the source cannot hold, keeps
// typing to the one block typed in: the source takes the bytes the whole
// list gives, and its parse is moved, not read again. An empty paragraph
// given text comes into the source where it stands.
// Return Return in the middle of a list turns the new empty item into an
// empty paragraph; the text then typed there splits the list in two.
TEST(DocumentSourceSplices, TextTypedWhereAnItemLeftItsListSplitsTheList) {
  struct Case {
    const char* name;
    std::string text;
    std::size_t emptied;
    std::string want;
  };
  const Case cases[] = {
      {"bullets", "- one\n- \n- two\n\nAfter.\n", 1, "- one\n\nTyped\n\n- two\n\nAfter.\n"},
      {"a nested list after", "- one\n- \n- two\n  - inner\n", 1, "- one\n\nTyped\n\n- two\n  - inner\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DocumentSource s(c.text, nd::kExtendedMode);
    BlockList list;
    s.hand_blocks_to(list);
    list.writable(c.emptied).block_type = nd::BlockType::paragraph();
    ASSERT_FALSE(std::holds_alternative<nd::SourceEditError>(s.splice(list, c.emptied)));
    list.writable(c.emptied).text = "Typed";
    ASSERT_TRUE(std::holds_alternative<DocumentSource::Applied>(s.splice(list, c.emptied)));
    EXPECT_EQ(s.text(), c.want);
    EXPECT_TRUE(reads_back(list.all(), s.text(), nd::kExtendedMode));
    DocumentSource copy = s;
    EXPECT_TRUE(parse_is_current(copy));
  }
}

TEST(DocumentSourceSplices, EmptyParagraphsInTheListKeepTypingToOneBlock) {
  std::string text = "# Title\n\nFirst paragraph.\n\n- one\n- two\n\n> quoted\n\nLast before the filler.\n";
  for (int k = 0; k < 600; ++k) text += "\nFiller paragraph " + std::to_string(k) + ".\n";
  struct Case {
    const char* name;
    std::vector<std::size_t> empty_at;  // places in the list, in order, before the typing
  };
  const Case cases[] = {
      {"one between paragraphs", {2}},
      {"two after the title", {1, 2}},
      {"at the start and after a list", {0, 5}},
      {"at the very end", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DocumentSource s(text, nd::kExtendedMode);
    BlockList list;
    s.hand_blocks_to(list);
    std::vector<nd::BlockData> blocks = list.all();
    std::vector<std::size_t> empty_at = c.empty_at;
    if (empty_at.empty()) empty_at.push_back(blocks.size());
    for (std::size_t at : empty_at) blocks.insert(blocks.begin() + static_cast<std::ptrdiff_t>(at), nd::BlockData{});
    list.assign(blocks);
    // The empty paragraphs leave the source as it was.
    EXPECT_TRUE(std::holds_alternative<nd::NoChange>(s.splice(list, std::nullopt)));
    EXPECT_EQ(s.text(), text);
    // Typing after the first empty paragraph, in the last one, and again there.
    const std::size_t after = empty_at.front() + 1 < list.size() ? empty_at.front() + 1 : 0;
    const std::size_t last = empty_at.back();
    const std::uint64_t reads_before = s.whole_reads();
    std::uint64_t refusals = 0;
    const std::pair<std::size_t, const char*> keys[] = {
        {after, "x"}, {after, "y"}, {last, "n"}, {last, "e"}, {last, "w"}, {list.size() - 1, "z"}};
    for (const auto& [i, key] : keys) {
      SCOPED_TRACE(std::to_string(i) + key);
      const std::string before = s.text();
      std::vector<nd::BlockData> want_list = list.all();
      want_list[i].text = std::string(want_list[i].text.view()) + key;
      const nd::SourceEditOutcome want = sd::apply_block_edits(before, want_list, nd::kExtendedMode);
      const bool into_empty = list[i].text.empty();
      list.writable(i).text = want_list[i].text;
      const std::uint64_t reads = s.whole_reads();
      const DocumentSource::Outcome out = s.splice(list, i);
      if (const auto* refused = std::get_if<nd::SourceEditError>(&want)) {
        // Refused as the whole list is: nothing changes.
        ASSERT_TRUE(std::holds_alternative<nd::SourceEditError>(out));
        EXPECT_EQ(std::get<nd::SourceEditError>(out), *refused);
        EXPECT_EQ(s.text(), before);
        list.writable(i).text = std::string(list[i].text.view().substr(0, list[i].text.size() - 1));
        // A refusal met with a moved parse is tried again on a fresh one.
        ++refusals;
        continue;
      }
      ASSERT_TRUE(std::holds_alternative<DocumentSource::Applied>(out));
      EXPECT_EQ(s.text(), std::get<nd::SourceEdit>(want).source);
      if (!into_empty) {
        EXPECT_LE(s.whole_reads(), reads + 1);
        if (s.whole_reads() == reads) {
          EXPECT_TRUE(s.parse_is_moved());
        }
      }
      DocumentSource copy = s;
      ASSERT_TRUE(parse_is_current(copy));
      ASSERT_TRUE(reads_back(list.all(), s.text(), nd::kExtendedMode));
    }
    // The text is read whole again only to try a refused edit once more.
    EXPECT_LE(s.whole_reads(), reads_before + refusals);
  }
}

// A paragraph emptied (its last letter deleted) leaves the source, and text
// typed into it again brings it back: both take the bytes the whole list
// gives, and neither reads the whole text again, with or without other empty
// paragraphs in the list.
TEST(DocumentSourceSplices, AParagraphEmptiedAndTypedIntoAgainReadsOnlyAroundIt) {
  std::string text = "# Title\n\nFirst paragraph.\n\n- one\n- two\n\nAfter the list.\n";
  for (int k = 0; k < 300; ++k) text += "\nFiller paragraph " + std::to_string(k) + ".\n";
  struct Case {
    const char* name;
    std::size_t emptied;                  // in the list as the parse gives it
    std::optional<std::size_t> empty_at;  // another empty paragraph put in the list first
  };
  const Case cases[] = {
      {"after the title", 1, std::nullopt},
      {"after a list", 4, std::nullopt},
      {"in the middle", 100, std::nullopt},
      {"the last one", 304, std::nullopt},
      {"beside another empty paragraph", 100, 101},
      {"after another empty paragraph", 100, 50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DocumentSource s(text, nd::kExtendedMode);
    BlockList list;
    s.hand_blocks_to(list);
    std::size_t i = c.emptied;
    if (c.empty_at) {
      list.insert(*c.empty_at, nd::BlockData{});
      ASSERT_TRUE(std::holds_alternative<nd::NoChange>(s.splice(list, std::nullopt)));
      if (*c.empty_at <= i) ++i;
    }
    ASSERT_LT(i, list.size());
    const std::uint64_t reads = s.whole_reads();
    for (const char* now : {"", "r", "re"}) {
      SCOPED_TRACE(now);
      const std::string before = s.text();
      list.writable(i).text = now;
      const nd::SourceEditOutcome want = sd::apply_block_edits(before, list.all(), nd::kExtendedMode);
      ASSERT_TRUE(std::holds_alternative<nd::SourceEdit>(want));
      ASSERT_TRUE(std::holds_alternative<DocumentSource::Applied>(s.splice(list, i)));
      EXPECT_EQ(s.text(), std::get<nd::SourceEdit>(want).source);
      EXPECT_EQ(s.whole_reads(), reads);
      DocumentSource copy = s;
      ASSERT_TRUE(parse_is_current(copy));
    }
  }
}

// Edits that change which blocks there are take the bytes the whole list
// gives, and the parse follows by reading again only the top-level nodes
// around the change when those show the rest to stand as it was.
TEST(DocumentSourceSplices, BlocksAddedOrTakenAwayReadAgainOnlyAroundThem) {
  using Blocks = std::vector<nd::BlockData>;
  const std::string head = "# Title\n\nFirst paragraph here.\n\n- one\n- two\n  - nested\n\n<div align=\"center\">\n\n"
                           "> quoted line\n\n"
                           "1. first\n2. second\n\nA [link][ref] paragraph.\n\n[ref]: /target\n\n```\ncode\n```\n\n";
  std::string filler;
  for (int k = 0; k < 300; ++k) {
    filler += "Filler paragraph " + std::to_string(k) + ".\n\n";
    if (k == 200) filler += "Noted[^n] here.\n\n[^n]: The note.\n\n";
  }
  const std::string text = head + filler + "The closing paragraph.\n";
  // Each edit runs twice: what it looks for is there in both rounds.
  auto find = [](const Blocks& b, std::string_view start) {
    for (std::size_t i = 0; i < b.size(); ++i)
      if (b[i].text.view().starts_with(start)) return i;
    ADD_FAILURE() << "no block starts with " << start;
    return std::size_t{1};
  };
  auto split = [](Blocks& b, std::size_t i, nd::BlockType type) {
    ASSERT_LT(i, b.size());
    const std::string t(b[i].text.view());
    const std::size_t at = std::max<std::size_t>(1, t.size() / 2);
    b[i].text = t.substr(0, at);
    b.insert(b.begin() + static_cast<std::ptrdiff_t>(i + 1), nd::BlockData{type, t.substr(at), {}, b[i].alignment});
  };
  auto paragraph = [](std::string t) { return nd::BlockData{nd::BlockType::paragraph(), std::move(t), {}, {}}; };
  struct Case {
    const char* name;
    std::function<void(Blocks&)> edit;
    bool reads_again;  // the parse may be read whole again
  };
  const Case cases[] = {
      {"a paragraph split in the middle",
       [&](Blocks& b) { split(b, find(b, "First"), nd::BlockType::paragraph()); }, false},
      {"a list item split at its end",
       [&](Blocks& b) {
         const std::size_t i = find(b, "one");
         b.insert(b.begin() + static_cast<std::ptrdiff_t>(i + 1), nd::BlockData{b[i].block_type, "one more", {}, {}});
       },
       false},
      {"a nested item split (raw HTML after the list)",
       [&](Blocks& b) {
         const std::size_t i = find(b, "ne");
         split(b, i, i < b.size() ? b[i].block_type : nd::BlockType::paragraph());
       },
       false},
      {"paragraphs pasted at the end",
       [&](Blocks& b) {
         b.push_back(paragraph("Pasted one."));
         b.push_back(paragraph("Pasted two."));
       },
       false},
      {"paragraphs pasted among the filler",
       [&](Blocks& b) {
         const std::size_t i = find(b, "Filler paragraph 150");
         b.insert(b.begin() + static_cast<std::ptrdiff_t>(i), {paragraph("Pasted A."), paragraph("Pasted B.")});
       },
       false},
      {"a paragraph merged into the one before",
       [&](Blocks& b) {
         const std::size_t i = find(b, "Filler paragraph 7");
         b[i - 1].text = std::string(b[i - 1].text.view()) + std::string(b[i].text.view());
         b.erase(b.begin() + static_cast<std::ptrdiff_t>(i));
       },
       false},
      {"a block after the raw HTML deleted",
       [&](Blocks& b) {
         // The quote, then the ordered list's first item.
         std::size_t i = 0;
         while (i < b.size() && !b[i].text.view().starts_with("quoted") && !b[i].text.view().starts_with("first")) ++i;
         ASSERT_LT(i, b.size());
         b.erase(b.begin() + static_cast<std::ptrdiff_t>(i));
       },
       false},
      {"the title deleted", [&](Blocks& b) { b.erase(b.begin()); }, false},
      {"a paragraph before the title", [&](Blocks& b) { b.insert(b.begin(), paragraph("Opening words.")); }, false},
      {"a paragraph beside the definition",
       [&](Blocks& b) {
         const std::size_t i = find(b, "A link");
         b.insert(b.begin() + static_cast<std::ptrdiff_t>(i + 1), paragraph("Beside."));
       },
       true},
      {"a footnote reference pasted",
       [&](Blocks& b) { b.insert(b.begin() + 2, paragraph("Also noted[^n].")); }, true},
      {"the closing paragraph split", [&](Blocks& b) { split(b, b.size() - 1, nd::BlockType::paragraph()); },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DocumentSource s(text, nd::kExtendedMode);
    BlockList list;
    s.hand_blocks_to(list);
    const std::uint64_t reads = s.whole_reads();
    // Twice: the second edit reads the parse the first one left.
    for (int round = 0; round < 2; ++round) {
      SCOPED_TRACE(round);
      Blocks blocks = list.all();
      c.edit(blocks);
      const std::string before = s.text();
      const nd::SourceEditOutcome want = sd::apply_block_edits(before, blocks, nd::kExtendedMode);
      ASSERT_TRUE(std::holds_alternative<nd::SourceEdit>(want));
      list.assign(blocks);
      const DocumentSource::Outcome out = s.splice(list, std::nullopt);
      ASSERT_TRUE(std::holds_alternative<DocumentSource::Applied>(out));
      EXPECT_EQ(s.text(), std::get<nd::SourceEdit>(want).source);
      const auto& a = std::get<DocumentSource::Applied>(out);
      EXPECT_EQ(s.text().substr(0, a.old_range.start), before.substr(0, a.old_range.start));
      EXPECT_EQ(s.text().substr(a.new_range.end), before.substr(a.old_range.end));
      DocumentSource copy = s;
      ASSERT_TRUE(parse_is_current(copy));
      ASSERT_TRUE(reads_back(list.all(), s.text(), nd::kExtendedMode));
      // Typing after the change is a splice of one block again.
      const std::size_t last = list.size() - 1;
      list.writable(last).text = std::string(list[last].text.view()) + "x";
      ASSERT_TRUE(std::holds_alternative<DocumentSource::Applied>(s.splice(list, last)));
      DocumentSource typed = s;
      ASSERT_TRUE(parse_is_current(typed));
    }
    if (!c.reads_again) {
      EXPECT_EQ(s.whole_reads(), reads);
    }
  }
}

// Spliced from the window's list, the source takes the same bytes as one
// whose parse is read after every edit, and its parse reads as a fresh one.
TEST(DocumentSourceSplices, NodesMovedLaterReadAsMovedAtOnce) {
  DocumentSource lazy(long_document(), nd::kExtendedMode);
  BlockList list;
  lazy.hand_blocks_to(list);
  DocumentSource eager = lazy;
  BlockList eager_list = list;
  auto find = [&](std::string_view start) {
    for (std::size_t i = 0; i < list.size(); ++i)
      if (list[i].text.view().starts_with(start)) return i;
    ADD_FAILURE() << "no block starts with " << start;
    return std::size_t{0};
  };
  for (const LongDocumentEdit& e : long_document_edits()) {
    SCOPED_TRACE(e.name);
    const std::size_t i = find(e.block);
    std::string now(list[i].text.view());
    now.replace(e.at, e.removed, e.inserted);
    list.writable(i).text = now;
    eager_list.writable(i).text = now;
    const DocumentSource::Outcome a = lazy.splice(list, i);
    const DocumentSource::Outcome b = eager.splice(eager_list, i);
    (void)eager.parse();  // every node moved now
    ASSERT_TRUE(std::holds_alternative<DocumentSource::Applied>(a));
    ASSERT_TRUE(std::holds_alternative<DocumentSource::Applied>(b));
    EXPECT_EQ(std::get<DocumentSource::Applied>(a).old_range, std::get<DocumentSource::Applied>(b).old_range);
    EXPECT_EQ(std::get<DocumentSource::Applied>(a).new_range, std::get<DocumentSource::Applied>(b).new_range);
    ASSERT_EQ(lazy.text(), eager.text());
    EXPECT_TRUE(lazy.parse_is_moved());
    DocumentSource copy = lazy;
    EXPECT_TRUE(parse_is_current(copy));
  }
  EXPECT_TRUE(parse_is_current(lazy));
}

// The same edits typed in Source, each block read again alone.
TEST(DocumentSourceSplices, NodesMovedLaterReadAsMovedAtOnceInSource) {
  std::optional<DocumentSource> lazy(std::in_place, long_document(), nd::kExtendedMode);
  std::optional<DocumentSource> eager = lazy;
  for (const LongDocumentEdit& e : long_document_edits()) {
    SCOPED_TRACE(e.name);
    const std::size_t block = lazy->text().find(e.block);
    ASSERT_NE(block, std::string::npos);
    const nd::TextRange range{block + e.at, block + e.at + e.removed};
    const std::optional<std::size_t> a = reread_edited_range(lazy, range, e.inserted);
    const std::optional<std::size_t> b = reread_edited_range(eager, range, e.inserted);
    (void)eager->parse();  // every node moved now
    ASSERT_TRUE(a.has_value());
    EXPECT_EQ(a, b);
    ASSERT_EQ(lazy->text(), eager->text());
    // The record at an offset is found where it stands in the text, the
    // records after the edit left where they were.
    const std::vector<nd::BlockSourceRange>& records = eager->block_sources();
    for (std::size_t k = 0; k < records.size(); k += 5)
      for (std::size_t at : {std::size_t{records[k].start}, std::size_t{records[k].end}}) {
        const auto after = std::partition_point(records.begin(), records.end(),
                                                [&](const nd::BlockSourceRange& r) { return r.start <= at; });
        const std::optional<nd::BlockSourceRange> got = lazy->last_record_starting_by(at);
        ASSERT_EQ(got.has_value(), after != records.begin()) << at;
        if (!got) continue;
        EXPECT_EQ(got->index, std::prev(after)->index) << at;
        EXPECT_EQ(got->start, std::prev(after)->start) << at;
        EXPECT_EQ(got->end, std::prev(after)->end) << at;
      }
    DocumentSource copy = *lazy;
    EXPECT_TRUE(parse_is_current(copy));
  }
  EXPECT_TRUE(parse_is_current(*lazy));
}

// Blocks that come and go near the top of a long document, in Source and
// from the window's list, leave the nodes far after them to move later, with
// typing in between: the text is the same as with every node moved at once,
// records are found where they stand, and the parse reads as a fresh one.
TEST(DocumentSourceSplices, NodesMovedLaterFollowBlocksThatComeAndGo) {
  std::string text = "- one\n- two\n\n";
  for (int k = 0; k < 4000; ++k)
    text += k == 3000   ? "> quoted\n\n"
            : k == 3200 ? "A note[^n] here.\n\n"
            : k == 3500 ? "- far\n- list\n\n"
            : k == 3999 ? "[^n]: The note.\n"
                        : "P" + std::to_string(k) + " text\n\n";
  std::optional<DocumentSource> lazy(std::in_place, text, nd::kExtendedMode);
  (void)lazy->parse();
  std::optional<DocumentSource> eager = lazy;
  const std::uint64_t reads = lazy->whole_reads();
  struct Edit {
    const char* name;
    std::string_view find;  // the edit starts where this is found, at `at`
    std::size_t at, removed;
    std::string_view with;
    bool typed = false;  // typing into one block rather than a read of the roots
  };
  const Edit edits[] = {
      {"a new paragraph", "P3 text", 7, 0, "\n\nnew"},
      {"typed into it", "new\n", 3, 0, "er", true},
      {"a list item split", "- two", 3, 0, "\n- "},
      {"typed far behind", "P3900 ", 2, 0, "z", true},
      {"a paragraph joined", "P5 text", 7, 2, " "},
      {"typed after the join", "P6 text", 1, 0, "y", true},
      {"a line under the quote", "> quoted", 8, 0, "\nlazy"},
      {"an item split far on", "- far", 5, 0, "\n- "},
      {"a heading made", "P8 text", 7, 0, "\n==="},
      {"the new paragraph taken out", "newer", 0, 7, ""},
  };
  for (const Edit& e : edits) {
    SCOPED_TRACE(e.name);
    const std::size_t found = lazy->text().find(e.find);
    ASSERT_NE(found, std::string::npos);
    const nd::TextRange range{found + e.at, found + e.at + e.removed};
    if (e.typed) {
      EXPECT_EQ(reread_edited_range(lazy, range, e.with), reread_edited_range(eager, range, e.with));
    } else {
      ASSERT_TRUE(lazy->replace_reading_roots(range, e.with));
      ASSERT_TRUE(eager->replace_reading_roots(range, e.with));
    }
    (void)eager->parse();  // every node moved now
    ASSERT_EQ(lazy->text(), eager->text());
    const std::vector<nd::BlockSourceRange>& records = eager->block_sources();
    for (std::size_t k = 0; k < records.size(); k += 7) {
      const std::optional<nd::BlockSourceRange> got = lazy->last_record_starting_by(records[k].start);
      ASSERT_TRUE(got);
      EXPECT_EQ(got->start, records[k].start);
      EXPECT_EQ(lazy->block_source(got->index)->end, eager->block_source(got->index)->end);
    }
    DocumentSource copy = *lazy;
    EXPECT_TRUE(parse_is_current(copy));
  }
  EXPECT_EQ(lazy->whole_reads(), reads);
  EXPECT_TRUE(parse_is_current(*lazy));
}

// Edits typed in Source as the window takes them: the edited block read
// again alone, else the roots around the change, else the whole text. The
// record found at an offset, a pending shift still pending, is where a fresh
// parse has it, and the parse reads as a fresh one.
::testing::AssertionResult source_edit_keeps_parse(std::optional<DocumentSource>& s, nd::TextRange range,
                                                   std::string_view with) {
  std::string want = s->text();
  want.replace(range.start, range.end - range.start, with);
  if (!reread_edited_range(s, range, with) && !s->replace_reading_roots(range, with)) s->assign(want);
  if (s->text() != want) return ::testing::AssertionFailure() << "the text is not the edited one";
  const nd::ParsedDocument fresh = nd::parse_markdown_with_mode(want, s->mode());
  const std::vector<nd::BlockSourceRange>& records = fresh.block_sources;
  for (std::size_t k = 0; k < records.size(); ++k) {
    const std::optional<nd::BlockSourceRange> got = s->last_record_starting_by(records[k].start);
    if (!got) break;  // records that do not nest are not looked up so
    const auto after = std::partition_point(records.begin(), records.end(),
                                            [&](const nd::BlockSourceRange& r) { return r.start <= records[k].start; });
    const nd::BlockSourceRange& r = *std::prev(after);
    if (got->start != r.start || got->end != r.end || got->index != r.index)
      return ::testing::AssertionFailure() << "the record starting at " << records[k].start << " is found at "
                                           << got->start << ".." << got->end << ", not " << r.start << ".." << r.end;
  }
  DocumentSource copy = *s;
  return parse_is_current(copy);
}

// Edits typed in Source, each row a sequence: a block joined or taken into
// raw HTML at the top of a document whose last records the nodes moved later
// hold, a footnote reference typed into a table cell (whole or letter by
// letter) or a list item, and the only CR LF pair parted or cut.
TEST(DocumentSourceSplices, SourceEditsKeepTheParseAFreshOne) {
  struct Edit {
    std::string_view find;  // the edit starts where this is found, at `at`
    std::size_t at, removed;
    std::string_view with;
  };
  struct Case {
    const char* name;
    std::string text;
    std::vector<Edit> edits;
  };
  std::string filler;
  for (int k = 0; k < 30; ++k) filler += "Filler " + std::to_string(k) + ".\n\n";
  const std::string note = "Noted[^n].\n\n[^n]: The note.\n";
  const std::string table = "| a | b |\n| - | - |\n| c | d |\n\n";
  std::vector<Case> cases = {
      {"a footnote reference typed into a cell", table + filler + note, {{"| c", 3, 0, "[^n]"}}},
      {"the same letter by letter",
       table + filler + note,
       {{"| c", 3, 0, "["}, {"| c[", 4, 0, "^"}, {"| c[^", 5, 0, "n"}, {"| c[^n", 6, 0, "]"}}},
      {"a caret making a link a footnote reference", table + filler + note, {{"| c", 3, 0, "[n]"}, {"| c[", 4, 0, "^"}}},
      {"a footnote reference typed into a list item", "- c\n- d\n\n" + filler + note, {{"- c", 3, 0, "[^n]"}}},
      {"a caret making a link in a list item a footnote reference",
       "- c [n]\n- d\n\n[n]: /u\n\n" + filler + note,
       {{"- c [", 5, 0, "^"}}},
      {"the only CR LF pair parted", "One\r\ntwo.\n\nThree four.\n", {{"\r", 1, 0, "x"}}},
      {"the line feed of the only pair cut", "One\r\ntwo.\n\nThree four.\n", {{"\r", 1, 1, " "}}},
      // An empty item's text begins a column after its marker: moved left,
      // the item takes the line under it, which stood apart.
      {"a space before an empty item's marker cut", "Intro.\n\n  -\n   text\n", {{"  -", 0, 1, ""}}},
      {"a line break typed before an empty item's marker", "  -\n   text\n", {{"  -", 1, 0, "\n"}}},
      // Under an opening "---" line, the first "---" line ends the front
      // matter: the text between becomes it.
      {"a line of dashes typed far under the text's opening one", "---\n" + filler, {{"Filler 20", 0, 0, "---\n"}}},
      {"the opening line made far above a line of dashes", "--\n\n" + filler + "---\n\n" + filler,
       {{"--", 2, 0, "-"}}},
  };
  // A paragraph split far above the roots left to move later, where those
  // roots (the lines of raw HTML that ends the text) hold no block: the
  // blocks after the split all move at once.
  std::string html = filler + "<div>\n";
  for (int k = 0; k < 3000; ++k) html += "line " + std::to_string(k) + "\n";
  cases.push_back({"a paragraph split above raw HTML that ends the text", html, {{"Filler 3", 4, 0, "\n\n"}}});
  // The nodes far behind an edit move later: around as many roots as they
  // begin after, the records they hold are the last ones, fewer than the
  // blocks the edit takes away.
  for (int k = 1000; k < 1050; ++k) {
    std::string text = "One.\n\nTwo.\n\n";
    for (int j = 0; j < k; ++j) text += "Filler " + std::to_string(j) + ".\n\n";
    text += "```\nunclosed\n";
    cases.push_back({"a paragraph joined to the one above", text, {{"\n\nTwo", 0, 2, " "}}});
    cases.push_back({"a paragraph taken into raw HTML", text, {{"Two.", 0, 4, "<div>"}}});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(c.text.size()) + " bytes");
    std::optional<DocumentSource> s(std::in_place, c.text, nd::kExtendedMode);
    (void)s->parse();
    for (const Edit& e : c.edits) {
      const std::size_t found = s->text().find(e.find);
      ASSERT_NE(found, std::string::npos);
      ASSERT_TRUE(source_edit_keeps_parse(s, {found + e.at, found + e.at + e.removed}, e.with)) << e.find;
    }
  }
}

// A short list with link definitions under it, before the next heading or
// at the very end of the document: a Return in one of its items, a new item
// and a line typed into it in Source read again only the list and the roots
// around it, the definitions with them, and a line that takes the
// definitions into other markup (an unclosed comment, a fence) or comes
// right next to them lets the parse be read whole (the Returns in CR LF
// documents too). The kept parse is a fresh one after every edit.
TEST(DocumentSourceSplices, AListBesideLinkDefinitionsReadsAgainOnlyAroundAnEdit) {
  std::string filler;
  for (int k = 0; k < 400; ++k) filler += "Filler " + std::to_string(k) + " with [a] and [b].\n\n";
  const std::string list = "- random three\n- second item\n- third item\n\n";
  const std::string definitions = "[a]: /a\n[b]: /b \"B\"\n";
  const std::string docs[] = {
      "Intro with [a].\n\n" + list + definitions + "\n# Next\n\n" + filler,
      filler + "Intro with [b].\n\n" + list + definitions,
      "Intro.\n\n" + list + "<!-- a remark -->\n\n" + definitions + "\n[c]: /c\n\nAfter [c].\n\n" + filler,
  };
  using Blocks = std::vector<nd::BlockData>;
  auto item = [](const Blocks& b, std::string_view start) {
    for (std::size_t i = 0; i < b.size(); ++i)
      if (b[i].text.view().starts_with(start)) return i;
    return b.size();
  };
  struct Case {
    const char* name;
    // A Return at `at` (or the end) of the item starting so, in Flow, when `with` is
    // empty; else `with` typed in Source where `find` is found, at `at`.
    std::string_view find;
    std::size_t at;
    std::string_view with;
    bool local;  // read again around the edit only
  };
  const Case cases[] = {
      {"an item split", "random", 6, "", true},
      {"Return at the end of the last item", "third item", 10, "", true},
      {"Return at the start of an item", "second item", 0, "", true},
      {"a new item typed in Source", "- second", 0, "- new\n", true},
      {"a word typed in an item", "third item", 0, "word ", true},
      {"an item typed under the last one", "- third item\n", 13, "- fourth\n", true},
      {"an unclosed comment opened in the list", "- second", 0, "<!--\n", false},
      {"a fence opened in the list", "- second", 0, "```\n", false},
      {"a line typed right above the definitions", "[a]:", 0, "more\n", false},
      {"a title typed under the first definition", "[b]:", 0, "\"A\"\n", false},
  };
  for (std::size_t n = 0; n < 2 * std::size(docs); ++n) {
    const bool crlf = n >= std::size(docs);
    for (const Case& c : cases) {
      if (crlf && !c.with.empty()) continue;
      SCOPED_TRACE("document " + std::to_string(n) + ": " + c.name);
      std::optional<DocumentSource> s(std::in_place, crlf ? with_crlf(docs[n % std::size(docs)]) : docs[n],
                                      nd::kExtendedMode);
      BlockList blocks;
      s->hand_blocks_to(blocks);
      const std::uint64_t reads = s->whole_reads();
      // Twice: the second edit reads the parse the first one left.
      for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        if (c.with.empty()) {
          const std::size_t i = item(blocks.all(), c.find);
          ASSERT_LT(i, blocks.size());
          const std::string t(blocks[i].text.view());
          const std::size_t at = std::min(c.at, t.size());
          blocks.writable(i).text = t.substr(0, at);
          blocks.insert(i + 1, nd::BlockData{blocks[i].block_type, t.substr(at), {}, {}});
          ASSERT_TRUE(std::holds_alternative<DocumentSource::Applied>(s->splice_stretch(blocks, i, 1, 2)));
          ASSERT_TRUE(reads_back(blocks.all(), s->text(), nd::kExtendedMode));
          DocumentSource copy = *s;
          ASSERT_TRUE(parse_is_current(copy));
        } else {
          const std::size_t found = s->text().find(c.find);
          ASSERT_NE(found, std::string::npos);
          ASSERT_TRUE(source_edit_keeps_parse(s, {found + c.at, found + c.at}, c.with));
        }
      }
      if (c.local) {
        EXPECT_EQ(s->whole_reads(), reads);
        EXPECT_TRUE(s->parse_is_fresh() || s->parse_is_moved()) << "the parse was let go";
      }
    }
  }
}

// A list of a few more items than are read whole, at the top of a document
// of many paragraphs: Returns in its items (in Flow) and lines added to it
// (in Source) read again only the items around them, the paragraphs after
// the list moving later, also between keys typed far after the list and in
// it. The kept parse is a fresh one after every step, and the text is never
// read whole.
TEST(DocumentSourceSplices, ItemsAddedToAListAtTheTopOfALongDocumentLeaveTheRestToMoveLater) {
  std::string text = "# Title\n\n";
  for (int k = 0; k < 12; ++k) text += "- item " + std::to_string(k) + " of the list\n";
  text += "\n";
  for (int k = 0; k < 2500; ++k) text += "Paragraph " + std::to_string(k) + " after the list.\n\n";
  struct Step {
    const char* name;
    std::string_view find;  // where the step acts: the block starting so, or the text found
    std::size_t at;
    std::string_view with;  // typed in Source when given, else a Return in Flow (or letters typed, see `typed`)
    std::string_view typed = {};  // letters typed into the block in Flow
  };
  const Step steps[] = {
      {"a Return in the fourth item", "item 3 of", 4, ""},
      {"a key typed far after the list", "Paragraph 2000 ", 3, "", "x"},
      {"a Return in the sixth item", "item 5 of", 7, ""},
      {"a line added to the list in Source", "- item 8 of", 0, "- added\n"},
      {"a key typed in the list", "item 9 of", 2, "", "y"},
      {"a key typed right after the list", "Paragraph 0 ", 3, "", "z"},
      {"a Return at the end of the last item", "item 11 of", 100, ""},
      {"a line added in Source far after the list", "Paragraph 1500 ", 0, "New line.\n\n"},
      {"another line added to the list", "- item 2 of", 0, "- more\n"},
  };
  for (bool crlf : {false, true}) {
    SCOPED_TRACE(crlf ? "CR LF" : "LF");
    std::optional<DocumentSource> s(std::in_place, crlf ? with_crlf(text) : text, nd::kExtendedMode);
    BlockList blocks;
    s->hand_blocks_to(blocks);
    const std::uint64_t reads = s->whole_reads();
    for (const Step& step : steps) {
      SCOPED_TRACE(step.name);
      if (crlf && !step.with.empty()) continue;
      if (!step.with.empty()) {
        const std::size_t found = s->text().find(step.find);
        ASSERT_NE(found, std::string::npos);
        ASSERT_TRUE(source_edit_keeps_parse(s, {found + step.at, found + step.at}, step.with));
        // The window's list follows the source, taken from a copy so that
        // the nodes the source moves later stay as they are.
        DocumentSource(*s).hand_blocks_to(blocks);
      } else {
        std::size_t i = 0;
        while (i < blocks.size() && !blocks[i].text.view().starts_with(step.find)) ++i;
        ASSERT_LT(i, blocks.size());
        const std::string t(blocks[i].text.view());
        const std::size_t at = std::min(step.at, t.size());
        if (!step.typed.empty()) {
          blocks.writable(i).text = t.substr(0, at) + std::string(step.typed) + t.substr(at);
          ASSERT_TRUE(std::holds_alternative<DocumentSource::Applied>(s->splice(blocks, i)));
        } else {
          blocks.writable(i).text = t.substr(0, at);
          blocks.insert(i + 1, nd::BlockData{blocks[i].block_type, t.substr(at), {}, {}});
          ASSERT_TRUE(std::holds_alternative<DocumentSource::Applied>(s->splice_stretch(blocks, i, 1, 2)));
        }
        ASSERT_TRUE(reads_back(blocks.all(), s->text(), nd::kExtendedMode));
        DocumentSource copy = *s;
        ASSERT_TRUE(parse_is_current(copy));
      }
      EXPECT_EQ(s->whole_reads(), reads);
      // After a change in the list, the paragraphs far after it are left to move later.
      if (step.find.find("item") != std::string_view::npos) {
        EXPECT_TRUE(s->shift_pending());
      }
    }
  }
}

// Long lists held below the top level: the one list of a quote, a list
// under the one item of an outline (with deeper items under some of its
// own), numbered, loose: a letter typed into an item in the middle (in Flow
// and in Source), a Return there and a line added in Source read again only
// the items around the change, a small part of the text, and never the
// whole text. The kept parse is a fresh one after every step, in CR LF
// documents too.
TEST(DocumentSourceSplices, AKeyInALongListBelowTheTopLevelReadsOnlyTheItemsAroundIt) {
  struct Shape {
    const char* name;
    std::string text;
    std::string_view added;  // a line added in Source, as the list's lines stand
    // Whether a Return in an item splices as typed here (the splice refuses
    // one in a quote's item, and one in an item whose markers it writes
    // otherwise, further in or wider), and whether an item added leaves the items
    // after it as they were (in a numbered list they are numbered anew, so
    // the list is read whole).
    bool returns = true;
    bool adds_apart = true;
  };
  std::vector<Shape> shapes = {{"a list in a quote", "", "> - added\n", false},
                               {"an outline", "- Root\n", "  - added\n"},
                               {"an outline with deeper items", "- Root\n", "  - added\n"},
                               {"a numbered outline", "1. Root\n", "   7. added\n", false, false},
                               {"a loose outline", "- Root\n\n", "  - added\n\n"},
                               // Lists further in than three columns, read from the column of
                               // the text of the item above them on.
                               {"two levels down", "- Root\n  - child\n", "    - added\n"},
                               {"three levels down, deeper items", "- Root\n  - child\n    - grandchild\n",
                                "      - added\n", false},
                               {"two levels down, numbered", "1. Root\n   1. child\n", "      7. added\n", false, false},
                               {"two levels down, loose", "- Root\n  - child\n\n", "    - added\n\n"},
                               {"two levels down, wide markers", "-   Root\n    -   child\n", "        -   added\n", false}};
  for (int k = 0; k < 2000; ++k) {
    const std::string n = std::to_string(k);
    shapes[0].text += "> - item " + n + " of the list\n";
    shapes[1].text += "  - item " + n + " of the list\n";
    shapes[2].text += "  - item " + n + " of the list\n" + (k % 3 == 0 ? "    - deeper " + n + "\n" : "");
    shapes[3].text += "   " + std::to_string(k + 1) + ". item " + n + " of the list\n";
    shapes[4].text += "  - item " + n + " of the list\n\n";
    shapes[5].text += "    - item " + n + " of the list\n";
    shapes[6].text += "      - item " + n + " of the list\n" + (k % 3 == 0 ? "        - deeper " + n + "\n" : "");
    shapes[7].text += "      " + std::to_string(k + 1) + ". item " + n + " of the list\n";
    shapes[8].text += "    - item " + n + " of the list\n\n";
    shapes[9].text += "        -   item " + n + " of the list\n";
  }
  shapes[0].text += "\nAfter the quote.\n";
  shapes[1].text += "- Second root\n";
  // More text after the list: a line of the item holding it, a sibling of that item.
  shapes[5].text += "  - Second child\n- Second root\n";
  shapes[6].text += "\n    More of the grandchild.\n";
  struct Step {
    const char* name;
    std::string_view find;  // the item the step acts in, by its text
    bool in_source;
    bool line;  // a line added (in Source) or a Return (in Flow), else a letter typed
  };
  const Step steps[] = {
      {"a letter typed in Flow", "item 1000 of", false, false},
      {"a letter typed in Source", "item 1200 of", true, false},
      {"a Return in Flow", "item 900 of", false, true},
      {"a line added in Source", "item 1500 of", true, true},
      {"a letter typed in Flow after the Return", "item 901 of", false, false},
  };
  for (const Shape& shape : shapes) {
    for (bool crlf : {false, true}) {
      SCOPED_TRACE(std::string(shape.name) + (crlf ? " (CR LF)" : ""));
      std::optional<DocumentSource> s(std::in_place, crlf ? with_crlf(shape.text) : shape.text, nd::kExtendedMode);
      BlockList blocks;
      s->hand_blocks_to(blocks);
      const std::uint64_t reads = s->whole_reads();
      for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        if ((crlf && step.in_source && step.line) || (step.line && !shape.adds_apart) ||
            (!step.in_source && step.line && !shape.returns))
          continue;
        const std::uint64_t read_before = s->bytes_read_apart();
        if (step.in_source) {
          const std::size_t found = s->text().find(step.find);
          ASSERT_NE(found, std::string::npos);
          if (step.line) {
            const std::size_t at = s->text().find('\n', found) + 1;
            ASSERT_TRUE(source_edit_keeps_parse(s, {at, at}, shape.added));
          } else {
            ASSERT_TRUE(source_edit_keeps_parse(s, {found + 2, found + 2}, "y"));
          }
          DocumentSource(*s).hand_blocks_to(blocks);
        } else {
          std::size_t i = 0;
          while (i < blocks.size() && !blocks[i].text.view().starts_with(step.find)) ++i;
          ASSERT_LT(i, blocks.size());
          const std::string t(blocks[i].text.view());
          if (step.line) {
            blocks.writable(i).text = t.substr(0, 6);
            blocks.insert(i + 1, nd::BlockData{blocks[i].block_type, t.substr(6), {}, {}});
            ASSERT_TRUE(std::holds_alternative<DocumentSource::Applied>(s->splice_stretch(blocks, i, 1, 2)));
          } else {
            blocks.writable(i).text = t.substr(0, 3) + "x" + t.substr(3);
            ASSERT_TRUE(std::holds_alternative<DocumentSource::Applied>(s->splice(blocks, i)));
          }
          ASSERT_TRUE(reads_back(blocks.all(), s->text(), nd::kExtendedMode));
          DocumentSource copy = *s;
          ASSERT_TRUE(parse_is_current(copy));
        }
        EXPECT_EQ(s->whole_reads(), reads);
        EXPECT_TRUE(s->parse_is_fresh() || s->parse_is_moved()) << "the parse was let go";
        EXPECT_LT(s->bytes_read_apart() - read_before, s->text().size() / 50);
      }
    }
  }
}

// A paragraph line right under a link definition, indented four spaces, is
// the paragraph's text, not code: letters typed at its start in Flow keep
// the indent and the definition, and the parse reads as a fresh one, also
// after the next edit.
TEST(DocumentSourceSplices, TypingUnderALinkDefinitionKeepsTheParagraph) {
  struct Case {
    std::string text, want;
  };
  const Case cases[] = {
      {"[a]: /u\n    code\n", "[a]: /u\n    yxcode\n"},
      {"Top.\n\n[a]: /u\n    code\n\nAfter.\n", "Top.\n\n[a]: /u\n    yxcode\n\nAfter.\n"},
      {"[a]: /u\n    code\n    more\n\nAfter.\n", "[a]: /u\n    yxcode\n    more\n\nAfter.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    DocumentSource s(c.text, nd::kExtendedMode);
    BlockList list;
    s.hand_blocks_to(list);
    const auto code = std::find_if(list.all().begin(), list.all().end(),
                                   [](const nd::BlockData& b) { return b.text.view().starts_with("code"); });
    ASSERT_NE(code, list.all().end());
    const std::size_t i = static_cast<std::size_t>(code - list.all().begin());
    ASSERT_EQ(list[i].block_type.kind, nd::BlockType::Kind::Paragraph);
    for (const char* typed : {"x", "y"}) {
      list.writable(i).text = std::string(typed) + std::string(list[i].text.view());
      ASSERT_TRUE(std::holds_alternative<DocumentSource::Applied>(s.splice(list, i)));
      DocumentSource copy = s;
      ASSERT_TRUE(parse_is_current(copy));
      ASSERT_TRUE(reads_back(list.all(), s.text(), nd::kExtendedMode));
    }
    EXPECT_EQ(s.text(), c.want);
  }
}

// One edit from the window's list: a block's text typed into, a block
// deleted or split, each spliced as the window splices it (a refusal changes
// nothing). The list is the parse's blocks, taken from a copy so that nodes
// the source moves later stay as they are. False when the block picked
// takes no such edit.
bool random_list_edit(DocumentSource& s, std::mt19937& rng, std::string& what) {
  BlockList list;
  DocumentSource(s).hand_blocks_to(list);
  if (list.size() < 2) return false;
  const std::size_t i = std::uniform_int_distribution<std::size_t>(0, list.size() - 1)(rng);
  const nd::BlockType& t = list[i].block_type;
  if (!(t.kind == nd::BlockType::Kind::Paragraph || t.is_heading() || t.is_list_item() ||
        t.kind == nd::BlockType::Kind::Blockquote) || !list[i].ranges.empty())
    return false;
  const std::string text(list[i].text.view());
  const std::size_t at = random_offset(rng, text);
  switch (std::uniform_int_distribution<int>(0, 2)(rng)) {
    case 0:
      what = "typed into block " + std::to_string(i);
      list.writable(i).text = text.substr(0, at) + "x" + text.substr(at);
      (void)s.splice(list, i);
      return true;
    case 1:
      what = "block " + std::to_string(i) + " deleted";
      list.erase(i);
      (void)s.splice_stretch(list, i, 1, 0);
      return true;
    default:
      what = "block " + std::to_string(i) + " split";
      list.writable(i).text = text.substr(0, at);
      list.insert(i + 1, nd::BlockData{t, text.substr(at), {}, list[i].alignment});
      (void)s.splice_stretch(list, i, 1, 2);
      return true;
  }
}

// Random edits typed in Source, with edits from the window's list among
// them (seeded, so that a failure replays from the edits reported), into
// real documents, long lists and the CommonMark examples, long enough for
// nodes far behind an edit to be moved later.
TEST(DocumentSourceSplices, RandomSourceEditsKeepTheParseAFreshOne) {
  static const std::string_view pieces[] = {
      "x",  "word ", "\n", "\n\n", "- ", "1. ", "# ", "> ", "    ", "```\n", "```\nx\n```\n", "<!-- c -->\n",
      "[^n]", "[^n]: note\n", "[a]: /u\n", "[a]", "|", "| a | b |\n| - | - |\n", "\r\n", "=\n", "*", "`", "\t",
      "  - ", "<div>\n", "$x$", "---\n", "\\"};
  std::string filler;
  for (int k = 0; k < 1100; ++k) filler += "Filler " + std::to_string(k) + ".\n\n";
  std::string list;
  for (int k = 0; k < 1200; ++k) list += (k % 50 == 49 ? "  - nested " : "- item ") + std::to_string(k) + "\n";
  std::vector<std::string> docs = real_documents(6);
  for (std::string& d : docs) d += "\n" + filler;
  docs.push_back(list);
  docs.push_back(filler + list + "\n[^n]: The note.\n");
  // A list at the end long enough for its far items to be left to move
  // later, after paragraphs, and after a note its items refer to.
  std::string long_list;
  for (int k = 0; k < 2600; ++k) long_list += (k % 40 == 39 ? "  - nested " : "- item ") + std::to_string(k) + "\n";
  docs.push_back(filler + long_list);
  docs.push_back("[^n]: The note.\n\n" + long_list + "- see [^n]\n");
  docs.push_back("[a]: /u\n    code\n\n" + filler);
  docs.push_back(filler + "```\nunclosed\n" + filler);
  // Short lists with link definitions under them, a few labels defined again.
  std::string defined;
  for (int k = 0; k < 300; ++k) {
    const std::string label = "d" + std::to_string(k % 10 == 9 ? k % 40 : k);
    defined += "- see [" + label + "]\n- item " + std::to_string(k) + "\n\n[" + label + "]: /d" + std::to_string(k) +
               (k % 2 ? " \"T\"" : "") + "\n\n";
  }
  docs.push_back(defined + filler);
  // Long lists held below the top level: in a quote, and under the one
  // item of an outline (deeper items, numbers, a loose stretch, lazy lines,
  // tabs, link definitions and code in items), before more paragraphs.
  std::string quoted, outline = "- Root\n", numbered = "1. Root\n";
  for (int k = 0; k < 600; ++k) {
    const std::string n = std::to_string(k);
    quoted += "> - quoted " + n + (k % 40 == 9 ? "\n>   more\n" : "\n");
    outline += "  - child " + n + "\n";
    if (k % 4 == 1) outline += "    - deeper " + n + "\n      - deepest\n";
    if (k % 50 == 20) outline += "\n    loose " + n + "\n\n";
    if (k % 90 == 45) outline += "lazy " + n + "\n";
    if (k % 70 == 33) outline += "\t- tabbed " + n + "\n";
    if (k % 80 == 61) outline += "    [o" + n + "]: /o\n\n  - see [o" + n + "]\n";
    numbered += "   " + std::to_string(k + 1) + ". child " + n + "\n";
  }
  docs.push_back(quoted + "\n" + filler);
  docs.push_back(outline + "- Second\n\n" + filler);
  docs.push_back(numbered);
  // The same two and three levels down: the lines of those lists read
  // from the column of the text above them on.
  std::string deep = "- Root\n  - child\n", deeper = "1. Root\n   1. child\n      - grandchild\n";
  for (int k = 0; k < 600; ++k) {
    const std::string n = std::to_string(k);
    deep += "    - child " + n + "\n";
    if (k % 4 == 1) deep += "      - deeper " + n + "\n        - deepest\n";
    if (k % 50 == 20) deep += "\n      loose " + n + "\n\n";
    if (k % 90 == 45) deep += "lazy " + n + "\n";
    if (k % 70 == 33) deep += "    \t- tabbed " + n + "\n";
    if (k % 80 == 61) deep += "      [o" + n + "]: /o\n\n    - see [o" + n + "]\n";
    if (k % 60 == 7) deep += "    - ```\n      code " + n + "\n      ```\n";
    if (k % 60 == 37) deep += "    - item\n\n          indented code " + n + "\n";
    deeper += "        " + std::to_string(k + 1) + ". child " + n + (k % 30 == 4 ? "\n\n" : "\n");
  }
  docs.push_back(deep + "  - Second child\n- Second\n\n" + filler);
  docs.push_back(deeper + "\n   More of the child.\n");
  // A long list under one item of a long list, lazy lines among its items.
  std::string held;
  for (int k = 0; k < 300; ++k) held += "- before " + std::to_string(k) + "\n";
  held += "- holder\n";
  for (int k = 0; k < 300; ++k) held += "  - held " + std::to_string(k) + (k % 25 == 12 ? "\nlazy\n" : "\n");
  for (int k = 0; k < 300; ++k) held += "- after " + std::to_string(k) + "\n";
  docs.push_back(held);
  // A list of a dozen items before more paragraphs than move at once.
  std::string dozen;
  for (int k = 0; k < 12; ++k) dozen += "- item " + std::to_string(k) + "\n";
  docs.push_back("# Top\n\n" + dozen + "\n" + filler + filler);
  const std::vector<std::string> examples = commonmark_examples();
  for (std::size_t n = 0; n < examples.size(); n += 7) docs.push_back(examples[n] + "\n" + filler);
  std::mt19937 rng(116);
  for (std::size_t n = 0; n < docs.size(); ++n) {
    std::optional<DocumentSource> s(std::in_place, n % 3 == 2 ? with_crlf(docs[n]) : docs[n], nd::kExtendedMode);
    (void)s->parse();
    std::string steps;  // the edits so far, to replay a failure
    for (int step = 0; step < 30; ++step) {
      if (std::uniform_int_distribution<int>(0, 3)(rng) == 0) {
        std::string what;
        if (!random_list_edit(*s, rng, what)) continue;
        steps += what + "; ";
        DocumentSource copy = *s;
        ASSERT_TRUE(parse_is_current(copy)) << "document " << n << ", edits " << steps;
        continue;
      }
      const std::string& t = s->text();
      std::size_t a = random_offset(rng, t), b = a;
      if (std::uniform_int_distribution<int>(0, 2)(rng) == 0) {
        b = std::min(t.size(), a + std::uniform_int_distribution<std::size_t>(1, 12)(rng));
        while (!boundary(t, b)) ++b;
      }
      const std::string_view with = std::uniform_int_distribution<int>(0, 3)(rng) == 0
                                        ? std::string_view()
                                        : pieces[std::uniform_int_distribution<std::size_t>(0, std::size(pieces) - 1)(rng)];
      if (a == b && with.empty()) continue;
      steps += "{" + std::to_string(a) + ", " + std::to_string(b) + ", \"" + std::string(with) + "\"} ";
      ASSERT_TRUE(source_edit_keeps_parse(s, {a, b}, with)) << "document " << n << ", edits " << steps;
    }
  }
}

// A carriage return alone ends a line: a key typed at the start of the
// line after a paragraph that ends with one (the paragraph's very end)
// may join that line to the paragraph, and the roots around are read
// again; the kept parse is a fresh one.
TEST(DocumentSourceSplices, AKeyAfterALineEndedByACarriageReturnAloneKeepsTheParseAFreshOne) {
  struct Case {
    const char* name;
    std::string text;
    std::string find;  // the key is typed right after this
    std::string typed;
  };
  const Case cases[] = {
      {"a quote made a paragraph's line", "Intro.\n\nm 298\r> q\n\nAfter.\n", "m 298\r", "*a*"},
      {"a heading made a paragraph's line", "Intro.\n\nm 298\r# h\n\nAfter.\n", "m 298\r", "x"},
      {"an item made a paragraph's line", "Intro.\n\nm 298\r- i\n\nAfter.\n", "m 298\r", "x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<DocumentSource> s(std::in_place, c.text, nd::kExtendedMode);
    (void)s->parse();
    const std::size_t at = c.text.find(c.find) + c.find.size();
    if (!reread_edited_range(s, {at, at}, c.typed)) s->replace_reading_roots({at, at}, c.typed);
    EXPECT_EQ(s->text(), c.text.substr(0, at) + c.typed + c.text.substr(at));
    DocumentSource copy = *s;
    EXPECT_TRUE(parse_is_current(copy));
  }
}

// Typed in Source while the window's list shares the parse's blocks, the
// source reads each edited block again, writes that block alone, and reads
// as a fresh parse.
TEST(DocumentSourceSplices, SourceEditsLeaveTheBlocksWithTheList) {
  std::optional<DocumentSource> held(std::in_place, long_document(), nd::kExtendedMode);
  BlockList list;
  held->hand_blocks_to(list);
  const std::size_t count = list.size();
  for (const LongDocumentEdit& e : long_document_edits()) {
    SCOPED_TRACE(e.name);
    const std::size_t block = held->text().find(e.block);
    ASSERT_NE(block, std::string::npos);
    const nd::TextRange range{block + e.at, block + e.at + e.removed};
    const std::optional<std::size_t> i = reread_edited_range(held, range, e.inserted);
    ASSERT_TRUE(i.has_value());
    EXPECT_EQ(held->block_count(), count);
    // The list taking the block read again holds every text once with the parse.
    list.set(*i, *held->parsed_block(*i));
    EXPECT_EQ(held->texts_held_apart(list.all()), 0u);
    DocumentSource copy = *held;
    EXPECT_TRUE(parse_is_current(copy));
    EXPECT_EQ(*held->parsed_block(*i), copy.parse().blocks[*i]);
  }
}

// The parse's blocks handed to a list of the window share their texts with
// it while the list's edits are spliced one block at a time: a refusal
// leaves the parse as it was (the list keeps its edit); where the list
// changed beyond the named block the parse keeps its own blocks, as the text
// reads.
TEST(DocumentSourceSplices, TheWindowsListHoldsTheParsesBlocks) {
  std::string text;
  for (int k = 0; k < 150; ++k)
    text += k == 100   ? "Sum $x+1$ here\n\n"
            : k == 140 ? "```\nlet a = 1;\n```\n\n"
                       : "Paragraph " + std::to_string(k) + ".\n\n";
  DocumentSource s(text, nd::kExtendedMode);
  BlockList list;
  s.hand_blocks_to(list);
  ASSERT_EQ(list.size(), 150u);
  EXPECT_EQ(s.texts_held_apart(list.all()), 0u);
  // The parse as a copy of the source reads it, leaving the source as it is.
  auto parse_of = [](const DocumentSource& source) { return DocumentSource(source).parse().blocks; };
  const nd::BlockData formula = list[100];
  struct Step {
    const char* name;
    std::vector<std::pair<std::size_t, std::string>> edits;  // the list's blocks changed
    std::size_t spliced;
    bool applied;
    bool as_listed;  // the parse's block is the list's (a code block is taken as read back)
  };
  const Step steps[] = {
      {"one letter", {{3, "Paragraph 3!."}}, 3, true, true},
      {"a formula, refused", {{100, "Sum $x+2$ here"}}, 100, false, false},
      {"the formula put back, then another chunk", {{100, "Sum $x+1$ here"}, {120, "Paragraph 12x0."}}, 120, true,
       true},
      {"two chunks changed, one named", {{5, "Five."}, {70, "Seventy."}}, 70, true, true},
      {"the other one", {}, 5, true, true},
      {"a code block, read back with its line break", {{140, "let a = 12;"}}, 140, true, false},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    for (const auto& [i, with] : step.edits) list.writable(i).text = with;
    const std::string before = s.text();
    const std::vector<nd::BlockData> parse_before = parse_of(s);
    const std::vector<nd::BlockData> wanted = list.all();
    DocumentSource::Outcome out = s.splice(list, step.spliced);
    EXPECT_EQ(list.all(), wanted);
    EXPECT_EQ(std::holds_alternative<DocumentSource::Applied>(out), step.applied);
    DocumentSource copy = s;
    EXPECT_TRUE(parse_is_current(copy));
    if (!step.applied) {
      EXPECT_EQ(s.text(), before);
      EXPECT_NE(list[step.spliced], parse_of(s)[step.spliced]);
      EXPECT_EQ(parse_of(s), parse_before);
      continue;
    }
    // Only the named block's source changed.
    const DocumentSource::Applied& applied = std::get<DocumentSource::Applied>(out);
    EXPECT_EQ(s.text().substr(0, applied.new_range.start), before.substr(0, applied.old_range.start));
    EXPECT_EQ(s.text().substr(applied.new_range.end), before.substr(applied.old_range.end));
    EXPECT_EQ(parse_of(s)[step.spliced] == list[step.spliced], step.as_listed);
    // Spliced as listed, the block's text is held once.
    if (step.as_listed) {
      EXPECT_EQ(s.parsed_block(step.spliced)->text.data(), list[step.spliced].text.data());
    }
  }
  EXPECT_EQ(list[100], formula);
}

// Letters typed at the start of a paragraph that begins in bold are bold
// too, a space first: the source keeps the space outside the markers, and
// the paragraph reads back not quite as shown. The parse takes it as read
// and stays moved, not read again, and only the paragraph's bytes change.
TEST(DocumentSourceSplices, ABlockReadBackOtherwiseKeepsTheParseMoved) {
  std::string text;
  for (int k = 0; k < 150; ++k)
    text += k == 40 ? "__Bold__ start of it.\n\n" : "Paragraph " + std::to_string(k) + ".\n\n";
  DocumentSource s(text, nd::kExtendedMode);
  BlockList list;
  s.hand_blocks_to(list);
  ASSERT_EQ(list[40].text.view(), "Bold start of it.");
  ASSERT_EQ(list[40].ranges.size(), 1u);
  for (std::string_view typed : {" ", "t", "y", " "}) {
    SCOPED_TRACE(std::string(typed));
    nd::BlockData& b = list.writable(40);
    std::string now(b.text.view());
    now.insert(0, typed);
    b.text = now;
    b.ranges.edit()[0].range.end += static_cast<std::uint32_t>(typed.size());
    const std::string before = s.text();
    const DocumentSource::Outcome out = s.splice(list, 40);
    ASSERT_TRUE(std::holds_alternative<DocumentSource::Applied>(out));
    EXPECT_TRUE(s.parse_is_moved());
    const DocumentSource::Applied& applied = std::get<DocumentSource::Applied>(out);
    const std::size_t start = text.find("__Bold__");
    EXPECT_GE(applied.old_range.start, start);
    EXPECT_EQ(s.text().substr(0, start), before.substr(0, start));
    EXPECT_EQ(s.text().substr(applied.new_range.end), before.substr(applied.old_range.end));
    DocumentSource copy = s;
    EXPECT_TRUE(parse_is_current(copy));
  }
  EXPECT_TRUE(parse_is_current(s));
}

// The parse's note of CR LF follows edits that bring in or take away the
// only pair, or leave one: read again alone in Source and spliced.
TEST(DocumentSourceSplices, TheParseKeepsItsNoteOfCrLf) {
  struct Case {
    const char* name;
    std::string text;
    std::string_view at;  // the edit starts where this stands in the text
    std::size_t removed;
    std::string inserted;
    bool crlf;
  };
  const Case cases[] = {
      {"line feeds stay", "One two.\n\nThree four.\n", "two", 0, "x", false},
      {"a pair stays", "One two.\r\n\r\nThree four.\r\n", "two", 0, "x", true},
      {"a pair typed", "One two.\n\nThree four.\n", "two", 0, "a\r\nb", true},
      {"a pair made from a carriage return", "One two\r.\n\nThree.\n", ".", 1, "\n", true},
      {"the only pair taken out", "One\r\ntwo.\n\nThree four.\n", "\r", 2, " ", false},
      {"one pair of two taken out", "One\r\ntwo.\r\n\r\nThree.\r\n", "\r", 2, " ", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t at = c.text.find(c.at);
    ASSERT_NE(at, std::string::npos);
    const nd::TextRange range{at, at + c.removed};
    std::optional<DocumentSource> in_place(std::in_place, c.text, nd::kExtendedMode);
    (void)in_place->parse();
    if (reread_edited_range(in_place, range, c.inserted)) {
      EXPECT_EQ(in_place->parse().crlf, c.crlf);
      EXPECT_TRUE(parse_is_current(*in_place));
    }
    std::string whole = c.text;
    whole.replace(range.start, c.removed, c.inserted);
    std::optional<DocumentSource> given(std::in_place, c.text, nd::kExtendedMode);
    (void)given->parse();
    if (reread_edited_block(given, whole)) {
      EXPECT_EQ(given->parse().crlf, c.crlf);
      EXPECT_TRUE(parse_is_current(*given));
    }
    // A splice writes a line break in the last paragraph as its lines end.
    DocumentSource spliced(c.text, nd::kExtendedMode);
    std::vector<nd::BlockData> blocks = spliced.parse().blocks;
    blocks.back().text = "Three\nfour and more.";
    ASSERT_TRUE(std::holds_alternative<DocumentSource::Applied>(spliced.splice(blocks, blocks.size() - 1)));
    EXPECT_EQ(spliced.text().find("Three\r\nfour") != std::string::npos, c.text.ends_with("\r\n"));
    EXPECT_TRUE(parse_is_current(spliced));
  }
}

// The parse's count of contents markers follows every edit however the
// source takes it: read again in place, from the whole new text, with the
// top-level nodes around it read again, and back to the text before (undo).
TEST(DocumentSourceSplices, TheParseKeepsItsCountOfContentsMarkers) {
  const std::string region = "<!-- toc depth=2 hash=x -->\nlist\n<!-- /toc -->\n\nText.\n";
  struct Case {
    const char* name;
    std::string text;
    std::string_view at;  // the edit starts where this stands in the text
    std::size_t removed;
    std::string inserted;
    std::size_t count;
  };
  const Case cases[] = {
      {"a closing completed in a paragraph", "One <!-- /toc -- two.\n\nThree.\n", " two", 0, ">", 1},
      {"an opening parted in a paragraph", "One <!-- toc depth=2 --> two.\n\nThree.\n", "toc", 0, " ", 0},
      {"one typed whole", "One two.\n\nThree.\n", "two", 0, "<!-- /toc -->", 1},
      {"one cut", "One <!-- /toc --> two.\n\nThree.\n", "<!--", 13, "", 0},
      {"an edit beside them", region, "Text", 0, "x", 2},
      {"the opening of a region completed", "<!-- toc depth2 hash=x -->\nlist\n<!-- /toc -->\n\nText.\n", "2 hash", 0,
       "=", 2},
      {"the closing of a region broken", region, "/toc", 1, "", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t at = c.text.find(c.at);
    ASSERT_NE(at, std::string::npos);
    const nd::TextRange range{at, at + c.removed};
    std::string whole = c.text;
    whole.replace(range.start, c.removed, c.inserted);
    ASSERT_EQ(nd::table_of_contents::count_contents_markers(whole), c.count);
    std::optional<DocumentSource> in_place(std::in_place, c.text, nd::kExtendedMode);
    (void)in_place->parse();
    if (reread_edited_range(in_place, range, c.inserted)) {
      EXPECT_EQ(in_place->contents_markers(), c.count);
      EXPECT_TRUE(parse_is_current(*in_place));
    }
    std::optional<DocumentSource> given(std::in_place, c.text, nd::kExtendedMode);
    (void)given->parse();
    std::string taken = whole;
    if (reread_edited_block(given, taken)) {
      EXPECT_EQ(given->contents_markers(), c.count);
      EXPECT_TRUE(parse_is_current(*given));
    }
    DocumentSource roots(c.text, nd::kExtendedMode);
    (void)roots.parse();
    const SharedText before = roots.shared();
    if (roots.replace_reading_roots(range, c.inserted)) {
      EXPECT_EQ(roots.contents_markers(), c.count);
      EXPECT_TRUE(parse_is_current(roots));
      if (roots.take_text(before)) {
        EXPECT_EQ(roots.contents_markers(), nd::table_of_contents::count_contents_markers(c.text));
        EXPECT_TRUE(parse_is_current(roots));
      }
    }
  }
}

// In a document of many top-level blocks, those after a block split or
// joined at the top move in several stretches at once: the parse is then
// the one the new text gives, also after typing far behind the change.
TEST(DocumentSourceSplices, ALongDocumentsParseFollowsASplitAtItsTop) {
  std::string text = "- one\n- two\n\n";
  for (int k = 0; k < 150000; ++k) text += "P" + std::to_string(k) + "\n\n";
  DocumentSource s(text, nd::kExtendedMode);
  BlockList list;
  s.hand_blocks_to(list);
  list.set(0, nd::BlockData{list[0].block_type, "o", {}, {}});
  list.insert(1, nd::BlockData{list[0].block_type, "ne", {}, {}});
  ASSERT_TRUE(std::holds_alternative<DocumentSource::Applied>(s.splice_stretch(list, 0, 1, 2)));
  EXPECT_EQ(s.text().substr(0, 20), "- o\n- ne\n- two\n\nP0\n\n");
  EXPECT_TRUE(parse_is_current(DocumentSource(s)));
  const std::size_t far = list.size() - 10;
  list.writable(far).text = std::string(list[far].text.view()) + "x";
  ASSERT_TRUE(std::holds_alternative<DocumentSource::Applied>(s.splice(list, far)));
  list.set(0, nd::BlockData{list[0].block_type, "one", {}, {}});
  list.erase(1);
  ASSERT_TRUE(std::holds_alternative<DocumentSource::Applied>(s.splice_stretch(list, 0, 2, 1)));
  EXPECT_TRUE(parse_is_current(DocumentSource(s)));
  EXPECT_TRUE(reads_back(list.all(), s.text(), nd::kExtendedMode));
}

// A block split, deleted or joined, spliced by comparing only the blocks
// that took the place of the source's, gives the bytes of the splice of the
// whole list, also while empty paragraphs come and go beside the source's
// blocks; typing after it is still a splice of one block.
TEST(DocumentSourceSplices, AStretchOfBlocksSplicesAsTheWholeList) {
  using Blocks = std::vector<nd::BlockData>;
  std::string text = "# Title\n\n- one\n- two\n\n";
  // Long enough for the list to hold many chunks of blocks after the top.
  for (int k = 0; k < 1200; ++k) text += "Filler paragraph " + std::to_string(k) + ".\n\n";
  text += "The closing paragraph.\n";
  struct Stretch {
    std::size_t first, old_count, new_count;
  };
  struct Step {
    const char* name;
    // Changes the list and returns the stretch: first, old count, new count.
    std::function<Stretch(Blocks&)> edit;
  };
  auto split = [](Blocks& b, std::size_t i, std::size_t at) {
    const std::string t(b[i].text.view());
    b[i].text = t.substr(0, at);
    b.insert(b.begin() + static_cast<std::ptrdiff_t>(i + 1), nd::BlockData{b[i].block_type, t.substr(at), {}, {}});
    return Stretch{i, 1, 2};
  };
  auto first_paragraph = [](const Blocks& b) {
    return static_cast<std::size_t>(std::find_if(b.begin(), b.end(), [](const nd::BlockData& d) {
                                      return d.block_type.kind == nd::BlockType::Kind::Paragraph;
                                    }) - b.begin());
  };
  const Step steps[] = {
      {"a list item split", [&](Blocks& b) { return split(b, 1, 2); }},
      {"a paragraph split in the middle", [&](Blocks& b) { return split(b, 10, 6); }},
      {"a paragraph joined to the one before",
       [&](Blocks& b) {
         b[9].text = std::string(b[9].text.view()) + std::string(b[10].text.view());
         b.erase(b.begin() + 10);
         return Stretch{9, 2, 1};
       }},
      {"Return at the end of a paragraph", [&](Blocks& b) { return split(b, 50, b[50].text.size()); }},
      {"Return again in the empty paragraph", [&](Blocks& b) { return split(b, 51, 0); }},
      {"a paragraph split behind the empty ones", [&](Blocks& b) { return split(b, 100, 5); }},
      {"an empty paragraph deleted",
       [&](Blocks& b) {
         b.erase(b.begin() + 52);
         return Stretch{52, 1, 0};
       }},
      {"a paragraph deleted before the empty one",
       [&](Blocks& b) {
         b.erase(b.begin() + 20);
         return Stretch{20, 1, 0};
       }},
      {"the empty paragraph joined to the one before",
       [&](Blocks& b) {
         b.erase(b.begin() + 50);
         return Stretch{49, 2, 1};
       }},
      {"the closing paragraph split", [&](Blocks& b) { return split(b, b.size() - 1, 4); }},
      {"the title deleted",
       [&](Blocks& b) {
         b.erase(b.begin());
         return Stretch{0, 1, 0};
       }},
      {"the first list item split at the top", [&](Blocks& b) { return split(b, 0, 1); }},
      {"Return at the end of the first paragraph", [&](Blocks& b) {
         const std::size_t i = first_paragraph(b);
         return split(b, i, b[i].text.size());
       }},
      {"Return again at the top", [&](Blocks& b) { return split(b, first_paragraph(b) + 1, 0); }},
      {"the empty paragraph at the top deleted",
       [&](Blocks& b) {
         const std::size_t i = first_paragraph(b) + 1;
         b.erase(b.begin() + static_cast<std::ptrdiff_t>(i));
         return Stretch{i, 1, 0};
       }},
      {"the first two list items joined",
       [&](Blocks& b) {
         b[0].text = std::string(b[0].text.view()) + std::string(b[1].text.view());
         b.erase(b.begin() + 1);
         return Stretch{0, 2, 1};
       }},
  };
  DocumentSource s(text, nd::kExtendedMode), whole(text, nd::kExtendedMode);
  BlockList list, whole_list;
  s.hand_blocks_to(list);
  whole.hand_blocks_to(whole_list);
  // The list changes in place, as the window changes it, while snapshots of
  // it are held, as the undo history holds them.
  std::vector<std::pair<SharedBlocks, Blocks>> history;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    Blocks blocks = list.all();
    const Stretch at = step.edit(blocks);
    history.emplace_back(list.share(), list.all());
    for (std::size_t k = 0; k < std::min(at.old_count, at.new_count); ++k)
      if (!(list[at.first + k] == blocks[at.first + k])) list.set(at.first + k, blocks[at.first + k]);
    for (std::size_t k = at.old_count; k < at.new_count; ++k) list.insert(at.first + k, blocks[at.first + k]);
    for (std::size_t k = at.new_count; k < at.old_count; ++k) list.erase(at.first + at.new_count);
    ASSERT_EQ(list.all(), blocks);
    whole_list.assign(blocks);
    const DocumentSource::Outcome out = s.splice_stretch(list, at.first, at.old_count, at.new_count);
    const DocumentSource::Outcome want = whole.splice(whole_list, std::nullopt);
    ASSERT_EQ(out.index(), want.index());
    ASSERT_EQ(s.text(), whole.text());
    ASSERT_TRUE(reads_back(list.all(), s.text(), nd::kExtendedMode));
    DocumentSource copy = s;
    ASSERT_TRUE(parse_is_current(copy));
    // Typing into the last block after it.
    const std::size_t last = list.size() - 1;
    list.writable(last).text = std::string(list[last].text.view()) + "x";
    whole_list.writable(last).text = list[last].text;
    ASSERT_FALSE(std::holds_alternative<nd::SourceEditError>(s.splice(list, last)));
    ASSERT_FALSE(std::holds_alternative<nd::SourceEditError>(whole.splice(whole_list, last)));
    ASSERT_EQ(s.text(), whole.text());
  }
  for (const auto& [snapshot, blocks] : history) ASSERT_EQ(snapshot.to_vector(), blocks);
}


// Lists read node by node as the parse has them, with what makes a list
// what it is (its marker, whether it is tight, its first number).
bool same_list_shapes(std::span<const nd::StructureNode> x, std::span<const nd::StructureNode> y) {
  if (x.size() != y.size()) return false;
  for (std::size_t i = 0; i < x.size(); ++i)
    if (x[i].kind != y[i].kind || x[i].marker != y[i].marker || x[i].tight != y[i].tight ||
        !(x[i].start_number() == y[i].start_number()) || !same_list_shapes(x[i].children(), y[i].children()))
      return false;
  return true;
}

// The kept parse of a copy of `s` is a fresh one (parse_is_current), its
// lists shaped as a fresh parse has them.
::testing::AssertionResult parse_and_lists_current(const DocumentSource& s) {
  DocumentSource copy = s;
  if (::testing::AssertionResult current = parse_is_current(copy); !current) return current;
  const nd::ParsedDocument fresh = nd::parse_markdown_with_mode(copy.text(), copy.mode());
  if (!same_list_shapes(copy.parse().structure, fresh.structure))
    return ::testing::AssertionFailure() << "kept parse: list shapes differ";
  return ::testing::AssertionSuccess();
}

// A key typed in a long list at the end of the text leaves the items far
// after the edited one to move later. A key next typed just before them, in
// one of them, at either end of the list or before it reads the parse
// through them: the kept parse is a fresh one after it, and after one more
// key where the first was typed, in Flow and in Source.
TEST(DocumentSourceSplices, KeysAroundTheItemsOfALongListLeftToMoveLater) {
  std::string text = "Before the list.\n\n";
  for (int k = 0; k < 3000; ++k) text += "- item " + std::to_string(k) + "\n";
  // Each typed into after the key in "item 100".
  const char* const blocks[] = {"item 1120", "item 1125", "item 2000", "item 2999",
                                "item 0",    "item 50",   "Before the list."};
  for (const bool flow : {false, true}) {
    for (const char* block : blocks) {
      SCOPED_TRACE(std::string(block) + (flow ? " (Flow)" : " (Source)"));
      std::optional<DocumentSource> s(std::in_place, text, nd::kExtendedMode);
      BlockList list;
      s->hand_blocks_to(list);
      auto type_into = [&](std::string_view name) {
        if (flow) {
          std::size_t i = 0;
          while (i < list.size() && list[i].text.view() != name) ++i;
          ASSERT_LT(i, list.size());
          list.writable(i).text = "x" + std::string(name);
          ASSERT_TRUE(std::holds_alternative<DocumentSource::Applied>(s->splice(list, i)));
        } else {
          const std::size_t at = s->text().find(std::string(name) + "\n");
          ASSERT_NE(at, std::string::npos);
          if (!reread_edited_range(s, {at, at}, "x")) s->replace_reading_roots({at, at}, "x");
        }
        DocumentSource copy = *s;
        ASSERT_TRUE(parse_is_current(copy));
      };
      type_into("item 100");
      EXPECT_TRUE(s->shift_pending());
      type_into(block);
      type_into("xitem 100");
      EXPECT_NE(s->text().find("\n- xxitem 100\n"), std::string::npos);
      EXPECT_NE(s->text().find("x" + std::string(block) + "\n"), std::string::npos);
    }
  }
}

// Keys typed at the very top of a text that ends with a long list, the
// roots before it a few: the list's items a window into it are left to move
// later by the first keys, and the keys after them at the top leave them so,
// moving only what stands before them (no shift is settled). Keys next typed in a far item, at the
// end and a Return at the top read the parse through them. The kept parse
// is a fresh one after every key, in Flow and in Source.
TEST(DocumentSourceSplices, KeysAtTheTopLeaveTheFarItemsOfALongListToMoveLater) {
  std::string bullets, numbers;
  for (int k = 0; k < 3000; ++k) {
    bullets += "- item " + std::to_string(k) + "\n";
    numbers += std::to_string(k + 1) + ". item " + std::to_string(k) + "\n";
  }
  struct Case {
    const char* name;
    std::string text;
    bool in_flow = true;  // the first block takes keys in Flow
  };
  const Case cases[] = {
      {"a paragraph", "A paragraph.\n\n" + bullets},
      {"a paragraph right above the list", "Above it.\n" + bullets},
      {"a heading", "# A heading\n\n" + bullets},
      {"a few roots", "# Title\n\nA paragraph.\n\n> A quote.\n\n---\n\n" + bullets},
      {"a numbered list", "A paragraph.\n\n" + numbers},
      {"the list's first line made a paragraph", bullets, false},
  };
  for (const Case& c : cases) {
    for (const bool flow : {false, true}) {
      if (flow && !c.in_flow) continue;
      SCOPED_TRACE(std::string(c.name) + (flow ? " (Flow)" : " (Source)"));
      std::optional<DocumentSource> s(std::in_place, c.text, nd::kExtendedMode);
      BlockList list;
      s->hand_blocks_to(list);
      auto check = [&] {
        ASSERT_TRUE(parse_and_lists_current(*s));
      };
      auto type_at_top = [&](std::string_view with) {
        if (flow) {
          list.writable(0).text = std::string(with) + std::string(list[0].text.view());
          ASSERT_TRUE(std::holds_alternative<DocumentSource::Applied>(s->splice(list, 0)));
        } else if (!reread_edited_range(s, {0, 0}, with)) {
          ASSERT_TRUE(s->replace_reading_roots({0, 0}, with));
        }
        check();
      };
      // (The first key made the list's first line a paragraph.)
      type_at_top("x");
      type_at_top("x");
      EXPECT_TRUE(s->shift_pending());
      const std::uint64_t settled = s->shifts_settled();
      for (int k = 0; k < 5; ++k) type_at_top("x");
      EXPECT_TRUE(s->shift_pending());
      EXPECT_EQ(s->shifts_settled(), settled);
      EXPECT_NE(s->text().substr(0, 16).find("xxxxxxx"), std::string::npos);
      // Through the items held.
      const std::size_t far = s->text().find("item 2000\n");
      ASSERT_NE(far, std::string::npos);
      if (!reread_edited_range(s, {far, far}, "y")) s->replace_reading_roots({far, far}, "y");
      check();
      const std::size_t end = s->text().size() - 1;
      if (!reread_edited_range(s, {end, end}, "z")) s->replace_reading_roots({end, end}, "z");
      check();
      type_at_top("x");
      s->replace_reading_roots({3, 3}, "\n\n");
      check();
      EXPECT_NE(s->text().find("yitem 2000\n"), std::string::npos);
      EXPECT_NE(s->text().find("item 2999z\n"), std::string::npos);
    }
  }
}

// Edits inside documents that are one long list, typed in Source (the range
// read again in place, else the roots around it) and in Flow (the block's
// splice), among them those that change the list's shape: a blank line
// between items or inside one, a marker changed or taken away, a line that
// ends the list, a lazy line, a fence. The kept parse is a fresh one after
// every edit, the list as tight and as numbered as a fresh read has it.
TEST(DocumentSourceSplices, EditsInALongListKeepTheParseAFreshOne) {
  std::vector<std::pair<std::string, std::string>> lists = {
      {"bullets", ""}, {"numbers", ""}, {"numbers from 7 with parens", ""}, {"tasks", ""},
      {"nested", ""},  {"loose", ""},   {"loose in one place", ""},          {"items of two paragraphs", ""},
      {"indented items and lazy lines", ""}, {"a list between paragraphs", "Before it.\n\n"},
      {"a list right under a paragraph", "Above it.\n"}, {"a list over an indented line", ""},
      {"a list ending the text without a line break", ""}, {"two lists with a paragraph between", ""},
      {"an outline under one item", "- Root\n"},
      {"an outline two levels down, deeper items, text after it", "- Root\n  - child\n"},
      {"an outline three levels down, numbered, CR LF", "1. Root\r\n   1. child\r\n      1. grandchild\r\n"}};
  for (int k = 0; k < 300; ++k) {
    const std::string n = std::to_string(k);
    lists[0].second += "- item " + n + "\n";
    lists[1].second += std::to_string(k + 1) + ". item " + n + "\n";
    lists[2].second += std::to_string(k + 7) + ") item " + n + "\n";
    lists[3].second += (k % 3 == 0 ? "- [x] done " : "- [ ] task ") + n + "\n";
    lists[4].second += std::string(2 * (k % 4), ' ') + "- level " + std::to_string(k % 4) + " item " + n + "\n";
    lists[5].second += "* loose " + n + "\n\n";
    lists[6].second += (k == 150 ? "- spaced " + n + "\n\n" : "- close " + n + "\n");
    lists[7].second += "- first " + n + "\n\n  second " + n + "\n";
    lists[8].second += std::string(k % 4, ' ') + "+ item " + n + "\n" + (k % 5 == 0 ? "lazy " + n + "\n" : "");
    lists[9].second += "1. item " + n + "\n";
    lists[10].second += "- item " + n + "\n";
    lists[11].second += "-   item " + n + "\n";
    lists[12].second += (k == 0 ? "" : "\n") + ("* item " + n);
    lists[13].second += (k == 150 ? "\nBetween them.\n- item " : "- item ") + n + "\n";
    lists[14].second += (k % 7 == 3 ? "    - deeper " : "  - child ") + n + "\n";
    lists[15].second += (k % 7 == 3 ? "      - deeper " : "    - child ") + n + "\n";
    lists[16].second += "         " + std::to_string(k + 1) + ". item " + n + "\r\n";
  }
  lists[15].second += "  - Second child\n\n  More of it.\n";
  lists[9].second += "\nAfter it.\n";
  lists[11].second += "\n   indented, no item's\n\nAfter it.\n";
  // Lists at the end of the text with so many items that those far after
  // an edit are left to move later: bullets, and items holding lists of
  // their own under a paragraph.
  std::string long_bullets = "", long_nested = "Before it.\n\n";
  for (int k = 0; k < 2400; ++k) long_bullets += "- item " + std::to_string(k) + "\n";
  for (int k = 0; k < 4200; ++k)
    long_nested += std::string(2 * (k % 3), ' ') + "- level item " + std::to_string(k) + "\n";
  const std::size_t short_lists = lists.size();
  lists.push_back({"bullets, far items held", long_bullets});
  lists.push_back({"nested under a paragraph, far items held", long_nested});
  static const std::string_view pieces[] = {"x", "é", "\n", "\n\n", "- ", "1. ", "2) ", "* ", "  ", "    ",
                                            "```", "# ", "> ", "---", "\\", "*a*", "lazy"};
  std::size_t read_in_place = 0;
  for (std::size_t n = 0; n < lists.size(); ++n) {
    const auto& [name, original] = lists[n];
    // Each list its own edits, whatever lists come before it.
    std::mt19937 rng(1130 + static_cast<unsigned>(n));
    for (const bool flow : {false, true}) {
      std::size_t held = 0;  // edits after which far items were left to move later
      SCOPED_TRACE(name + (flow ? " (Flow)" : " (Source)"));
      std::optional<DocumentSource> s(std::in_place, original, nd::kExtendedMode);
      BlockList list;
      if (flow) s->hand_blocks_to(list);
      std::string steps;  // to replay a failure
      for (int step = 0; step < 60; ++step) {
        // Half the edits go to the first, the middle or the last lines,
        // where the list starts, is parted or ends.
        const int edge = std::uniform_int_distribution<int>(0, 5)(rng);
        if (flow) {
          // Letters typed into an item, or its text cut short.
          std::size_t i = std::uniform_int_distribution<std::size_t>(0, list.size() - 1)(rng);
          if (edge == 0) i = std::min<std::size_t>(i % 3, list.size() - 1);
          if (edge == 1) i = list.size() - 1 - std::min<std::size_t>(i % 3, list.size() - 1);
          std::string t(list[i].text.view());
          const std::size_t at = random_offset(rng, t);
          if (std::uniform_int_distribution<int>(0, 3)(rng) == 0) t.erase(at, std::min<std::size_t>(3, t.size() - at));
          else t.insert(at, std::uniform_int_distribution<int>(0, 1)(rng) == 0 ? "x" : "*b*");
          while (!t.empty() && !boundary(t, t.size())) t.pop_back();
          steps += "{" + std::to_string(i) + " \"" + t + "\"} ";
          list.writable(i).text = t;
          const DocumentSource::Outcome out = s->splice(list, i);
          if (!std::holds_alternative<DocumentSource::Applied>(out)) s->hand_blocks_to(list);
        } else {
          const std::string& t = s->text();
          constexpr std::size_t kEdge = 60;
          const auto [a, b] = edge == 0   ? random_stretch(rng, t, 6, 0, kEdge)
                              : edge == 1 ? random_stretch(rng, t, 6, t.size() - std::min(t.size(), kEdge))
                              : edge == 2 ? random_stretch(rng, t, 6, t.size() / 2 - kEdge, t.size() / 2 + kEdge)
                                          : random_stretch(rng, t, 6);
          // The long lists take letters mostly, which keep them the one list at the end.
          const std::string_view with =
              n >= short_lists && std::uniform_int_distribution<int>(0, 3)(rng) != 0
                  ? std::string_view("x")
                  : pieces[std::uniform_int_distribution<std::size_t>(0, std::size(pieces) - 1)(rng)];
          steps += "{" + std::to_string(a) + ", " + std::to_string(b) + ", \"" + std::string(with) + "\"} ";
          if (reread_edited_range(s, {a, b}, with)) ++read_in_place;
          else s->replace_reading_roots({a, b}, with);
        }
        held += s->shift_pending();
        ASSERT_TRUE(parse_and_lists_current(*s)) << steps;
      }
      // A long list leaves its far items to move later: the checks above
      // read the parse through the items held.
      if (n >= short_lists) {
        EXPECT_GT(held, 0u);
      }
    }
  }
  // Most keys are read in place: a pipeline that read every one whole would pass the checks above.
  EXPECT_GT(read_in_place, 150u);
}

// Edits in the first and the last item of a long list, typed in Source:
// read again from the list's first line or to its end, a few items only,
// where the text around lets the list start or end alone there; the whole
// list otherwise. Edits between two long lists read the items next to them.
// The kept parse is a fresh one after every edit.
TEST(DocumentSourceSplices, EditsAtTheEndsOfALongListReadAFewItems) {
  std::string items;
  for (int k = 0; k < 2000; ++k) items += "- item " + std::to_string(k) + "\n";
  struct Case {
    const char* name;
    std::string text;
    std::string find;  // the edit replaces `cut` bytes after the end of this
    std::size_t cut;
    std::string with;
    bool few;  // read again a few items only
  };
  const std::string apart = "Intro.\n\n" + items + "\nAfter.\n";
  std::string quoted;
  for (int k = 0; k < 2000; ++k) quoted += "> - item " + std::to_string(k) + "\n";
  // Lists of 2000 items: numbered from `from` (bullets without), their
  // items named `word`, loose after item 10 when asked.
  const auto list_of = [](std::optional<int> from, const std::string& word, bool loose) {
    std::string out;
    for (int k = 0; k < 2000; ++k)
      out += (from ? std::to_string(*from + k) + ". " : std::string("- ")) + word + " " + std::to_string(k) +
             (loose && k == 10 ? "\n\n" : "\n");
    return out;
  };
  const std::string numbered = list_of(1, "item", false), loose_more = list_of(std::nullopt, "more", true);
  std::string loose_all;
  for (int k = 0; k < 2000; ++k) loose_all += "- loose " + std::to_string(k) + "\n\n";
  // 2000 tasks, every other one done; item 500 a box alone when asked.
  const auto tasks = [](bool box_alone) {
    std::string out;
    for (int k = 0; k < 2000; ++k)
      out += std::string(k % 2 ? "- [x] " : "- [ ] ") + (box_alone && k == 500 ? "" : "task " + std::to_string(k)) + "\n";
    return out;
  };
  // Lists further in, under the one child of an outline's root and under a
  // grandchild: their lines read from the column of the text above them.
  std::string deep = "- Root\n  - child\n", deeper = "- Root\n  - child\n    - grandchild\n";
  for (int k = 0; k < 2000; ++k) {
    deep += "    - item " + std::to_string(k) + "\n";
    deeper += "      - item " + std::to_string(k) + "\n";
  }
  const Case cases[] = {
      {"a letter in the first item", apart, "- item 0", 0, "x", true},
      {"a new item after the first", apart, "- item 0\n", 0, "- new\n", true},
      {"a line break in the first item", apart, "- ite", 0, "\n- ", true},
      {"a letter in the last item", apart, "- item 1999", 0, "x", true},
      {"a new item after the last", apart, "- item 1999", 0, "\n- new", true},
      {"the last item taken away", apart, "- item 1998", 12, "", true},
      {"a list at the start of the text", items + "\nAfter.\n", "- item 0", 0, " new\n- more", true},
      {"a space typed before the first item's indent", "Intro.\n\n " + items + "\nAfter.\n", "Intro.\n\n", 0, " ",
       true},
      {"a list at the end of the text, no line break", "Intro.\n\n" + items + "- last", "- las", 0, "x", true},
      {"the first item made an underline of the text above", "Intro.\n" + items, "-", 7, "", false},
      {"the last item's indent taken away, an indented line after it",
       "Intro.\n\n" + items + "-   last\n\n   indented\n\nEnd.\n", "-", 2, "", false},
      {"a fence opened in the last item", apart, "- item 1999", 0, "\n  ```", false},
      {"an item typed after the last, at the end of the text", "Intro.\n\n" + items, "- item 1999\n", 0, "- new\n",
       true},
      {"a paragraph typed after a list that ends the text", "Intro.\n\n" + items, "- item 1999\n", 0,
       "\nA paragraph.\n", true},
      // Lines typed under the last item of a list that ends the text: its
      // line broken at its end, a line of text taken into the item.
      {"a line break at the end of the last item, the text ending with the list", items, "- item 1999", 0, "\n",
       true},
      {"a letter under the last item, the text ending with the list", items + "\n", "- item 1999\n", 0, "a", true},
      {"a line break after a line under the last item", items.substr(0, items.size() - 1) + "\nab\n", "\nab", 0,
       "\n", true},
      {"a line break after a line under the last item, text before the list", "Intro.\n\n" + items + "ab\n",
       "\nab", 0, "\n", true},
      {"the line break ending the text taken away after the last item", items, "- item 1999", 1, "", true},
      {"a line under the last item joined to it", items + "ab\n", "- item 1999", 1, "", true},
      {"a blank line under the last item taken away", items + "\n", "- item 1999\n", 1, "", true},
      {"a line break in the middle of the last item", items, "- item 19", 0, "\n", true},
      {"an item after the last typed under it", items + "\n", "- item 1999\n", 0, "- new", true},
      {"a letter on a line of spaces under the last item", items + "    \n", "    ", 0, "a", true},
      {"a letter on an indented line under the last item", items + "    ab\n", "    ab", 0, "c", true},
      {"a letter two blank lines under the last item", items + "\n\n", "- item 1999\n\n", 0, "x", true},
      {"an indented line after a blank line under the last item, which makes the list loose", items + "\n",
       "- item 1999\n\n", 0, "  more", true},
      // What stands after a list that ends the text but for it is taken into
      // the last item: the list's last items are read with it.
      {"the line break after the last item taken away, a paragraph after the list", apart, "- item 1999", 1, "",
       true},
      {"the blank line after the list taken away", apart, "- item 1999\n", 1, "", true},
      {"the blank line after the list taken away, CR LF", with_crlf(apart), "- item 1999\r\n", 2, "", true},
      {"the line break after the last item taken away, a heading after the list", items + "# Heading\n",
       "- item 1999", 1, "", true},
      {"a heading after the list made an item", items + "## Heading\n", "- item 1999\n", 3, "- ", true},
      {"a quote after the list made an item", items + "> quoted\n", "- item 1999\n", 2, "- ", true},
      {"a code block after the list made an item", items + "```\ncode\n```\n", "- item 1999\n", 13,
       "- code\n", true},
      // A footnote's definition after it is not taken so: the notes change.
      {"the last item's line joined to a footnote's definition after the list", "Text[^1]\n\n" + items + "[^x]: ```\n",
       "- item 1999", 3, "<div>", false},
      // A paragraph the last item took in (a lazy line) parted off by a
      // blank line typed before it: the list ends earlier, the paragraph
      // after it.
      {"a blank line typed before a line the last item took in", items + "A paragraph.\n", "- item 1999\n", 0,
       "\n", true},
      {"the same, CR LF", with_crlf(items + "A paragraph.\n"), "- item 1999\r\n", 0, "\r\n", true},
      {"the same, a loose list", loose_all.substr(0, loose_all.size() - 1) + "A paragraph.\n", "- loose 1999\n", 0,
       "\n", true},
      {"the same, an ordered list", numbered + "A paragraph.\n", "2000. item 1999\n", 0, "\n", true},
      {"the last item made a heading in Source", items, "- item 1998\n", 2, "## ", true},
      // The same in a quote that holds the list and ends the text: the quote
      // holds what the last item became after the list.
      {"the last item of a quoted list made a heading", quoted, "> - item 1998\n> ", 2, "## ", true},
      {"the last item of a quoted list made code", quoted, "> - item 1998\n> ", 11, "```\n> item 1999\n> ```", true},
      {"the same, CR LF", with_crlf(quoted), "> - item 1998\r\n> ", 11, "```\r\n> item 1999\r\n> ```", true},
      {"a paragraph typed right after the list", apart, "- item 1999\n", 0, "\nA paragraph.\n", true},
      // Text between two long lists reads the items next to it, not the lists.
      {"a letter in a paragraph between two lists", items + "\nBetween\n" + items, "Betw", 0, "x", true},
      {"a line added under it", items + "\nBetween\n" + items, "Between", 0, "\nmore", true},
      {"a line added over a loose list", items + "\nBetween\n\n- a\n\n- b\n" + items, "Between", 0, "\nmore",
       true},
      {"a blank line typed under it, which parts the list after", items + "\nBetween\n" + items, "Between", 0,
       "\n\n", true},
      {"its line made an item of the lists around, loose", items + "\nBetween\n" + items, "1999\n\n", 0, "- ", true},
      // A blank line in the middle parts a list in two, and taking away what
      // parts them joins them again: the items next to the change are read.
      {"a blank line and a line of text part the list", apart, "- item 1000", 0, "\n\nBetween", true},
      {"a blank line in the middle of an item's text", apart, "- item 10", 0, "\n\n", true},
      {"a list of another marker typed in the middle", apart, "- item 1000\n", 0, "* other\n", true},
      {"an ordered list parted", "Intro.\n\n" + numbered, "1001. item 1000", 0, "\n\nBetween\n", true},
      {"a loose list parted, the part before loose yet, the part after tight", "Intro.\n\n" + loose_more, "- more 1000", 0,
       "\n\nBetween", true},
      {"the text between two lists taken away", items + "\nBetween\n" + list_of(std::nullopt, "more", false),
       "- item 1999\n", 9, "", true},
      {"two ordered lists numbered on joined", numbered + "\nBetween\n\n" + list_of(2001, "more", false),
       "2000. item 1999\n", 10, "", true},
      {"two ordered lists numbered apart joined", numbered + "\nBetween\n\n" + list_of(1, "more", false),
       "2000. item 1999\n", 10, "", false},
      {"a tight list and a loose one joined", items + "\nBetween\n" + loose_more, "- item 1999\n", 9, "", true},
      // One list too short to be read apart: it is read whole, the long one
      // entered.
      {"a heading between a short list and a long one made an item", "- a\n- b\n- c\n# Head\n" + items, "- c\n", 2,
       "- ", true},
      {"a heading between a long list and a short one made an item", items + "# Head\n- x\n- y\n", "- item 1999\n",
       2, "- ", true},
      {"a short ordered list and a long one numbered on joined", "1. a\n2. b\n\nBetween\n\n" + list_of(3, "more", false),
       "2. b\n", 9, "", true},
      // A blank line between two items makes the whole list loose; taken
      // away, the list is tight again when no other line is blank.
      {"a blank line typed between two items", apart, "- item 1000\n", 0, "\n", true},
      {"the one blank line of a loose list taken away", "Intro.\n\n" + loose_more, "- more 10\n", 1, "", true},
      // Another blank line that parts two items keeps it loose, told without
      // reading the list; one inside an item tells nothing.
      {"a blank line of a loose list with two taken away", "Intro.\n\n" + loose_more + "\n" + list_of(std::nullopt, "more", true),
       "- more 10\n", 1, "", true},
      {"a blank line of a loose list taken away, another far after it",
       "Intro.\n\n" + list_of(std::nullopt, "more", true) + list_of(std::nullopt, "far", true), "- more 10\n", 1, "",
       true},
      {"a blank line of a loose list taken away, one inside an item after it",
       "Intro.\n\n" + list_of(std::nullopt, "more", true) + "- two\n\n  paragraphs\n" + items, "- more 10\n", 1, "",
       false},
      {"a loose list parted where it was loose", "Intro.\n\n" + loose_more, "- more 10\n\n", 0, "Between\n\n",
       true},
      // Task items move their blocks as other items do, an item of a box
      // alone too; one of a bracket that is no box makes the list read whole.
      {"a blank line typed between two tasks", "Intro.\n\n" + tasks(false), "- [x] task 1001\n", 0, "\n", true},
      {"the one blank line of a loose task list taken away", "Intro.\n\n" + tasks(false) + "- [ ] a\n\n- [x] b\n",
       "- [ ] a\n", 1, "", true},
      {"a blank line between tasks, one holding its box alone", "Intro.\n\n" + tasks(true), "- [x] task 1001\n", 0,
       "\n", true},
      // A paragraph typed after a loose list that ends the text.
      {"a letter after a loose list that ends the text", loose_all, loose_all, 0, "x", true},
      {"a letter on a line under a paragraph after a loose list", loose_all + "x\n", loose_all + "x\n", 0, "z", true},
      {"an empty item added to a list loose far before it", "Intro.\n\n" + loose_more, "- more 1500", 0, "\n- ", true},
      {"an empty item added to a list loose far after it", "Intro.\n\n" + list_of(std::nullopt, "more", false) + "\n" +
       list_of(std::nullopt, "far", false), "- more 10", 0, "\n- ", true},
      {"a blank line between items, one opening with a bracket", "Intro.\n\n- [a] b\n" + items, "- item 1000\n", 0,
       "\n", false},
      // The last item of a list under items, with more text after the list:
      // what follows keeps the list ended whatever its last item becomes.
      {"a letter in the last item, a sibling of the item above after it", deep + "  - Second child\n- Second root\n",
       "- item 1999", 0, "x", true},
      {"a new item after the last, a sibling of the item above after it", deep + "  - Second child\n",
       "- item 1999", 0, "\n    - new", true},
      {"a letter in the last item, a paragraph of the item above after it",
       deep + "\n  More of the child.\n\nAfter.\n", "- item 1999", 0, "x", true},
      {"a letter in the last item, a sibling of the root after it", deeper + "- Second root\n", "- item 1999", 0,
       "x", true},
      {"a letter in the last item, the text ending with the list", deeper, "- item 1999", 0, "x", true},
      {"a blank line typed under the last item, a sibling after it", deep + "  - Second child\n", "- item 1999", 0,
       "\n", false},
      {"a fence opened in the last item, a paragraph after it", deep + "\n  More of the child.\n", "- item 1999", 0,
       "\n      ```", false},
      {"the last item's marker moved out to the item above's", deep + "  - Second child\n", "    - item 1998\n", 2, "",
       false},
      {"a line of text right under the last item", deep + "  - Second child\n", "- item 1999\n", 0, "  lazy\n",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<DocumentSource> s(std::in_place, c.text, nd::kExtendedMode);
    (void)s->parse();
    ASSERT_NE(c.text.rfind(c.find), std::string::npos);
    const std::size_t at = c.text.rfind(c.find) + c.find.size();
    const std::uint64_t read_before = s->bytes_read_apart();
    const std::optional<DocumentSource::BlockStretch> read = s->replace_reading_roots({at, at + c.cut}, c.with);
    if (c.few) {
      ASSERT_TRUE(read);
      EXPECT_LE(read->old_end - read->first, 3u);
      EXPECT_LT(s->bytes_read_apart() - read_before, c.text.size() / 10);
    } else if (read) {
      EXPECT_GT(read->old_end - read->first, 1000u);
    }
    DocumentSource copy = *s;
    EXPECT_TRUE(parse_is_current(copy));
  }
  // The last item of a long list that ends the text made a code block, a
  // heading, a quote or a paragraph in Flow, then undone and redone: the
  // list ends an item earlier, the block after it, and takes it in again,
  // each time read from the list's last items, never whole. A nested last
  // item made a paragraph or a heading stays in the item above, behind a
  // blank line, which makes the whole list loose: its items' blocks move
  // without a read of their text.
  const auto shape_of = [](const auto& line) {
    std::string out;
    for (int k = 0; k < 2000; ++k) out += line(k);
    return out;
  };
  const auto nested = shape_of([](int k) { return std::string(2 * (k % 2), ' ') + "- level " + std::to_string(k) + "\n"; });
  const std::pair<const char*, std::string> shapes[] = {
      {"bullets", items},
      {"bullets, CR LF", with_crlf(items)},
      {"numbers", numbered},
      {"numbers from 7 with parens, CR LF",
       with_crlf(shape_of([](int k) { return std::to_string(k + 7) + ") item " + std::to_string(k) + "\n"; }))},
      {"tasks", tasks(false)},
      {"a loose list", loose_all},
      {"a loose list, CR LF", with_crlf(loose_all)},
      {"a nested last item", nested},
      {"a nested last item, CR LF", with_crlf(nested)},
      {"a last item two levels down",
       shape_of([](int k) { return std::string(2 * ((k + 1) % 3), ' ') + "- level " + std::to_string(k) + "\n"; })},
      {"a numbered last item in a bullet list",
       shape_of([](int k) { return (k % 2 ? "  1. level " : "- level ") + std::to_string(k) + "\n"; })},
      {"a nested last task",
       shape_of([](int k) { return std::string(2 * (k % 2), ' ') + (k % 2 ? "- [x] task " : "- [ ] task ") + std::to_string(k) + "\n"; })},
      {"a nested last item of a loose list",
       shape_of([](int k) { return std::string(2 * (k % 2), ' ') + "- level " + std::to_string(k) + (k % 2 ? "\n\n" : "\n"); })},
  };
  const std::pair<const char*, nd::BlockType> kinds[] = {{"code", nd::BlockType::fenced_code_block("")},
                                                          {"heading", nd::BlockType::heading(2)},
                                                          {"quote", nd::BlockType::blockquote()},
                                                          {"paragraph", nd::BlockType::paragraph()}};
  for (const auto& [shape, text] : shapes) {
    for (const auto& [kind, type] : kinds) {
      SCOPED_TRACE(std::string(shape) + ", the last item made " + kind);
      std::optional<DocumentSource> s(std::in_place, text, nd::kExtendedMode);
      BlockList list;
      s->hand_blocks_to(list);
      const std::uint64_t whole_reads = s->whole_reads();
      const SharedText before = s->shared();
      const std::size_t last = list.size() - 1;
      nd::BlockData& block = list.writable(last);
      block.block_type = type;
      if (type.is_code()) block.text = std::string(block.text.view()) + "\n";
      std::uint64_t read_before = s->bytes_read_apart();
      ASSERT_TRUE(std::holds_alternative<DocumentSource::Applied>(s->splice(list, last)));
      EXPECT_LT(s->bytes_read_apart() - read_before, 200u);
      EXPECT_TRUE(parse_and_lists_current(*s));
      const SharedText after = s->shared();
      for (const SharedText* to : {&before, &after}) {
        SCOPED_TRACE(to == &before ? "undone" : "redone");
        read_before = s->bytes_read_apart();
        const std::optional<DocumentSource::BlockStretch> read = s->take_text(*to);
        ASSERT_TRUE(read);
        EXPECT_LE(read->old_end - read->first, 3u);
        EXPECT_LT(s->bytes_read_apart() - read_before, 200u);
        EXPECT_TRUE(parse_and_lists_current(*s));
      }
      EXPECT_EQ(s->whole_reads(), whole_reads);
    }
  }
}

// A carriage return alone ends a line: spaces typed between the CR and the
// LF of an item's line make a blank line under it, which makes the list
// loose. A letter typed next a few items before it reads those items alone,
// and the lines after them tell the list loose yet: the kept parse is a
// fresh one after each edit, bullets and numbers.
TEST(DocumentSourceSplices, ALoneCarriageReturnInALongListEndsALine) {
  for (const bool numbers : {false, true}) {
    SCOPED_TRACE(numbers ? "numbers" : "bullets");
    std::string text;
    for (int k = 0; k < 300; ++k)
      text += (numbers ? std::to_string(k + 1) + ". " : std::string("- ")) + "item " + std::to_string(k) + "\r\n";
    std::optional<DocumentSource> s(std::in_place, text, nd::kExtendedMode);
    (void)s->parse();
    const std::size_t cr = text.find("item 298\r") + 8;
    if (!s->replace_reading_roots({cr + 1, cr + 1}, "    ")) (void)s->parse();
    EXPECT_TRUE(parse_and_lists_current(*s)) << "spaces typed";
    const std::size_t at = s->text().find("item 296") + 2;
    if (!s->replace_reading_roots({at, at}, "x")) (void)s->parse();
    EXPECT_TRUE(parse_and_lists_current(*s)) << "a letter typed";
  }
}

// Edits near the middle of a long ordered list that change its count of
// items, typed in Source and undone: a Return that adds an item, a
// Backspace at the start of an item that joins it to the one before, an
// item moved in under the one before and out again, an empty item added
// and taken away again (Return Return), a paragraph that parts the list. A
// few items are read again, the items after them number on from the
// list's start as a fresh parse numbers them (their markers as written),
// and the kept parse is a fresh one after every step and every undo.
TEST(DocumentSourceSplices, CountChangesInALongOrderedListReadAFewItems) {
  struct Shape {
    const char* name;
    std::function<std::string(int)> marker;  // of item k
  };
  const Shape shapes[] = {
      {"numbered from 1", [](int k) { return std::to_string(k + 1) + "."; }},
      {"every item 1)", [](int) { return std::string("1)"); }},
      {"numbered from 7", [](int k) { return std::to_string(k + 7) + "."; }},
  };
  struct Step {
    int item;          // the edit is made at the end of item `item`'s line...
    std::size_t cut;   // ...replacing this many bytes after it
    std::string with;  // by these, `@` standing for the next item's marker
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    // The undo joins two lists again: a second list numbered apart from
    // the first (every item 1)) is read whole then.
    bool undo_joins = false;
  };
  const Case cases[] = {
      {"a Return that adds an item", {{1000, 0, "\n@ new"}}},
      {"two Returns, one after the other", {{1000, 0, "\n@ new"}, {1000, 0, "\n@ newer"}}},
      {"a Backspace at the start of an item", {{1000, 0, ""}}},  // cut set below
      {"an item moved in and out again", {{1000, 1, "\n       "}, {1000, 8, "\n"}}},
      {"an empty item added and taken away", {{1000, 0, "\n@"}, {1000, 0, ""}}},  // cut set below
      {"a paragraph that parts the list", {{1000, 0, "\n\nBetween\n"}}, true},
  };
  for (const Shape& shape : shapes) {
    std::string text = "Intro.\n\n";
    for (int k = 0; k < 2000; ++k) text += shape.marker(k) + " item " + std::to_string(k) + "\n";
    text += "\nAfter.\n";
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(shape.name) + ", " + c.name);
      DocumentSource s(text, nd::kExtendedMode);
      (void)s.parse();
      std::string expected = text;
      std::vector<SharedText> earlier;
      for (std::size_t k = 0; k < c.steps.size(); ++k) {
        const Step& step = c.steps[k];
        const std::string line_end = " item " + std::to_string(step.item) + "\n";
        const std::size_t at = expected.find(line_end) + line_end.size() - 1;
        ASSERT_NE(expected.find(line_end), std::string::npos);
        std::string with = step.with;
        if (const std::size_t m = with.find('@'); m != std::string::npos) with.replace(m, 1, shape.marker(step.item + 1));
        std::size_t cut = step.cut;
        // A Backspace takes the line break and the next item's marker; the
        // empty item's line goes with its line break.
        if (std::string_view(c.name).starts_with("a Backspace")) cut = 1 + shape.marker(step.item + 1).size() + 1;
        if (k == 1 && std::string_view(c.name).starts_with("an empty item")) cut = 1 + shape.marker(step.item + 1).size();
        earlier.push_back(s.shared());
        const std::optional<DocumentSource::BlockStretch> read = s.replace_reading_roots({at, at + cut}, with);
        expected.replace(at, cut, with);
        ASSERT_EQ(s.text(), expected) << "step " << k;
        ASSERT_TRUE(read) << "step " << k << ": read whole";
        EXPECT_LE(read->old_end - read->first, 4u) << "step " << k;
        ASSERT_TRUE(parse_and_lists_current(s)) << "step " << k;
      }
      while (!earlier.empty()) {
        const std::optional<DocumentSource::BlockStretch> read = s.take_text(earlier.back());
        earlier.pop_back();
        if (c.undo_joins && !read) continue;
        ASSERT_TRUE(read) << "undo: read whole";
        EXPECT_LE(read->old_end - read->first, 4u);
        ASSERT_TRUE(parse_and_lists_current(s)) << "undo";
      }
      EXPECT_EQ(s.text(), text);
    }
  }
}

// The same changes as the window makes them in Flow, in a long list that
// counts in its digits: a Return in an item's text, a Backspace that joins
// an item to the one before and a Return on the empty item a Return made.
// The file counts on (the later items' digits written anew), the whole text
// is never read again, and the kept parse is a fresh one; undo gives back
// each text before without reading the whole text either.
TEST(DocumentSourceSplices, CountedListChangesInFlowReadAFewItems) {
  using Blocks = std::vector<nd::BlockData>;
  struct Stretch {
    std::size_t first, old_count, new_count;
  };
  constexpr int kItems = 2000;
  constexpr std::size_t kAt = 1001;  // the block of item 1000 ("Intro." first)
  // The later items numbered on by `by`, as the window numbers them before
  // the source takes the stretch from the edit to the list's end; how many
  // blocks that stretch holds from `from` on.
  const auto number_on = [](Blocks& b, std::size_t from, int by) {
    std::size_t k = from;
    for (; k < b.size() && b[k].block_type.is_list_item(); ++k)
      b[k].block_type.number = static_cast<nd::BlockType::Number>(*b[k].block_type.number + by);
    return k - from;
  };
  // An item of `like`'s list, `by` after it.
  const auto item = [](const nd::BlockData& like, std::string text, int by = 0) {
    nd::BlockData b = like;
    b.text = std::move(text);
    b.block_type.number = static_cast<nd::BlockType::Number>(*b.block_type.number + by);
    return b;
  };
  struct Case {
    const char* name;
    std::vector<std::function<Stretch(Blocks&)>> steps;
    // The items' texts after the steps (none: a paragraph after item 1000
    // holds the text, and the items' numbers count on past it).
    std::function<std::vector<std::string>(std::vector<std::string>)> items;
  };
  const Case cases[] = {
      {"a Return in an item's text",
       {[&](Blocks& b) {
         const nd::BlockData was = b[kAt];
         b[kAt] = item(was, "item 1");
         b.insert(b.begin() + kAt + 1, item(was, "000", 1));
         const std::size_t later = number_on(b, kAt + 2, 1);
         return Stretch{kAt, 1 + later, 2 + later};
       }},
       [](std::vector<std::string> t) {
         t[1000] = "item 1";
         t.insert(t.begin() + 1001, "000");
         return t;
       }},
      {"a Backspace that joins two items",
       {[&](Blocks& b) {
         b[kAt] = item(b[kAt], std::string(b[kAt].text.view()) + std::string(b[kAt + 1].text.view()));
         b.erase(b.begin() + kAt + 1);
         const std::size_t later = number_on(b, kAt + 1, -1);
         return Stretch{kAt, 2 + later, 1 + later};
       }},
       [](std::vector<std::string> t) {
         t[1000] += t[1001];
         t.erase(t.begin() + 1001);
         return t;
       }},
      {"a Return, then a Return on the empty item",
       {[&](Blocks& b) {
          b.insert(b.begin() + kAt + 1, item(b[kAt], "", 1));
          const std::size_t later = number_on(b, kAt + 2, 1);
          return Stretch{kAt, 1 + later, 2 + later};
        },
        [&](Blocks& b) {
          b[kAt + 1] = nd::BlockData(nd::BlockType::paragraph());
          const std::size_t later = number_on(b, kAt + 2, -1);
          return Stretch{kAt + 1, 1 + later, 1 + later};
        }},
       [](std::vector<std::string> t) { return t; }},
  };
  for (const int from : {1, 7}) {
    const auto text_of = [&](const std::vector<std::string>& items) {
      std::string text = "Intro.\n\n";
      for (std::size_t k = 0; k < items.size(); ++k) text += std::to_string(from + k) + ". " + items[k] + "\n";
      return text + "\nAfter.\n";
    };
    std::vector<std::string> items;
    for (int k = 0; k < kItems; ++k) items.push_back("item " + std::to_string(k));
    const std::string text = text_of(items);
    for (const Case& c : cases) {
      SCOPED_TRACE("from " + std::to_string(from) + ", " + c.name);
      DocumentSource s(text, nd::kExtendedMode);
      BlockList list;
      s.hand_blocks_to(list);
      const std::uint64_t reads = s.whole_reads();
      std::vector<SharedText> earlier;
      for (std::size_t k = 0; k < c.steps.size(); ++k) {
        Blocks blocks = list.all();
        const Stretch at = c.steps[k](blocks);
        earlier.push_back(s.shared());
        list.assign(blocks);
        const std::uint64_t read_apart = s.bytes_read_apart();
        const DocumentSource::Outcome out = s.splice_stretch(list, at.first, at.old_count, at.new_count);
        const auto* refused = std::get_if<nd::SourceEditError>(&out);
        ASSERT_TRUE(std::holds_alternative<DocumentSource::Applied>(out))
            << "step " << k << (refused ? ": refused at block " + std::to_string(refused->block) + ", kind " +
                                              std::to_string(static_cast<int>(refused->kind))
                                        : std::string());
        ASSERT_TRUE(parse_and_lists_current(s)) << "step " << k;
        // A few items read again, of a list of some 30 KB.
        EXPECT_LT(s.bytes_read_apart() - read_apart, 1024u) << "step " << k;
      }
      EXPECT_EQ(s.text(), text_of(c.items(items)));
      EXPECT_EQ(s.whole_reads(), reads);
      while (!earlier.empty()) {
        const std::optional<DocumentSource::BlockStretch> read = s.take_text(earlier.back());
        earlier.pop_back();
        ASSERT_TRUE(read) << "undo: read whole";
        ASSERT_TRUE(parse_and_lists_current(s)) << "undo";
      }
      EXPECT_EQ(s.text(), text);
      EXPECT_EQ(s.whole_reads(), reads);
    }
  }
}

// Long lists parted in two and joined again, at random places (among the
// first few items too, which leaves a short list over a long one): a blank
// line and a paragraph typed into an item or after it, a blank line in the
// middle of an item's text, a line of another marker, and the undo of each
// (the source given back its earlier text). The kept parse is a fresh one
// after every step, and many steps read a few items only.
TEST(DocumentSourceSplices, LongListsPartedAndJoinedAgainKeepTheParseAFreshOne) {
  const auto list_of = [](const std::function<std::string(int)>& item) {
    std::string out = "Intro.\n\n";
    for (int k = 0; k < 400; ++k) out += item(k);
    return out + "\nAfter.\n";
  };
  const std::pair<const char*, std::string> lists[] = {
      {"bullets", list_of([](int k) { return "- item " + std::to_string(k) + "\n"; })},
      {"numbers", list_of([](int k) { return std::to_string(k + 1) + ". item " + std::to_string(k) + "\n"; })},
      {"numbers from 7", list_of([](int k) { return std::to_string(k + 7) + ". item " + std::to_string(k) + "\n"; })},
      {"numbers all 1)", list_of([](int k) { return "1) item " + std::to_string(k) + "\n"; })},
      {"tasks", list_of([](int k) { return std::string(k % 2 ? "- [x] " : "- [ ] ") + std::to_string(k) + "\n"; })},
      {"nested", list_of([](int k) { return std::string(2 * (k % 3), ' ') + "- level " + std::to_string(k) + "\n"; })},
      {"numbers nested in bullets",
       list_of([](int k) { return (k % 2 ? "   1. level " : "- level ") + std::to_string(k) + "\n"; })},
      {"loose", list_of([](int k) { return "* loose " + std::to_string(k) + "\n\n"; })},
      {"loose at two places", list_of([](int k) { return "- item " + std::to_string(k) + (k % 150 == 7 ? "\n\n" : "\n"); })},
      {"items of two lines", list_of([](int k) { return "- first " + std::to_string(k) + "\n  second\n"; })},
  };
  static const std::string_view parting[] = {"\n\nBetween", "\n\n", "\n\nBetween\n", "\n* other"};
  // Where the keys go: anywhere in the list, or among its first few items,
  // which a parting leaves as a short list over a long one.
  struct Region {
    const char* name;
    double from, to;  // of the text
  };
  static const Region regions[] = {{"anywhere", 0.1, 0.9}, {"near the top", 0.0, 0.015}};
  std::size_t few = 0, steps_taken = 0;
  for (const Region& region : regions) {
    for (const auto& [name, text] : lists) {
      SCOPED_TRACE(std::string(region.name) + ", " + name);
      std::mt19937 rng(4242);
      DocumentSource s(text, nd::kExtendedMode);
      (void)s.parse();
      std::vector<SharedText> earlier;
      std::string steps;
      for (int step = 0; step < 40; ++step) {
        std::optional<DocumentSource::BlockStretch> read;
        if (!earlier.empty() && std::uniform_int_distribution<int>(0, 2)(rng) == 0) {
          steps += "undo ";
          read = s.take_text(earlier.back());
          earlier.pop_back();
        } else {
          // In the line of a random item, at its end or inside its text.
          const std::string& t = s.text();
          std::size_t at = t.find('\n', random_offset(rng, t, static_cast<std::size_t>(t.size() * region.from),
                                                      static_cast<std::size_t>(t.size() * region.to)));
          if (std::uniform_int_distribution<int>(0, 1)(rng) == 0) at -= std::min<std::size_t>(at, 3);
          const std::string_view with = parting[std::uniform_int_distribution<std::size_t>(0, std::size(parting) - 1)(rng)];
          steps += "{" + std::to_string(at) + " \"" + std::string(with) + "\"} ";
          earlier.push_back(s.shared());
          read = s.replace_reading_roots({at, at}, with);
        }
        ++steps_taken;
        if (read && read->old_end - read->first <= 8) ++few;
        ASSERT_TRUE(parse_and_lists_current(s)) << steps;
      }
    }
  }
  // A list made loose, or parted into a tight part and a loose one, is
  // read whole; so is a list left short.
  EXPECT_GT(few, steps_taken / 3);
}

// Keys at random on the last lines of a long list that ends the text: line
// breaks, letters and markers typed there, bytes taken away (the line break
// that ends the text too), and undos. The kept parse is a fresh one after
// every step, the lists' shapes too, and most steps read the last items
// only.
TEST(DocumentSourceSplices, KeysAtTheEndOfALongListThatEndsTheTextKeepTheParseAFreshOne) {
  const auto list_of = [](const std::string& before, const std::function<std::string(int)>& item, bool break_at_end) {
    std::string out = before;
    for (int k = 0; k < 400; ++k) out += item(k);
    if (!break_at_end) out.pop_back();
    return out;
  };
  const auto bullet = [](int k) { return "- item " + std::to_string(k) + "\n"; };
  const std::pair<const char*, std::string> lists[] = {
      {"bullets", list_of("", bullet, true)},
      {"bullets, no line break at the end", list_of("", bullet, false)},
      {"bullets after a paragraph", list_of("Intro.\n\n", bullet, true)},
      {"numbers", list_of("", [](int k) { return std::to_string(k + 1) + ". item " + std::to_string(k) + "\n"; }, true)},
      {"numbers all 1)", list_of("", [](int k) { return "1) item " + std::to_string(k) + "\n"; }, true)},
      {"tasks", list_of("", [](int k) { return std::string(k % 2 ? "- [x] " : "- [ ] ") + std::to_string(k) + "\n"; },
                        true)},
      {"loose", list_of("", [](int k) { return "* loose " + std::to_string(k) + "\n\n"; }, true)},
      {"nested", list_of("", [](int k) { return std::string(2 * (k % 3), ' ') + "- level " + std::to_string(k) + "\n"; },
                         true)},
      {"numbers nested in bullets",
       list_of("", [](int k) { return (k % 2 ? "  1. level " : "- level ") + std::to_string(k) + "\n"; }, true)},
      {"items of two lines", list_of("", [](int k) { return "- first " + std::to_string(k) + "\n  second\n"; }, true)},
  };
  static const std::string_view typed[] = {"\n", "x", " ", "- ", "\n\n", "  ", "    ", "\t", "1. ", "```", "> ", "# ", "\n- new"};
  std::size_t few = 0, steps_taken = 0;
  for (const auto& [name, text] : lists) {
    SCOPED_TRACE(name);
    std::mt19937 rng(977);
    DocumentSource s(text, nd::kExtendedMode);
    (void)s.parse();
    std::vector<SharedText> earlier;
    std::string steps;
    for (int step = 0; step < 40; ++step) {
      std::optional<DocumentSource::BlockStretch> read;
      if (!earlier.empty() && std::uniform_int_distribution<int>(0, 3)(rng) == 0) {
        steps += "undo ";
        read = s.take_text(earlier.back());
        earlier.pop_back();
      } else {
        // Within the last 30 bytes: a few typed there, or one or two taken away.
        const std::string& t = s.text();
        const std::size_t at = t.size() - std::min<std::size_t>(t.size(), std::uniform_int_distribution<std::size_t>(0, 30)(rng));
        const bool cut = std::uniform_int_distribution<int>(0, 3)(rng) == 0 && at < t.size();
        const std::size_t end = cut ? std::min(t.size(), at + std::uniform_int_distribution<std::size_t>(1, 2)(rng)) : at;
        const std::string_view with = cut ? std::string_view() : typed[std::uniform_int_distribution<std::size_t>(0, std::size(typed) - 1)(rng)];
        steps += "{" + std::to_string(at) + ".." + std::to_string(end) + " \"" + std::string(with) + "\"} ";
        earlier.push_back(s.shared());
        read = s.replace_reading_roots({at, end}, with);
      }
      ++steps_taken;
      if (read && read->old_end - read->first <= 8) ++few;
      ASSERT_TRUE(parse_and_lists_current(s)) << steps;
    }
  }
  EXPECT_GT(few, steps_taken / 2);
}

// Keys at random near the end of two texts whose end a re-read of the last
// items reads with care: a long list with a note's reference above it and
// the note's definition after it, and a deep outline into whose LF lines
// CR LF line breaks are typed. Return, Return Return, blank lines and quote
// markers typed and taken away in the last items and between the list and
// what follows, the last lines made other blocks, and undos, through a
// block's re-read or the source's: the kept parse is a fresh one after
// every step.
TEST(DocumentSourceSplices, KeysNearTheEndOfANotedListOrAMixedOutlineKeepTheParseAFreshOne) {
  std::string noted = "Text[^1]\n\n", outline;
  for (int k = 0; k < 100; ++k) {
    noted += "- item " + std::to_string(k) + "\n";
    outline += std::string(2 * (k % 8), ' ') + "- level " + std::to_string(k) + "\n";
  }
  noted += "\n[^1]: n\n";
  const std::pair<const char*, std::string> texts[] = {{"a noted list", noted}, {"a deep outline", outline}};
  const auto shown = [](const std::string& with) {
    std::string out;
    for (char c : with) out += c == '\n' ? std::string("\\n") : c == '\r' ? std::string("\\r") : std::string(1, c);
    return out;
  };
  static const std::string_view typed[] = {"x", " ", "\n", "\n\n", "\r\n", "\r\n\r\n", "- ", "  ", "# ", "> ", "```", "1. ", "\n  > ", "  \r\n"};
  for (const auto& [name, text] : texts) {
    for (unsigned seed = 1; seed <= 10; ++seed) {
      SCOPED_TRACE(std::string(name) + ", seed " + std::to_string(seed));
      std::mt19937 rng(seed);
      std::optional<DocumentSource> s(std::in_place, text, nd::kExtendedMode);
      (void)s->parse();
      std::vector<SharedText> earlier;
      std::string steps;
      for (int step = 0; step < 40; ++step) {
        if (!earlier.empty() && std::uniform_int_distribution<int>(0, 3)(rng) == 0) {
          steps += "undo ";
          s->take_text(earlier.back());
          earlier.pop_back();
        } else {
          // Within the last 40 bytes: a few typed there, or one or two taken away.
          const std::string& t = s->text();
          const std::size_t at = t.size() - std::min<std::size_t>(t.size(), std::uniform_int_distribution<std::size_t>(0, 40)(rng));
          const bool cut = std::uniform_int_distribution<int>(0, 3)(rng) == 0 && at < t.size();
          const std::size_t end = cut ? std::min(t.size(), at + std::uniform_int_distribution<std::size_t>(1, 2)(rng)) : at;
          const std::string with(cut ? std::string_view() : typed[std::uniform_int_distribution<std::size_t>(0, std::size(typed) - 1)(rng)]);
          const bool in_block = std::uniform_int_distribution<int>(0, 1)(rng) == 0;
          steps += std::string(in_block ? "block" : "source") + "{" + std::to_string(at) + ".." + std::to_string(end) + " \"" + shown(with) + "\"} ";
          earlier.push_back(s->shared());
          if (!in_block || !reread_edited_range(s, {at, end}, with)) s->replace_reading_roots({at, end}, with);
        }
        const ::testing::AssertionResult current = parse_and_lists_current(*s);
        EXPECT_TRUE(current) << steps;
        if (!current) break;
      }
    }
  }
}

// An edit at a place of a text found by a needle: `cut` bytes taken away
// at the needle's end and `with` put there.
struct NeedleEdit {
  const char* name;
  std::string text;
  std::string needle;  // the edit starts at its end
  std::size_t cut;     // bytes taken away there
  std::string with;
};

// Makes `c` in a document source of its text (as a block's edit is read
// again, or else as an edit of the source), and checks the text and that
// the kept parse is a fresh one.
void expect_needle_edit_reads_as_fresh(const NeedleEdit& c, bool in_block) {
  const std::size_t at = c.text.find(c.needle);
  ASSERT_NE(at, std::string::npos);
  const nd::TextRange range{at + c.needle.size(), at + c.needle.size() + c.cut};
  std::optional<DocumentSource> s(std::in_place, c.text, nd::kExtendedMode);
  (void)s->parse();
  if (!in_block || !reread_edited_range(s, range, c.with)) s->replace_reading_roots(range, c.with);
  std::string want = c.text;
  want.replace(range.start, c.cut, c.with);
  ASSERT_EQ(s->text(), want);
  EXPECT_TRUE(parse_and_lists_current(*s));
}

// The shortest edits the keys above found to leave a kept parse that a
// fresh one is not, one row each: a note's label taken away where its
// definition's text is a block of its own (no record of the definition
// tells the re-read of it, and the reference above the list reads as text
// now), and an empty quote in the last item of a long list (its block has no
// node's number, so a read to the list's end left it behind beside the one
// read). In a block and in the source.
TEST(DocumentSourceSplices, EditsNearTheEndOfALongListThatKeysFoundAmiss) {
  std::string items, outline;
  for (int k = 0; k < 20; ++k) items += "- item " + std::to_string(k) + "\n";
  for (int k = 0; k < 100; ++k) outline += std::string(2 * (k % 8), ' ') + "- level " + std::to_string(k) + "\n";
  const std::string noted = "Text[^1]\n\n" + items + "\n[^1]: 1. n\n";
  const std::string eight(8, ' ');
  using Case = NeedleEdit;
  const Case cases[] = {
      {"a note's label taken away, its text a numbered list", noted, "\n\n[", 2, ""},
      {"a note's label taken away, its text a bullet list", "Text[^1]\n\n" + items + "\n[^1]: - n\n", "\n\n[", 2, ""},
      {"a note's label changed", noted, "\n\n[^", 1, "2"},
      {"the colon after a note's label taken away", noted, "\n\n[^1]", 1, ""},
      {"a note's label typed where its reference stands", "Text[^1]\n\n" + items + "\n[]: 1. n\n", "\n\n[", 0, "^1"},
      {"a blank line before an empty quote joined to it", items + "  \n  >\n", "item 19\n  ", 1, ""},
      {"a CR LF blank line before an empty quote joined to it", items + "  \r\n  >\n", "item 19\n  ", 2, ""},
      {"the CR of a blank line before an empty quote taken away", items + "  \r\n  >\n", "item 19\n  ", 1, ""},
      {"the same with a paragraph after the list", items + "  \n  >\n\nAfter.\n", "item 19\n  ", 1, ""},
      {"a blank line typed before an empty quote", items + "  >\n", "item 19\n", 0, "  \n"},
      {"a CR LF blank line before an empty quote in a deep outline joined to it",
       outline + eight + "\r\n" + eight + ">\r\n", "level 99\n" + eight, 2, ""},
      {"its CR taken away", outline + eight + "\r\n" + eight + ">\n", "level 99\n" + eight, 1, ""},
  };
  for (const Case& c : cases) {
    for (const bool in_block : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (in_block ? ", in a block" : ", in the source"));
      expect_needle_edit_reads_as_fresh(c, in_block);
    }
  }
}

// Keys in a heading right above a long block (an outline under one item, a
// quote, a table, fenced code): the heading alone is read again, since no
// line after a heading's reads otherwise for it; a heading made a paragraph
// (or a paragraph line above) reads the block too. The kept parse is a fresh
// one every time.
TEST(DocumentSourceSplices, KeysInAHeadingRightAboveALongBlockReadTheHeadingAlone) {
  std::string outline = "- Root\n", quote, table = "| a | b |\n|---|---|\n", code = "```\n";
  for (int k = 0; k < 2000; ++k) {
    outline += "  - child " + std::to_string(k) + "\n";
    quote += "> line " + std::to_string(k) + "\n";
    table += "| " + std::to_string(k) + " | x |\n";
    code += "line " + std::to_string(k) + "\n";
  }
  code += "```\n";
  struct Edit {
    const char* name;
    const char* find;  // the edit replaces `cut` bytes after the end of this
    std::size_t cut;
    const char* with;
    bool few;
  };
  const Edit edits[] = {
      {"a letter in the heading", "# Tit", 0, "x", true},
      {"the heading's text taken away", "# ", 5, "", true},
      {"a deeper heading", "#", 0, "#", true},
      {"the heading made a paragraph", "\n\n", 2, "", false},
      {"a paragraph line made a heading", "\n\nTitle", 0, "\nWords", false},
  };
  for (const auto& [shape, body] : std::vector<std::pair<std::string, std::string>>{
           {"outline", outline}, {"quote", quote}, {"table", table}, {"code", code}}) {
    for (const Edit& e : edits) {
      SCOPED_TRACE(shape + ": " + e.name);
      const std::string text = "Intro.\n\n# Title\n" + body + "\nAfter.\n";
      std::optional<DocumentSource> s(std::in_place, text, nd::kExtendedMode);
      (void)s->parse();
      const std::size_t at = text.find(e.find) + std::strlen(e.find);
      const std::uint64_t before = s->bytes_read_apart();
      if (!reread_edited_range(s, {at, at + e.cut}, e.with)) {
        ASSERT_TRUE(s->replace_reading_roots({at, at + e.cut}, e.with));
      }
      if (e.few) {
        EXPECT_LT(s->bytes_read_apart() - before, 100u);
      }
      DocumentSource copy = *s;
      EXPECT_TRUE(parse_is_current(copy));
    }
  }
}

// A document read with a long list at its top level: the list is given
// room in the tree for new items, the tree reading the same, and Returns
// and lines typed in it keep the parse a fresh one.
TEST(DocumentSourceSplices, ALongListReadWithRoomForItemsTakesThemAsBefore) {
  std::string text = "# Title\n\n";
  for (int k = 0; k < 5000; ++k) text += "- item " + std::to_string(k) + "\n";
  text += "\nAfter.\n";
  nd::ParsedDocument parse = nd::parse_markdown_with_mode(text, nd::kExtendedMode);
  const nd::ParsedDocument fresh = nd::parse_markdown_with_mode(text, nd::kExtendedMode);
  room_for_a_long_list(parse);
  EXPECT_TRUE(parse.structure == fresh.structure);
  std::optional<DocumentSource> s(std::in_place, text, nd::kExtendedMode, std::move(parse));
  BlockList blocks;
  s->hand_blocks_to(blocks);
  for (const char* start : {"item 0", "item 2500", "item 4999", "item 1"}) {
    SCOPED_TRACE(start);
    std::size_t i = 0;
    while (i < blocks.size() && !blocks[i].text.view().starts_with(start)) ++i;
    ASSERT_LT(i, blocks.size());
    const std::string t(blocks[i].text.view());
    blocks.writable(i).text = t.substr(0, 3);
    blocks.insert(i + 1, nd::BlockData{blocks[i].block_type, t.substr(3), {}, {}});
    ASSERT_TRUE(std::holds_alternative<DocumentSource::Applied>(s->splice_stretch(blocks, i, 1, 2)));
    DocumentSource copy = *s;
    ASSERT_TRUE(parse_is_current(copy));
  }
  const std::size_t at = s->text().find("- item 3000");
  ASSERT_TRUE(source_edit_keeps_parse(s, {at, at}, "- typed\n"));
}

// A long list read with room for new items keeps that room through keys
// typed at the top of the text (in its first item, in a paragraph over it,
// in a paragraph that parts it, and the parting undone): items then added at
// its end go into the list's child list where it stands, and the kept parse
// is a fresh one.
TEST(DocumentSourceSplices, ALongListKeepsItsRoomThroughKeysAtTheTop) {
  std::string items;
  for (int k = 0; k < 5000; ++k) items += "- item " + std::to_string(k) + "\n";
  struct Key {
    std::string after;  // typed after the first place this ends
    std::string with;
    bool undo = false;  // the source given back the text before the keys
  };
  struct Habit {
    const char* name;
    std::string text;
    std::vector<Key> keys;
  };
  const Habit habits[] = {
      {"letters in the first item", items, {{"- item 0", "a"}, {"- item 0a", "b"}, {"- item 0ab", "c"}}},
      {"letters in a paragraph over the list", "Intro.\n\n" + items, {{"Intro", "a"}, {"Introa", "b"}}},
      {"a paragraph typed between the list's parts", items,
       {{"- item 5", "\n\n"}, {"- item 5\n\n", "B"}, {"- item 5\n\nB", "e"}}},
      {"the parting undone", items, {{"- item 5", "\n\n"}, {"- item 5\n\n", "B"}, {"", "", true}}},
  };
  for (const Habit& h : habits) {
    SCOPED_TRACE(h.name);
    nd::ParsedDocument parse = nd::parse_markdown_with_mode(h.text, nd::kExtendedMode);
    room_for_a_long_list(parse);
    std::optional<DocumentSource> s(std::in_place, h.text, nd::kExtendedMode, std::move(parse));
    const SharedText before = s->shared();
    for (const Key& key : h.keys) {
      if (key.undo) {
        const std::uint64_t read = s->bytes_read_apart();
        ASSERT_TRUE(s->take_text(before));
        // The lists read as joined: a few items read again, not the long one.
        EXPECT_LT(s->bytes_read_apart() - read, 100u);
        continue;
      }
      const std::size_t at = s->text().find(key.after) + key.after.size();
      ASSERT_TRUE(s->replace_reading_roots({at, at}, key.with));
    }
    for (int k = 0; k < 3; ++k) {
      SCOPED_TRACE(k);
      const nd::StructureNode* held = s->parse().structure.back().children().data();
      const std::size_t count = s->parse().structure.back().children().size();
      const std::size_t at = s->text().size() - 1;
      ASSERT_TRUE(s->replace_reading_roots({at, at}, "\n- new"));
      EXPECT_EQ(s->parse().structure.back().children().data(), held);
      EXPECT_EQ(s->parse().structure.back().children().size(), count + 1);
    }
    DocumentSource copy = *s;
    EXPECT_TRUE(parse_is_current(copy));
  }
}

// Review lines written into the front matter of a long document (a change
// noted with each key while changes are tracked) read the blocks at the top
// again, not the text; a step back over such a key and its review line
// (undo) reads the front matter and the edited item apart. The kept parse,
// its front matter too, is a fresh one.
TEST(DocumentSourceSplices, ReviewLinesWrittenBesideAnEditReadNoWholeText) {
  std::string text = "---\ntitle: T\n---\n\n# Head\n\n";
  for (int k = 0; k < 5000; ++k) text += "- item " + std::to_string(k) + "\n";
  for (const bool crlf : {false, true}) {
    SCOPED_TRACE(crlf ? "CR LF" : "LF");
    const std::string start = crlf ? with_crlf(text) : text;
    std::optional<DocumentSource> s(std::in_place, start, nd::kExtendedMode);
    s->parse();
    const std::uint64_t whole = s->whole_reads();
    const SharedText before = s->shared();
    nd::FrontMatter fm;
    fm.fields.push_back({"title", "T"});
    for (std::uint64_t k = 0; k < 3; ++k) {
      // A key in an item, then the review line of its change.
      const std::size_t at = s->text().find("- item 4000") + 8;
      ASSERT_TRUE(s->replace_reading_roots({at, at}, "x"));
      fm.revisions.push_back({"* item 4000\n\n", std::nullopt, 4000 + k, nd::RevisionKind::Modified});
      const std::uint64_t read = s->bytes_read_apart();
      const sd::FrontMatterRewrite r = sd::front_matter_rewrite(s->text(), fm, s->line_ending());
      s->replace_noted(r.replaced, r.text);
      EXPECT_LT(s->bytes_read_apart() - read, 200u);
      ASSERT_TRUE(s->parse().front_matter);
      EXPECT_EQ(s->parse().front_matter->revisions.size(), k + 1);
    }
    EXPECT_EQ(s->whole_reads(), whole);
    EXPECT_TRUE(parse_is_current(*s));
    const std::uint64_t read = s->bytes_read_apart();
    s->take_text(before);
    EXPECT_EQ(s->text(), start);
    EXPECT_LT(s->bytes_read_apart() - read, 400u);
    EXPECT_EQ(s->whole_reads(), whole);
    EXPECT_TRUE(parse_is_current(*s));
  }
}

// Edits in the middle of a long list that change what the list is: its
// first number, whether it is tight, where it ends, which items it holds.
// The kept parse reads as a fresh one, the list's shape too.
TEST(DocumentSourceSplices, EditsThatChangeALongListsShapeKeepTheParseAFreshOne) {
  auto list_of = [](const std::string& first, const std::string& line, int count) {
    std::string out = first;
    for (int k = 1; k < count; ++k) out += line + std::to_string(k) + "\n";
    return out;
  };
  const std::string bullets = list_of("- item 0\n", "- item ", 60);
  const std::string numbers = list_of("10. item 0\n", "10. item ", 60);
  const std::string loose_once = list_of("- item 0\n", "- item ", 30) + "- spaced\n\n" + list_of("- x\n", "- item ", 30);
  // An outline under one item, the text of one of its items two spaces
  // after the marker, the item after it four columns in: further in than
  // the outline's markers, short of that text.
  std::string wide = "- Root\n";
  for (int k = 0; k < 40; ++k) wide += (k == 20 ? "  -  wide\n    - after\n" : "  - child " + std::to_string(k) + "\n");
  // A numbered outline under one item that holds a note's definition after
  // it: the item's own leaf stands after the outline among its children,
  // its block's record over the whole item.
  std::string noted = "1. Root\n";
  for (int k = 0; k < 8; ++k) noted += "   " + std::to_string(k + 1) + ". child " + std::to_string(k) + "\n";
  noted += "   [^n]: note\n";
  std::string noted_bullets = "- Root\n";
  for (int k = 0; k < 8; ++k) noted_bullets += "  - child " + std::to_string(k) + "\n";
  noted_bullets += "  [^n]: note\n";
  // Items indented by one more space each, and items whose first content
  // is a list of their own (no text of the item to carry its number).
  std::string stepped, holding;
  for (int k = 0; k < 40; ++k) {
    stepped += std::string(k % 4, ' ') + "+ item " + std::to_string(k) + "\n";
    holding += k % 2 == 0 ? "1. 2) inner " + std::to_string(k) + "\n" : "1. item " + std::to_string(k) + "\n";
  }
  using Case = NeedleEdit;
  const Case cases[] = {
      {"the first number changed", numbers, "1", 1, "9"},
      {"a later number changed", numbers, "10. item 30\n1", 1, "7"},
      {"a blank line between items", bullets, "- item 30", 0, "\n"},
      {"a second paragraph in an item", bullets, "- item 30", 0, "\n\n  more"},
      {"a lazy line under an item", bullets, "- item 30\n", 0, "lazy\n"},
      {"the one blank line taken away", loose_once, "- spaced\n", 1, ""},
      {"an item of the loose list typed into", loose_once, "- item 4", 0, "x"},
      {"a marker changed", bullets, "- item 29\n", 1, "*"},
      {"a marker taken away", bullets, "- item 29\n", 2, ""},
      {"a heading that ends the list", bullets, "- item 29\n", 2, "# "},
      {"an item indented under the one before", bullets, "- item 29\n", 0, "  "},
      {"a fence opened in an item", bullets, "- item 29\n- ", 0, "```"},
      {"an item's text emptied", bullets, "- item 29\n- ", 7, ""},
      {"the last item typed into", bullets, "- item 59", 0, "x"},
      {"the first item typed into", bullets, "- item", 0, "x"},
      {"the indent of the item after the change cut", stepped, "+ item 17", 2, "\n"},
      {"an item's line break cut", stepped, "+ item 17", 1, ""},
      {"an item typed into between ones holding a list", holding, "1. 2) inner 20\n1. it", 0, "x"},
      {"an item made a lazy line after one holding a list", holding, "1. 2) inner 20\n", 3, "    "},
      {"an item added after one holding a list", holding, "1. 2) inner 20\n", 0, "1. new\n"},
      {"an item typed into over an item less far in than its text", wide, "wi", 0, "x"},
      {"a list begun in it", wide, "  -  ", 0, "- "},
      {"an item typed into in an outline under an item holding a note", noted, "child 1", 0, "x"},
      {"a list begun in one of its items", noted, "   2. ", 0, "- "},
      {"an item taken away from such an outline", noted_bullets, "child 1\n", 12, ""},
      {"an item added to it", noted_bullets, "child 1", 0, "\n  - new"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    expect_needle_edit_reads_as_fresh(c, true);
  }
}

}  // namespace
}  // namespace nuv::editor_app::testing
