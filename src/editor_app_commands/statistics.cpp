// The document's plain text and word count, the focused text target and the
// find matches over the blocks.
#include "editor_app_commands/commands.h"
#include "text_analysis/text_analysis.h"

namespace editor_app_commands {

namespace be = block_editor;
using K = nd::BlockType::Kind;

namespace {

// The separator depends on `out` holding text, not on a piece having come before: "", "b" gives
// "b", while "a", "", "b" gives "a\n\nb".
void add_piece(std::string& out, std::string_view piece) {
  if (!out.empty()) out.push_back('\n');
  out.append(piece);
}

// Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), so the six bytes of "Мир"
// give 3. The line feeds between pieces count too.
std::size_t scalar_count(std::string_view text) {
  std::size_t n = 0;
  for (unsigned char c : text) n += (c & 0xC0) != 0x80;
  return n;
}

// The cached (words, characters) of the current content revision.
const std::pair<std::size_t, std::size_t>& counts(EditorApp& e, ui::App& app) {
  // A text change that leaves `content_revision` as it was keeps the old counts.
  if (!e.statistics_cache || e.statistics_cache->first != e.content_revision) {
    const std::string text = document_plain_text(e, app);
    e.statistics_cache.emplace(e.content_revision,
                               std::pair{text_analysis::count_words(text), scalar_count(text)});
  }
  // The reference points into the cache, so it must not be held past the next refill.
  return e.statistics_cache->second;
}

}  // namespace

std::string document_plain_text(EditorApp& e, ui::App& app) {
  std::string out;
  for (const auto& handle : e.block_editors) {
    const be::BlockEditor& b = handle.read(app);
    if (b.block_type.kind != K::Table) {
      add_piece(out, b.text);
    } else if (b.has_table_cells()) {
      // Once a table has cell inputs, their text is read in place of the block type's headers and
      // rows.
      for (const auto& row : b.table().table_rows)
        for (const auto& cell : row) add_piece(out, cell.read(app).text);
    } else {
      for (const auto& h : b.block_type.headers()) add_piece(out, h);
      for (const auto& row : b.block_type.rows())
        for (const auto& cell : row) add_piece(out, cell);
    }
  }
  return out;
}

std::size_t document_word_count(EditorApp& e, ui::App& app) { return counts(e, app).first; }
std::size_t document_character_count(EditorApp& e, ui::App& app) { return counts(e, app).second; }

FocusedTextTarget focused_text_target(EditorApp& e, ui::Window& window, ui::App& app) {
  FocusedTextTarget t;
  if (e.source_editor && e.source_editor.read(app).focus_handle().contains_focused(window)) {
    t.kind = FocusedTextTarget::Kind::MarkupEditor;
    return t;
  }
  // Unset handles are skipped before they are read.
  for (auto* field : {&e.document_path_input, &e.find_input, &e.replace_input, &e.header_input, &e.footer_input})
    if (*field && field->read(app).focus_handle.is_focused(window)) {
      t.kind = FocusedTextTarget::Kind::TextInput;
      t.input = *field;
      return t;
    }
  // Unlike `command_block`, this neither falls back to the last focused block nor updates
  // `focused_block`.
  for (std::size_t i = 0; i < e.block_editors.size(); ++i)
    if (e.block_editors[i].read(app).focus_handle.contains_focused(window)) {
      t.kind = FocusedTextTarget::Kind::BlockEditor;
      t.block = i;
      return t;
    }
  return t;
}

// Matches come in text order with byte offsets into their own text: "B" in {"ab", "", "bab"} gives
// {0,1,2}, {2,0,1}, {2,2,3}.
std::vector<text_search::DocumentMatch> collect_find_matches(const std::vector<std::string_view>& texts,
                                                             std::string_view query) {
  std::vector<text_search::DocumentMatch> out;
  const text_search::Finder finder(query);
  for (std::size_t i = 0; i < texts.size(); ++i)
    for (const auto& m : finder.find(texts[i])) out.push_back({i, m.start, m.end});
  return out;
}

}  // namespace editor_app_commands
