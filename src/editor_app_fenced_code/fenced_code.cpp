// The code-block command and the code-language panel of the main window.
#include "editor_app_fenced_code/fenced_code.h"

#include <algorithm>
#include <map>
#include <memory>

#include "app_ui/app_ui.h"
#include "block_editor/block_editor.h"
#include "nuv_document/lib.h"
#include "nuv_editor/source_editor.h"
#include "text_input/text_input.h"
#include "theme/palette.h"

namespace editor_app_fenced_code {

namespace ea = nuv::editor_app;
namespace be = block_editor;
using K = nd::BlockType::Kind;
using Ctx = ui::Context<EditorApp>;
using theme::Slot;

namespace {

// What the window keeps for this feature: the regions of the last parsed
// revision, the region and revision the panel was filled for, and whether
// the language field is listened to.
struct WindowState {
  // The number is the content revision the regions were parsed from; a different revision makes
  // them stale.
  std::optional<std::pair<std::uint64_t, std::vector<CodeRegion>>> regions;
  // Holds the region's start offset and the content revision at the moment the field was filled.
  // It is empty while no code region is at the caret.
  std::optional<std::pair<std::size_t, std::uint64_t>> panel_target;
  bool subscribed = false;
};

// One global serves the whole application, so entries are keyed by window id to keep each window's
// cache and panel target apart.
struct States {
  std::map<ui::WindowId, WindowState> by_window;
};

// Creates the global and the window's entry on first use, so callers need no setup. References to
// entries of a std::map stay valid when others are inserted, which lets a caller keep the result
// while helpers call this again.
WindowState& state(const EditorApp& e, ui::App& app) {
  if (!app.has_global<States>()) app.set_global(States{});
  return app.global<States>().by_window[e.window_id];
}

// Compares plain ASCII values, so the locale has no influence and the bytes of multi-byte UTF-8
// characters never count as space.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Narrows a view from both ends and copies once at the end. Text made only of spaces becomes an
// empty string.
std::string trim(std::string_view s) {
  while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
  return std::string(s);
}

// The block whose editor holds the focus, else the remembered one.
std::optional<std::size_t> caret_block(EditorApp& e, ui::Window& window, ui::App& app) {
  // Focus is asked first because the remembered index may lag behind it. While the language field
  // has the focus no block editor matches, so the remembered block answers; that is how the panel
  // keeps its block while a language is typed.
  for (std::size_t i = 0; i < e.block_editors.size(); ++i)
    if (e.block_editors[i].read(app).focus_handle.contains_focused(window)) return i;
  return e.focused_block;
}

void exit_focus_mode(EditorApp& e, ui::Window& window, Ctx& cx) {
  if (!e.focus_mode) return;
  // The hook runs while focus_mode is still true, and the flag is cleared afterwards even when no
  // hook is installed.
  const auto* hooks = cx.app().try_global<ea::EditorAppHooks>();
  if (hooks && hooks->exit_focus_mode) hooks->exit_focus_mode(e, window, cx);
  e.focus_mode = false;
}

// After the command: focus mode off, the inspector shown on its Text tab,
// where the language panel of the block under the caret is.
void show_language_panel(EditorApp& e, ui::Window& window, Ctx& cx) {
  exit_focus_mode(e, window, cx);
  e.show_right_sidebar = true;
  e.inspector_tab = ea::InspectorTab::Text;
  cx.notify();
}

// The command in a code block: the panel shown and its field focused.
void show_language_field(EditorApp& e, ui::Window& window, Ctx& cx) {
  show_language_panel(e, window, cx);
  e.focus_on_next_frame(e.code_language_input.read(cx.app()).focus_handle, window, cx);
}

// Called at every render of the panel, so the per-window flag keeps one Enter from applying the
// language several times.
void subscribe_language_field(EditorApp& e, Ctx& cx) {
  WindowState& s = state(e, cx.app());
  if (s.subscribed) return;
  s.subscribed = true;
  e.subscriptions.push_back(cx.subscribe<text_input::TextInputEvent>(
      e.code_language_input,
      [](EditorApp& self, const ui::Entity<text_input::TextInput>&, const text_input::TextInputEvent& event, Ctx& c) {
        // Other events of the field, such as typing, change nothing in the document; only
        // submitting does.
        if (event != text_input::TextInputEvent::Submitted) return;
        // The callback receives no window, so it is looked up by id, and nothing is applied when
        // the lookup finds none.
        if (ui::Window* window = c.app().window(self.window_id)) apply_code_language(self, *window, c);
      }));
}

}  // namespace

// Takes the language out of a fence's info string: " cpp title=x" gives "cpp". An empty or blank
// string gives an empty result, because both indexes stop at the end.
std::string first_info_word(std::string_view info) {
  std::size_t a = 0;
  while (a < info.size() && is_space(info[a])) ++a;
  std::size_t b = a;
  while (b < info.size() && !is_space(info[b])) ++b;
  return std::string(info.substr(a, b - a));
}

// Keeps document order, and block_index is the position in the parsed block list. Kinds other than
// fenced code and Mermaid yield no region, so a plain CodeBlock is left out.
std::vector<CodeRegion> collect_code_regions(const nd::ParsedDocument& parsed) {
  std::vector<CodeRegion> out;
  // Blocks and source ranges are parallel lists; the shorter length bounds the loop so that
  // neither is read past its end.
  const std::size_t n = std::min(parsed.blocks.size(), parsed.block_sources.size());
  for (std::size_t i = 0; i < n; ++i) {
    const nd::BlockType& type = parsed.blocks[i].block_type;
    const nd::BlockSourceRange& range = parsed.block_sources[i];
    if (type.kind == K::FencedCodeBlock) out.push_back({i, type.info(), range.start, range.end});
    else if (type.kind == K::Mermaid) out.push_back({i, "mermaid", range.start, range.end});
  }
  return out;
}

// Needs an exact match of the start offset and an info that is set; a region merely containing the
// offset does not count.
std::optional<nd::code_regions::FencedCodeRegion> region_starting_at(
    const std::vector<nd::code_regions::FencedCodeRegion>& regions, std::size_t start) {
  for (const auto& r : regions)
    if (r.range.start == start && r.info) return r;
  return std::nullopt;
}

// Widens a selection to whole lines and returns the replacement with its range, leaving the source
// alone. In "a\nb\nc" with the caret at 2, the range is 2 to 4, the text is "```\nb\n```\n" and
// the new caret is 2 + 3 + 1 = 6, just before "b".
LineWrap wrap_lines_in_fence(std::string_view source, std::size_t start, std::size_t end) {
  // Offsets past the text are pulled back to its size, and end is never left before start, so the
  // substr and index below stay in range.
  start = std::min(start, source.size());
  end = std::clamp(end, start, source.size());
  // The search begins one byte before start, so a line break standing at start itself ends the
  // current line and does not open it. At offset 0 there is no earlier byte, and the line starts
  // at 0.
  const std::size_t before = start == 0 ? std::string_view::npos : source.rfind('\n', start - 1);
  const std::size_t line_start = before == std::string_view::npos ? 0 : before + 1;
  std::size_t line_end = end;
  // A selection that already ends just after a line break stops there, so the following line is
  // not drawn in. An empty selection at the start of a line fails the first test and takes that
  // whole line.
  if (!(end > line_start && source[end - 1] == '\n')) {
    const std::size_t next = source.find('\n', end);
    line_end = next == std::string_view::npos ? source.size() : next + 1;
  }
  // A single CRLF anywhere in the source makes the added lines use CRLF; otherwise they use a bare
  // line feed.
  const std::string_view eol = source.find("\r\n") != std::string_view::npos ? "\r\n" : "\n";
  const std::string_view lines = source.substr(line_start, line_end - line_start);
  // A fence is closed by a run of backticks at least as long as its opening one, so the longest
  // run inside the lines is measured. Lines containing three in a row get a fence of four, and
  // lines with none get the minimum of three.
  std::size_t longest = 0, run = 0;
  for (char c : lines) {
    run = c == '`' ? run + 1 : 0;
    longest = std::max(longest, run);
  }
  const std::string fence(std::max<std::size_t>(3, longest + 1), '`');
  // The closing fence must start on its own line. A last line without a break gets one, and so
  // does an empty selection of lines, which leaves one blank line between the fences.
  const std::string_view closing_break = !lines.empty() && lines.back() == '\n' ? "" : eol;
  LineWrap wrap;
  wrap.from = line_start;
  wrap.to = line_end;
  wrap.text.append(fence).append(eol).append(lines).append(closing_break).append(fence).append(eol);
  // The caret goes to the first byte after the opening fence line, counted in the text as it will
  // be after the replacement.
  wrap.caret = line_start + fence.size() + eol.size();
  return wrap;
}

// Picks the text that region offsets refer to. In Source view the editor's own text comes first,
// as it may differ from the stored source; the document is written out as Markdown only when no
// stored source exists.
std::string current_source_text(EditorApp& e, ui::App& app) {
  if (e.view_mode == ea::ViewMode::Source) return e.source_editor_text(app);
  if (e.markdown_source) return e.markdown_source->text();
  return e.document_markdown(app);
}

// Finds the code region by block index in the block views and by byte offset in Source view. A
// usable stored parse is read directly; otherwise the whole text is parsed and cached. Region ends
// are exclusive: in a region from 10 to 20, a caret at 20 is outside.
std::optional<CodeRegion> code_region_at_cursor(EditorApp& e, ui::Window& window, ui::App& app) {
  const bool source = e.view_mode == ea::ViewMode::Source;
  std::optional<std::size_t> block;
  if (!source) {
    block = caret_block(e, window, app);
    if (!block || *block >= e.block_editors.size()) return std::nullopt;
    const K kind = e.block_editors[*block].read(app).block_type.kind;
    if (kind != K::FencedCodeBlock && kind != K::CodeBlock) return std::nullopt;
    // Remembering the block here lets caret_block still find it once the focus has moved to the
    // language field.
    e.focused_block = *block;
  }
  // The window's parse of its source serves while it is the text shown:
  // only the blocks at the caret are looked at, so that the panel asking
  // at every frame costs the same in a document of any size.
  if (e.markdown_source && e.markdown_source->mode() == e.parse_mode() &&
      (!source || e.source_editor_holds_source(app))) {
    const ea::DocumentSource& parsed = *e.markdown_source;
    auto region_at = [&](std::size_t i, const nd::BlockSourceRange& range) -> std::optional<CodeRegion> {
      const nd::BlockData* b = parsed.parsed_block(i);
      if (!b) return std::nullopt;
      const nd::BlockType& type = b->block_type;
      if (type.kind == K::FencedCodeBlock) return CodeRegion{i, type.info(), range.start, range.end};
      if (type.kind == K::Mermaid) return CodeRegion{i, "mermaid", range.start, range.end};
      return std::nullopt;
    };
    // One block: its record is read where it stands, leaving a pending
    // shift of the records after an edit pending.
    if (!source) {
      const std::optional<nd::BlockSourceRange> range = parsed.block_source(*block);
      return range ? region_at(*block, *range) : std::nullopt;
    }
    const std::size_t caret = e.source_editor.read(app).cursor_offset();
    if (parsed.records_nest_of()) {
      // A code block holds no other block, so when the records nest the
      // one holding the caret is the last to start at or before it.
      const std::optional<nd::BlockSourceRange> r = parsed.last_record_starting_by(caret);
      return r && caret < r->end ? region_at(r->index, *r) : std::nullopt;
    }
    // Without nesting, several records may cover the caret, so the scan goes past one that is not
    // code and returns the first that is.
    const std::vector<nd::BlockSourceRange>& ranges = parsed.block_sources();
    auto region_of = [&](std::size_t i) { return region_at(i, ranges[i]); };
    for (std::size_t i = 0; i < ranges.size(); ++i)
      if (ranges[i].start <= caret && caret < ranges[i].end)
        if (std::optional<CodeRegion> r = region_of(i)) return r;
    return std::nullopt;
  }
  // Taken when there is no stored source, its parse mode differs, or the Source editor's text is
  // not the stored one. The full parse runs again only when the content revision changes, not at
  // every frame.
  WindowState& s = state(e, app);
  if (!s.regions || s.regions->first != e.content_revision) {
    const std::string text = current_source_text(e, app);
    s.regions = std::pair{e.content_revision, collect_code_regions(nd::parse_markdown_with_mode(text, e.parse_mode()))};
  }
  const std::vector<CodeRegion>& regions = s.regions->second;
  if (source) {
    const std::size_t caret = e.source_editor.read(app).cursor_offset();
    for (const CodeRegion& r : regions)
      if (r.start <= caret && caret < r.end) return r;
    return std::nullopt;
  }
  for (const CodeRegion& r : regions)
    if (r.block_index == *block) return r;
  return std::nullopt;
}

// Entry point installed as the hook for the command. It does nothing unless the Source editor or a
// block is focused, a test create_code_block does not repeat for Source view.
void set_code_block(EditorApp& e, ui::Window& window, Ctx& cx) {
  if (e.view_mode == ea::ViewMode::Source) {
    if (!e.source_editor.read(cx.app()).focus_handle().is_focused(window)) return;
  } else if (!e.focused_block_index(window, cx)) {
    return;
  }
  create_code_block(e, window, cx);
}

// Inside an existing code region nothing is wrapped again: the command leads to the language
// field, or shows a status for Mermaid. Elsewhere it fences the selected lines in Source view or
// changes the type of the focused block.
void create_code_block(EditorApp& e, ui::Window& window, Ctx& cx) {
  ui::App& app = cx.app();
  if (!e.ensure_editable(ea::kDocumentEditAction, kCreatingCodeBlock, cx)) return;
  if (auto region = code_region_at_cursor(e, window, app)) {
    if (first_info_word(region->info) == "mermaid") {
      e.set_status(kUseDiagramForMermaid, ea::StatusKind::Warning);
      cx.notify();
      return;
    }
    show_language_field(e, window, cx);
    return;
  }
  if (e.view_mode == ea::ViewMode::Source) {
    const auto& editor = e.source_editor.read(app);
    const auto [a, b] = editor.selected_range();
    // The wrap is computed from the text before the edit, so its range must be applied before
    // anything else changes the editor.
    const LineWrap wrap = wrap_lines_in_fence(editor.text(), a, b);
    // The Source editor reports the change like a typed edit.
    e.source_editor.update(app, [&](source_editor::MarkupEditor& m, ui::Context<source_editor::MarkupEditor>& c) {
      m.replace_byte_range(wrap.from, wrap.to, wrap.text, c);
      // The caret offset counts in the new text, so it can be set only after the replacement.
      m.select_range(wrap.caret, wrap.caret, c);
    });
  } else {
    const std::optional<std::size_t> index = e.focused_block_index(window, cx);
    if (!index || *index >= e.block_editors.size()) return;
    nd::BlockData block = e.blocks_as_edited(app)[*index];
    // The document model keeps a fenced block's code with its closing line
    // break; without it the block would not read back as written.
    std::string code = block.text.take();
    if (!code.empty() && code.back() != '\n') code += '\n';
    block.block_type = nd::BlockType::fenced_code_block("");
    block.text = std::move(code);
    block.ranges.clear();
    // The check comes before the undo step and the change to the editor, so a refusal leaves both
    // as they were and only shows its reason.
    if (auto refusal = e.block_change_refusal(*index, std::move(block), app)) {
      e.set_status(std::string(kCodeBlockNotCreated) + *refusal, ea::StatusKind::Warning);
      cx.notify();
      return;
    }
    // Recorded before the block editor is changed, so that undo has the earlier state to return
    // to.
    e.record_undo_step(app);
    // The block announces the change and the window splices it like a typed one.
    e.block_editors[*index].update(app, [&](be::BlockEditor& b, ui::Context<be::BlockEditor>& c) {
      b.block_type = nd::BlockType::fenced_code_block("");
      b.ranges.clear();
      b.set_document_text(code);
      b.layout_cache.reset();
      c.emit(be::BlockEditorEvent{be::events::TextChanged{}});
      c.notify();
    });
    e.focus_block(*index, window, cx);
  }
  // A new block keeps the caret, so that typing goes on in it; the panel
  // only invites a language.
  show_language_panel(e, window, cx);
}

// Runs from both the Apply button and Enter in the field. The new source is computed first; Source
// view then gets it as one replacement, while the block views rebuild the document from it and
// restore the selection.
void apply_code_language(EditorApp& e, ui::Window& window, Ctx& cx) {
  ui::App& app = cx.app();
  if (!e.ensure_editable(ea::kDocumentEditAction, kChangingCodeLanguage, cx)) return;
  const std::optional<CodeRegion> region = code_region_at_cursor(e, window, app);
  if (!region) return;
  const WindowState& s = state(e, app);
  // The field's text belongs to the region and revision it was filled for. If the caret has
  // reached another region or the content has changed since, applying it could rename the wrong
  // block, so nothing happens.
  if (!s.panel_target || *s.panel_target != std::pair{region->start, e.content_revision}) return;
  const std::string language = trim(e.code_language_input.read(app).text);
  const std::string source = current_source_text(e, app);
  // The same flag goes to the change and to the check of its result, so both read the text under
  // one syntax.
  const bool full_syntax = e.parse_mode() != nd::kPlainMode;
  const auto change = nd::code_regions::change_code_language(source, region->start, language, full_syntax);
  if (!change) {
    e.set_status(kLanguageRefused, ea::StatusKind::Warning);
    cx.notify();
    return;
  }
  const std::size_t from = change->range.start, to = change->range.end;
  // Submitting the language already present ends here, before an undo step, an edit or a status
  // message.
  if (source.compare(from, to - from, change->text) == 0) return;
  std::string next = source;
  next.replace(from, to - from, change->text);
  if (e.view_mode == ea::ViewMode::Source) {
    const auto [a, b] = e.source_editor.read(app).selected_range();
    // Maps an offset from the old text to the new one. With "c" at 3 to 4 replaced by "cpp",
    // offset 3 stays, 4 becomes 6 and 10 becomes 12. An offset inside the replaced range goes to
    // the end of the new text.
    const auto moved = [&](std::size_t at) {
      if (at <= from) return at;
      if (at <= to) return from + change->text.size();
      return at + change->text.size() - (to - from);
    };
    // One edit of the Source editor: the window records it like a typed one.
    e.source_editor.update(app, [&](source_editor::MarkupEditor& m, ui::Context<source_editor::MarkupEditor>& c) {
      m.replace_byte_range(from, to, change->text, c);
      m.select_range(moved(a), moved(b), c);
    });
    e.source_editor.read(app).focus_handle().focus(window);
  } else {
    const std::optional<std::size_t> index = caret_block(e, window, app);
    if (!index || *index >= e.block_editors.size()) return;
    // The changed text is parsed before the document is touched. Unless a fenced region still
    // starts at the same offset, the method returns with no undo step recorded.
    const auto regions = nd::code_regions::fenced_code_regions(next, full_syntax);
    const auto changed = region_starting_at(regions, region->start);
    if (!changed) return;
    // Read before the document is replaced, because it is put back into the editor found at this
    // index afterwards.
    const be::Selection selection = e.block_editors[*index].read(app).selection;
    e.record_undo_step(app);
    e.replace_document_from_markdown(next, cx);
    e.mark_changed();
    // The index was checked against the old document, so it is checked again against the editors
    // and blocks present after the replacement.
    if (*index < e.block_editors.size() && *index < e.blocks().size()) {
      e.track_edited_blocks(*index, e.blocks()[*index], cx);
      e.block_editors[*index].update(app, [&](be::BlockEditor& b, ui::Context<be::BlockEditor>& c) {
        // Both ends are limited to the new text's length: a selection from 12 to 15 in a text of
        // 10 bytes becomes 10 to 10.
        b.selection = be::Selection{std::min(selection.start, b.text.size()), std::min(selection.end, b.text.size())};
        c.notify();
      });
    }
    e.refresh_history_baseline(app);
    // Source view reads its text from this editor, so it is given the same source as the rebuilt
    // document.
    e.set_source_editor_text(next, true, app);
    e.focus_block(*index, window, cx);
  }
  e.set_status(kLanguageUpdated, ea::StatusKind::Success);
  cx.notify();
}

// Returns no element when the caret is in no code region or in a Mermaid one. Otherwise it fills
// the field when its target changes and builds the panel around it.
std::optional<ui::AnyElement> render_code_language_panel(EditorApp& e, ui::Window& window, Ctx& cx) {
  ui::App& app = cx.app();
  subscribe_language_field(e, cx);
  WindowState& s = state(e, app);
  const std::optional<CodeRegion> region = code_region_at_cursor(e, window, app);
  if (!region) {
    // Clearing the target makes apply_code_language refuse until the field is filled again, and
    // makes the next region found refill it.
    s.panel_target.reset();
    return std::nullopt;
  }
  if (first_info_word(region->info) == "mermaid") return std::nullopt;
  const std::pair<std::size_t, std::uint64_t> target{region->start, e.content_revision};
  // Refilling only on a changed target keeps typed text from being overwritten at each frame. For
  // a region at 40 in revision 7, further frames leave the field alone; revision 8 sets it again
  // from the document.
  if (s.panel_target != target) {
    s.panel_target = target;
    const bool dark = e.dark_appearance;
    e.code_language_input.update(app, [&](text_input::TextInput& input, ui::Context<text_input::TextInput>& c) {
      input.set_text(first_info_word(region->info), text_input::Placement::SelectAll, c);
      input.set_dark(dark, c);
    });
  }
  const theme::InterfacePalette p = theme::palette_for(e.dark_appearance);
  const float size = p.text_sizes[4];
  // The click handler holds a weak handle, so the button does not keep the editor alive.
  const ui::WeakEntity<EditorApp> weak = cx.weak_entity();
  ui::Div apply = app_ui::styled_button(p, false)
                      .id("code-language-apply")
                      .child("Apply")
                      .on_click([weak](const ui::ClickEvent&, ui::Window& w, ui::App& a) {
                        (void)weak.update(a, [&](EditorApp& ed, Ctx& c) { apply_code_language(ed, w, c); });
                      });
  apply = app_ui::tooltip_text(std::move(apply), p, std::string(kApplyTooltip));
  const bool source = e.view_mode == ea::ViewMode::Source;
  return ui::AnyElement(ui::div()
                            .id("code-language-panel")
                            .p(ui::px(6))
                            .rounded(4)
                            .border(1)
                            .border_color(p[Slot::border])
                            .bg(p[Slot::page_bg])
                            .child(ui::div()
                                       .flex()
                                       .flex_col()
                                       .gap(ui::px(8))
                                       .child(ui::div()
                                                  .text_size(size)
                                                  .text_color(p[Slot::text_muted])
                                                  .child(std::string(kPanelCaption)))
                                       .child(ui::div()
                                                  .flex()
                                                  .flex_row()
                                                  .items_center()
                                                  .gap(ui::px(8))
                                                  .max_w(ui::px(420))
                                                  .child(ui::div().flex_1().child(ui::view(e.code_language_input)))
                                                  .child(std::move(apply)))
                                       .child(ui::div()
                                                  .text_size(size)
                                                  .text_color(p[Slot::text_muted])
                                                  .child(std::string(source ? kSourceHint : kBlockHint)))));
}

// Wraps the document renderer installed at this moment, so that renderer must be registered first;
// without one only the command is installed. Each further call would wrap the result once more.
void install_fenced_code(ui::App& app) {
  if (!app.has_global<ea::EditorAppHooks>()) app.set_global(ea::EditorAppHooks{});
  ea::EditorAppHooks& h = app.global<ea::EditorAppHooks>();
  h.set_code_block = set_code_block;
  auto document = h.render_document;
  if (!document) return;
  h.render_document = [document](EditorApp& e, ui::Window& w, Ctx& cx) -> ui::AnyElement {
    ui::AnyElement canvas = document(e, w, cx);
    const bool source = e.view_mode == ea::ViewMode::Source;
    if (source && e.focus_mode) return canvas;
    // In Pages and Flow the inspector's Text tab shows the panel when the
    // program has an inspector.
    const auto* hooks = cx.app().try_global<ea::EditorAppHooks>();
    // Looked up at each render, so an inspector registered after this installation still counts.
    if (!source && hooks && hooks->has_inspector) return canvas;
    std::optional<ui::AnyElement> panel = render_code_language_panel(e, w, cx);
    if (!panel) return canvas;
    // Source view places the panel above the canvas, which takes the remaining height and may
    // shrink to zero. The other views lay it over the top right corner, so the canvas keeps its
    // full size.
    if (source)
      return ui::div()
          .size_full()
          .flex()
          .flex_col()
          .child(ui::div().flex_none().p(ui::px(8)).child(std::move(*panel)))
          .child(ui::div().flex_1().min_h(ui::px(0)).child(std::move(canvas)));
    return ui::div()
        .relative()
        .size_full()
        .child(std::move(canvas))
        .child(ui::div().absolute().top(ui::px(8)).right(ui::px(16)).w(ui::px(300)).child(std::move(*panel)));
  };
}

}  // namespace editor_app_fenced_code
