// Random single-block edits over every CommonMark example and a few real
// documents, with LF and CR LF line endings: each edit is either refused
// without any change, or keeps every byte outside its old range and parses
// back to the edited blocks.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iostream>
#include <random>
#include <span>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "nuv_document/destinations.h"
#include "nuv_document/list_indent.h"
#include "nuv_document/source_edit.h"
#include "nuv_document/splice_region.h"
#include "nuv_document/table_sort.h"
#include "real_document_folder.h"

namespace nuv_document {
namespace {

std::vector<std::string> commonmark_examples() {
  std::ifstream in(std::string(NUV_NPM_DIR) + "/commonmark-spec/spec.txt", std::ios::binary);
  std::vector<std::string> out;
  std::string line, current;
  const std::string fence(32, '`');
  bool in_markdown = false, in_example = false;
  while (std::getline(in, line)) {
    if (!in_example && line.rfind(fence + " example", 0) == 0) {
      in_example = in_markdown = true;
      current.clear();
      continue;
    }
    if (!in_example) continue;
    if (line == fence) {
      in_example = false;
      out.push_back(current);
      continue;
    }
    if (in_markdown && line == ".") in_markdown = false;
    if (!in_markdown) continue;
    std::string replaced;
    for (std::size_t i = 0; i < line.size(); ++i) {
      if (line.compare(i, 3, "\xE2\x86\x92") == 0) {
        replaced += '\t';
        i += 2;
      } else {
        replaced += line[i];
      }
    }
    current += replaced + "\n";
  }
  return out;
}

using test_data::read_file;

std::string to_crlf(std::string_view s) {
  std::string out;
  for (char c : s) {
    if (c == '\n') out += "\r\n";
    else out += c;
  }
  return out;
}

// Every example alone, the real documents, and longer documents made of runs
// of consecutive examples (joined directly and with a blank line between),
// where an edit has neighbours of every kind on both sides.
struct Corpus {
  std::vector<std::string> documents;
  Corpus() {
    std::vector<std::string> examples = commonmark_examples();
    std::vector<std::string> base = examples;
    for (const char* name : {"guide.md", "notes.md", "report.nuv.md"})
      base.push_back(read_file(std::string(NUV_TEST_DATA) + "/" + name));
    constexpr std::size_t kRun = 5;
    for (std::size_t at = 0; at + kRun <= examples.size(); at += kRun) {
      for (const char* joint : {"", "\n"}) {
        std::string d;
        for (std::size_t k = at; k < at + kRun; ++k) d += examples[k] + joint;
        base.push_back(d);
      }
    }
    for (const std::string& d : base) {
      documents.push_back(d);
      documents.push_back(to_crlf(d));
    }
  }
};

const Corpus& corpus() {
  static const Corpus c;
  return c;
}

// The invariant for one edit; returns a description of the violation.
std::string check_edit(std::string_view source, const SourceEdit& e) {
  if (e.old_range.start > e.old_range.end || e.old_range.end > source.size()) return "old range outside";
  if (e.new_range.start != e.old_range.start || e.new_range.end > e.source.size()) return "new range";
  if (std::string_view(e.source).substr(0, e.old_range.start) != source.substr(0, e.old_range.start))
    return "bytes before the range changed";
  if (std::string_view(e.source).substr(e.new_range.end) != source.substr(e.old_range.end))
    return "bytes after the range changed";
  return {};
}

std::string describe(std::string_view source, const char* what, std::size_t i, const std::string& fault) {
  std::string shown(source.substr(0, 200));
  return std::string(what) + " on block " + std::to_string(i) + ": " + fault + "\n--- source:\n" + shown;
}

// Blocks that apply_block_edits compares against: empty paragraphs next to
// real blocks are dropped as it drops them.
std::vector<BlockData> expected_blocks(const ParsedDocument& old, std::vector<BlockData> blocks) {
  auto empty = [](const BlockData& b) {
    return b.block_type.kind == BlockType::Kind::Paragraph && b.text.empty() && b.ranges.empty();
  };
  bool old_empty = false;
  for (std::size_t i = 0; i < old.blocks.size() && i < old.block_sources.size(); ++i)
    if (empty(old.blocks[i]) && old.block_sources[i].start != old.block_sources[i].end) old_empty = true;
  bool any_empty = std::any_of(blocks.begin(), blocks.end(), empty);
  bool any_real = !std::all_of(blocks.begin(), blocks.end(), empty);
  if (blocks.size() >= 2 && !old_empty && any_empty && any_real) std::erase_if(blocks, empty);
  if (blocks.empty()) blocks.push_back(BlockData{});  // parsing never yields no block
  return blocks;
}

// Code read back from a source ends with a line feed.
bool reads_back(const std::vector<BlockData>& parsed, const std::vector<BlockData>& edited) {
  if (parsed.size() != edited.size()) return false;
  for (std::size_t i = 0; i < parsed.size(); ++i) {
    BlockData want = edited[i];
    if (want.block_type.is_code() && parsed[i].text == std::string(want.text) + "\n") want.text.edit() += "\n";
    if (!(parsed[i] == want)) return false;
  }
  return true;
}

// A random edit of one block of a parse: its text, its type, its removal, or
// a sort of its rows (new words for other blocks).
struct RandomEdit {
  std::vector<BlockData> blocks;
  std::size_t i = 0;
  const char* what = "text";
  ChangedBlocks changed;  // the stretch of `blocks` that changed
};

RandomEdit random_edit(const ParsedDocument& doc, std::mt19937& rng) {
  RandomEdit e;
  std::size_t i = e.i = rng() % doc.blocks.size();
  std::vector<BlockData>& blocks = e.blocks = doc.blocks;
  e.changed = {i, i + 1};
  switch (rng() % 4) {
    case 0:
      blocks[i].text.edit() += " edited";
      break;
    case 1:
      e.what = "type";
      if (blocks[i].block_type.kind == BlockType::Kind::Paragraph) blocks[i].block_type = BlockType::heading(2);
      else blocks[i].block_type = BlockType::paragraph();
      break;
    case 2:
      e.what = "remove";
      blocks.erase(blocks.begin() + static_cast<std::ptrdiff_t>(i));
      e.changed = {i, i};
      break;
    default:
      e.what = "sort";
      if (blocks[i].block_type.kind == BlockType::Kind::Table) {
        auto order = table_sort::sorted_row_order(blocks[i].block_type.rows(), 0, true);
        std::vector<std::vector<std::string>> rows;
        for (std::size_t k : order) rows.push_back(blocks[i].block_type.rows()[k]);
        blocks[i].block_type.set_rows(rows);
      } else {
        blocks[i].text = "new words";
        blocks[i].ranges.clear();
      }
  }
  return e;
}

TEST(EditInvariant, RandomSingleBlockEdits) {
  std::mt19937 rng(20261216);
  std::size_t applied = 0, refused = 0;
  for (const std::string& source : corpus().documents) {
    for (ParseMode mode : {kPlainMode, kAlignedMode}) {
      ParsedDocument doc = parse_markdown_with_mode(source, mode);
      if (doc.blocks.empty()) continue;
      for (int round = 0; round < 3; ++round) {
        RandomEdit edit = random_edit(doc, rng);
        const std::vector<BlockData>& blocks = edit.blocks;
        std::size_t i = edit.i;
        const char* what = edit.what;
        SourceEditOutcome r = source_document::apply_block_edits(source, blocks, mode);
        if (auto* e = std::get_if<SourceEdit>(&r)) {
          ++applied;
          std::string fault = check_edit(source, *e);
          if (fault.empty() && !reads_back(parse_markdown_with_mode(e->source, mode).blocks, expected_blocks(doc, blocks)))
            fault = "new source does not parse to the edited blocks:\n" + e->source.substr(0, 200);
          EXPECT_TRUE(fault.empty()) << describe(source, what, i, fault);
        } else if (std::holds_alternative<SourceEditError>(r)) {
          ++refused;
        }
        auto removed = source_document::remove_block(source, i, mode);
        if (removed) {
          std::string fault = check_edit(source, *removed);
          EXPECT_TRUE(fault.empty()) << describe(source, "remove_block", i, fault);
        }
      }
      for (std::size_t i = 0; i < doc.blocks.size(); ++i) {
        if (!doc.blocks[i].block_type.is_list_item()) continue;
        for (bool deeper : {true, false}) {
          SourceEditOutcome r = list_indent::change_list_indent(source, i, deeper, mode);
          if (auto* e = std::get_if<SourceEdit>(&r)) {
            std::string fault = check_edit(source, *e);
            EXPECT_TRUE(fault.empty()) << describe(source, deeper ? "indent" : "outdent", i, fault);
          }
        }
      }
    }
    // Destinations: every destination moved; all or nothing, and the blocks
    // keep their texts.
    auto moved = destinations::rewrite_link_destinations(source, [](std::string_view d) {
      return std::string(d) + "-moved";
    });
    if (moved) {
      ParsedDocument before = parse_markdown_with_mode(source, kExtendedMode);
      ParsedDocument after = parse_markdown_with_mode(*moved, kExtendedMode);
      bool same = before.blocks.size() == after.blocks.size();
      for (std::size_t k = 0; same && k < before.blocks.size(); ++k)
        same = before.blocks[k].text == after.blocks[k].text;
      EXPECT_TRUE(same) << describe(source, "destinations", 0, "block texts changed");
    }
  }
  EXPECT_GT(applied, 0u);
  std::cout << "edits applied: " << applied << ", refused: " << refused << "\n";
}

// What the splice's lookups near an edit rely on: top-level nodes follow
// each other without overlapping, and blocks start in source order but
// inside one top-level node (an item's own block comes after a rule in it).
TEST(EditInvariant, ParsesKeepSourceOrder) {
  for (const std::string& source : corpus().documents) {
    for (ParseMode mode : {kPlainMode, kAlignedMode}) {
      ParsedDocument doc = parse_markdown_with_mode(source, mode);
      std::span<const StructureNode> roots = doc.structure;
      for (std::size_t k = 1; k < roots.size(); ++k)
        EXPECT_LE(roots[k - 1].end, roots[k].start) << "top-level node " << k << "\n--- source:\n" << source;
      std::size_t latest = 0;
      for (std::size_t i = 0; i < doc.block_sources.size(); ++i) {
        std::size_t start = doc.block_sources[i].start;
        if (start < latest) {
          // No top-level node starts between this block and one before it.
          auto node = std::upper_bound(roots.begin(), roots.end(), start,
                                       [](std::size_t at, const StructureNode& n) { return at < n.start; });
          EXPECT_TRUE(node == roots.end() || node->start > latest) << "block " << i << "\n--- source:\n" << source;
        }
        latest = std::max(latest, start);
      }
    }
  }
}

// The splice of an editor that names the blocks it changed gives what the
// splice of the whole block list gives: over the random edits above, over
// stretches named wider than the change, and over edits that insert an empty
// paragraph or a copy of a block.
TEST(EditInvariant, NamedStretchSplicesAsTheWholeList) {
  auto describe = [](const SourceEditOutcome& r) -> std::string {
    if (std::holds_alternative<NoChange>(r)) return "no change";
    if (auto* e = std::get_if<SourceEditError>(&r)) return "refused: " + e->display();
    const SourceEdit& e = std::get<SourceEdit>(r);
    return "edit " + std::to_string(e.old_range.start) + ".." + std::to_string(e.old_range.end) + ":\n" + e.source;
  };
  std::mt19937 rng(20261217);
  std::size_t compared = 0, applied = 0;
  for (const std::string& source : corpus().documents) {
    for (ParseMode mode : {kPlainMode, kAlignedMode}) {
      ParsedDocument doc = parse_markdown_with_mode(source, mode);
      for (int round = 0; round < 3; ++round) {
        RandomEdit edit = random_edit(doc, rng);
        std::vector<std::pair<std::vector<BlockData>, ChangedBlocks>> cases;
        const std::size_t i = edit.i;
        // The same edit named exactly and named with neighbours.
        ChangedBlocks wider{edit.changed.first - std::min<std::size_t>(edit.changed.first, rng() % 3),
                            std::min(edit.blocks.size(), edit.changed.end + rng() % 3)};
        cases.emplace_back(edit.blocks, edit.changed);
        cases.emplace_back(edit.blocks, wider);
        // An empty paragraph after the block, and a copy of the block.
        std::vector<BlockData> with_empty = doc.blocks;
        with_empty.insert(with_empty.begin() + static_cast<std::ptrdiff_t>(i) + 1, BlockData{});
        with_empty[i].text.edit() += " typed";
        cases.emplace_back(std::move(with_empty), ChangedBlocks{i, i + 2});
        std::vector<BlockData> copied = doc.blocks;
        copied.insert(copied.begin() + static_cast<std::ptrdiff_t>(i), doc.blocks[i]);
        cases.emplace_back(std::move(copied), ChangedBlocks{i + 1, i + 2});
        for (const auto& [blocks, changed] : cases) {
          SourceEditOutcome whole = source_document::apply_block_edits(source, doc, blocks, mode);
          SourceSpliceOutcome named = source_document::splice_block_edits(source, doc, blocks, changed, mode);
          SourceEditOutcome built = source_document::with_new_source(source, named);
          std::string a = describe(whole), b = describe(built);
          bool same = a == b && whole == built;
          if (std::holds_alternative<SourceEdit>(whole)) ++applied;
          ++compared;
          EXPECT_TRUE(same) << "blocks " << changed.first << ".." << changed.end << " named\n--- whole list: " << a
                            << "\n--- named stretch: " << b << "\n--- source:\n" << source.substr(0, 300);
        }
      }
    }
  }
  EXPECT_GT(applied, compared / 4);
  std::cout << "named stretches compared: " << compared << ", applied: " << applied << "\n";
}

// The region read-back check against a parse of the whole new source, over
// raw edits of the source bytes: Markdown that opens, closes, joins or
// indents blocks typed anywhere. Whenever the region alone decides, the whole
// parse agrees with it.
void check_region_decisions(const std::vector<std::string>& documents, std::span<const char* const> snippets,
                            int rounds, std::uint32_t seed, std::size_t& decided) {
  auto boundary = [](std::string_view s, std::size_t at) {
    while (at < s.size() && (static_cast<unsigned char>(s[at]) & 0xC0) == 0x80) ++at;
    return at;
  };
  std::mt19937 rng(seed);
  for (const std::string& source : documents) {
    for (ParseMode mode : {kPlainMode, kAlignedMode}) {
      ParsedDocument doc = parse_markdown_with_mode(source, mode);
      const auto& old = doc.blocks;
      const auto& srcs = doc.block_sources;
      for (int round = 0; round < rounds; ++round) {
        std::size_t a = boundary(source, rng() % (source.size() + 1));
        std::size_t b = boundary(source, std::min(source.size(), a + rng() % 6));
        std::string typed = snippets[rng() % snippets.size()];
        std::string edited = source.substr(0, a) + typed + source.substr(b);
        // The old blocks whose source the edit touches stand in for the
        // changed blocks; the whole parse gives their replacement.
        std::size_t first = srcs.size(), end = 0, before = 0;
        for (std::size_t i = 0; i < srcs.size(); ++i) {
          if (srcs[i].start <= a && srcs[i].end > a) {
            first = std::min(first, i);
            end = std::max(end, i + 1);
          } else if (srcs[i].start < b && srcs[i].end > a) {
            first = std::min(first, i);
            end = std::max(end, i + 1);
          }
          if (srcs[i].start < a) before = i + 1;
        }
        if (first >= end) first = end = before;
        std::vector<BlockData> truth = parse_markdown_with_mode(edited, mode).blocks;
        if (truth.size() + (end - first) < old.size()) continue;
        std::span<const BlockData> replacement(truth.data() + first, truth.size() + (end - first) - old.size());
        TextRange touched{a, b};
        if (first < end) touched = {std::min<std::size_t>(a, srcs[first].start), std::max<std::size_t>(b, srcs[end - 1].end)};
        auto verdict = source_document::check_region_read_back(
            source, doc, edited, touched, {a, b}, typed.size(), first, end, replacement, mode,
            [](const BlockData& x, const BlockData& y) { return x == y; });
        if (verdict == source_document::RegionCheck::NotLocal) continue;
        ++decided;
        if (verdict == source_document::RegionCheck::Moved || verdict == source_document::RegionCheck::Parted) {
          // The blocks read back, but the whole parse too puts one elsewhere.
          ParsedDocument whole = parse_markdown_with_mode(edited, mode);
          EXPECT_TRUE(source_document::moved_block(source_document::block_places(doc, 0, old.size()), old,
                                                   source_document::block_places(whole, 0, truth.size()), first, end,
                                                   replacement))
              << "typed \"" << typed << "\" over " << a << ".." << b << "\n--- source:\n" << source;
          continue;
        }
        bool equal = std::equal(old.begin(), old.begin() + static_cast<std::ptrdiff_t>(first), truth.begin()) &&
                     std::equal(old.begin() + static_cast<std::ptrdiff_t>(end), old.end(),
                                truth.end() - static_cast<std::ptrdiff_t>(old.size() - end));
        EXPECT_EQ(verdict == source_document::RegionCheck::Same, equal)
            << "typed \"" << typed << "\" over " << a << ".." << b << "\n--- source:\n" << source
            << "\n--- edited:\n" << edited;
        if (verdict == source_document::RegionCheck::Same && equal) {
          // Every block in its list, item or quote, as the whole parse says.
          ParsedDocument whole = parse_markdown_with_mode(edited, mode);
          EXPECT_FALSE(source_document::moved_block(source_document::block_places(doc, 0, old.size()), old,
                                                    source_document::block_places(whole, 0, truth.size()), first,
                                                    end, replacement))
              << "typed \"" << typed << "\" over " << a << ".." << b << "\n--- source:\n" << source;
        }
      }
    }
  }
}

// Definitions that references of the documents below resolve to, inside and
// outside the region of an edit: duplicate labels (the first wins), labels
// that differ in case only, titles, footnotes (one made only of a list), a
// definition inside a quote.
constexpr const char* kDefinitions =
    "[a]: /one\n[A]: /dup \"dup\"\n\nText [a], [b][] and [^1].\n\n> [q]: /quoted 'in quote'\n\n"
    "[^1]: the note [c]\n\n    more of it [^2]\n\n[b]: <b b> (paren \\) title)\n[c]: /c\n\n[^2]: second\n\n"
    "[^1]: duplicate note\n\n[^4]:\n    - a note that is a list\n\nTail [a] [b] [q] [nope] [^2] [^3].\n";

// Documents that hold definitions: the joined examples with definitions in
// front, in the middle and behind.
std::vector<std::string> documents_with_definitions() {
  std::vector<std::string> out;
  const auto& docs = corpus().documents;
  for (std::size_t k = 0; k < docs.size(); k += 7) {
    const std::string& d = docs[k];
    std::size_t mid = d.find("\n\n", d.size() / 2);
    if (mid == std::string::npos) mid = d.size();
    out.push_back(std::string(kDefinitions) + "\n" + d + "\n[a] and [b] [^2]\n");
    out.push_back(d.substr(0, mid) + "\n\n" + kDefinitions + "\n" + d.substr(mid));
    out.push_back("Head [c] [^1] [q]\n\n" + d + "\n\n" + kDefinitions);
  }
  return out;
}

// The same documents as items of a list, of a list in a quote, of lists
// under items (two and three levels down too), and as paragraphs of a quote
// and of a quote in a quote, with items and paragraphs around them: the region of an edit inside is a few of the container's
// children.
std::vector<std::string> documents_in_containers() {
  std::vector<std::string> out;
  const auto& docs = corpus().documents;
  auto prefixed = [](std::string_view d, std::string_view first, std::string_view rest) {
    std::string t(first);
    for (std::size_t i = 0; i < d.size(); ++i) {
      t += d[i];
      if (d[i] == '\n' && i + 1 < d.size()) t += rest;
    }
    return t;
  };
  for (std::size_t k = 0; k < docs.size(); k += 5) {
    const std::string& d = docs[k];
    if (d.find('\r') != std::string::npos) continue;
    out.push_back("- a\n- b\n" + prefixed(d, "- ", "  ") + "\n- c\n- d\n");
    out.push_back("1. a\n2. b\n" + prefixed(d, "3. ", "   ") + "\n4. c\n5. d\n");
    out.push_back("> a\n>\n> b\n>\n" + prefixed(d, "> ", "> ") + "\n>\n> c\n>\n> d\n");
    out.push_back("> q\n>\n> 1. a\n> 2. b\n" + prefixed(d, "> 3. ", ">    ") + "\n> 4. c\n> 5. d\n");
    out.push_back("> q\n>\n> > a\n> >\n> > b\n> >\n" + prefixed(d, "> > ", "> > ") + "\n> >\n> > c\n");
    // Among the items of a list under an item, and of one under that.
    out.push_back("- Root\n  - a\n  - b\n" + prefixed(d, "  - ", "    ") + "\n  - c\n  - d\n- next\n");
    out.push_back("1. Root\n   - a\n   - b\n   - c\n     * x\n     * y\n" + prefixed(d, "     * ", "       ") +
                  "\n     * z\n   - d\n");
    // Further in: two levels down, text after the list, and three levels
    // down, numbered; their lines read from the column of the text above.
    out.push_back("- Root\n  - child\n    - a\n    - b\n" + prefixed(d, "    - ", "      ") +
                  "\n    - c\n    - d\n  - next\n\n  More of it.\n- last\n");
    out.push_back("1. Root\n   1. child\n      1. a\n      2. b\n" + prefixed(d, "      3. ", "         ") +
                  "\n      4. c\n      5. d\n");
    // Among the items of a list loose far from them, at the top level and
    // under an item.
    out.push_back("- a\n\n- b\n- c\n- d\n" + prefixed(d, "- ", "  ") + "\n- e\n- f\n- g\n");
    out.push_back("- Root\n  - a\n\n  - b\n  - c\n" + prefixed(d, "  - ", "    ") + "\n  - d\n  - e\n  - f\n");
    // The first and the last child of a list or quote, with text around.
    out.push_back("P\n\n" + prefixed(d, "- ", "  ") + "\n- c\n- d\n\nQ\n");
    out.push_back("P\n\n1. a\n2. b\n" + prefixed(d, "3. ", "   ") + "\n\nQ\n");
    out.push_back(prefixed(d, "> ", "> ") + "\n>\n> c\n>\n> d\n\nQ\n");
    out.push_back("P\n\n> a\n>\n> b\n>\n" + prefixed(d, "> ", "> ") + "\n");
  }
  return out;
}

TEST(EditInvariant, RegionReadBackAgreesWithWholeParse) {
  static const char* const kSnippets[] = {
      "```",  "~~~\n", "\n",    "\n\n", "- ",  "1. ",      "> ",  "    ", "\t",  "===\n", "---\n", "<div>\n",
      "<!-- ", "-->",  "|---|\n", "| a |", "$$",  "*",        "[x] ", "\\",  "  ",  "# ",    "\r\n", "word",
      "\n- a\n", "\n    code\n", "<!-- nuv:align=center -->\n", "[a]: /u\n", "[^1]"};
  std::size_t decided = 0;
  check_region_decisions(corpus().documents, kSnippets, 4, 7, decided);
  std::size_t plain = decided;
  // References that resolve or not, definitions and footnotes typed
  // anywhere in documents that hold definitions.
  static const char* const kReferences[] = {
      "[a]",      "[b][]",   "[A][c]", "[nope]", "[^1]",    "[^2]",  "[^3]",      "[a]: /new\n", "\n[a]: /u\n\n",
      "[^3]: n\n", "\n\n[^1]: x\n", "]",     "[",      "]: ",     "\n",   "\n\n",      "> ",          "    ",
      "```",      "<div>\n", "- ",     "word",   "[q]",     "\\",    "[c]: <x>\n", "[^4]"};
  check_region_decisions(documents_with_definitions(), kReferences, 6, 11, decided);
  EXPECT_GT(plain, 0u);
  EXPECT_GT(decided, plain);
  std::size_t contained = 0;
  check_region_decisions(documents_in_containers(), kSnippets, 6, 13, contained);
  EXPECT_GT(contained, 0u);
  std::cout << "region decisions inside lists and quotes: " << contained << "\n";
  std::cout << "region decisions checked: " << plain << " plain, " << decided - plain << " with definitions\n";
}

}  // namespace
}  // namespace nuv_document
