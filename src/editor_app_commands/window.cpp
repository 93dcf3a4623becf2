// The window's appearance and page setup, its preferences, the spelling
// commands, the edit lock and where a paste goes.
#include <algorithm>
#include <cmath>

#include "app_state/settings.h"
#include "document_style/document_style.h"
#include "document_style/front_matter.h"
#include "editor_app/input_rules.h"
#include "editor_app/rescale.h"
#include "editor_app/window_style.h"
#include "editor_app_commands/commands.h"
#include "editor_app_document_file/style_association.h"
#include "editor_modes/window_modes.h"
#include "nuv_document/lib.h"
#include "nuv_document/state.h"
#include "page_geometry/page_geometry.h"
#include "spellcheck/spellcheck.h"

namespace editor_app_commands {

namespace ea = nuv::editor_app;
namespace be = block_editor;

namespace {

// The blocks are drawn inside the window's view: the window's notify, which
// every caller makes, draws the blocks in view again (a notify of each block
// would only queue the same redraw once per block).
void for_each_block(EditorApp& e, ui::App& app, auto f) {
  for (const auto& b : e.block_editors)
    b.update(app, [&](be::BlockEditor& blk, ui::Context<be::BlockEditor>& c) { f(blk, c); });
}

// Returns a view into the caller's text, not a copy, so it must not outlive that text. For "
// a.md\n" the first kept index is 1 and the last is 4, which gives the four characters "a.md".
std::string_view trimmed(std::string_view s) {
  const auto first = s.find_first_not_of(" \t\r\n");
  // Text that is empty or all whitespace ends here; substr with npos as its start would throw.
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

// Unsaved-changes state stale; a rich document (or a native path) carries the
// style in its front matter, whose style keys are generated afresh from the
// window's style (none when the style is not embedded or is the default), so
// the source, and a document read back from it, carries the style shown.
void refresh_source_after_style_change(EditorApp& e, ui::Context<EditorApp>& cx) {
  e.unsaved_changes_cache = 2;
  // A plain document at a path that is not native has no front matter to carry the style, so only
  // the cache above is touched. The path is trimmed because it comes from an editable field.
  if (!e.rich_document && !nd::is_native_document_path(trimmed(e.document_path(cx.app())))) return;
  if (e.markdown_source) {
    const nd::FrontMatter fm =
        document_style::metadata_with_style(e.review_front_matter(), ea::window_style(e), e.style_embedded);
    // The new front matter is spliced into a copy and assigned only when the text differs, so a
    // style change that leaves the front matter as it was does not touch the kept source.
    std::string rewritten = nd::source_document::replace_front_matter(e.markdown_source->text(), fm);
    if (rewritten != e.markdown_source->text()) e.markdown_source->assign(std::move(rewritten));
  }
  // Comes after the kept source is rewritten, so the source view is not refreshed from stale front
  // matter.
  if (e.view_mode == ea::ViewMode::Source) e.sync_source_from_blocks(true, cx);
}

// The page header and footer fields show their text in the document font.
void header_and_footer_follow_family(EditorApp& e, ui::App& app) {
  for (auto* field : {&e.header_input, &e.footer_input})
    if (*field)
      field->update(app, [&](text_input::TextInput& t, ui::Context<text_input::TextInput>& c) {
        if (t.font_family != e.document_font_family) t.set_font_family(e.document_font_family, c);
      });
}

}  // namespace

// ---- Appearance and page setup ------------------------------------------------------

void push_style_to_blocks(EditorApp& e, ui::App& app) { ea::restyle_blocks(e, app); }

// Finds the zoom that shows the page at its real size: the display's pixels per millimetre times
// the paper's width in millimetres, divided by the page's unscaled width. With 1920 px over 480 mm
// (4 px per mm), a 210 mm paper and a page width of 700, the result is 4 * 210 / 700 = 1.2.
// Whatever cannot be measured or looks implausible gives 1, so the result is finite and lies from
// 0.65 to 3.
float physical_scale_for(std::uint32_t paper, float custom_width, const std::optional<ea::DisplayMetrics>& display) {
  const auto size = render_page_sheet::PaperSize::from_setting(paper, custom_width);
  const auto mm = render_page_sheet::paper_millimetres(size);
  // A size without a millimetre measure has no physical width to match and keeps scale 1.
  if (!mm) return 1.0f;
  float candidate = 1.0f;
  // The reported size has to be finite and plausible before it is divided: a width of 0 mm would
  // otherwise give an infinite density.
  if (display && std::isfinite(display->width_px) && display->width_px > 0 && std::isfinite(display->width_mm) &&
      display->width_mm >= 100 && display->width_mm <= 2000) {
    const float per_mm = display->width_px / display->width_mm;
    const float page = render_page_sheet::page_width(size);
    // isnormal turns away zero, subnormal, infinite and NaN page widths, and the second test turns
    // away negative ones, so the division is well defined.
    if (per_mm >= 2 && per_mm <= 16 && std::isnormal(page) && page > 0) candidate = per_mm * mm->first / page;
  }
  // An out-of-range scale falls back to 1 instead of being clamped to the nearer limit: 3.2
  // becomes 1, not 3.
  if (!std::isfinite(candidate) || candidate < 0.65f || candidate > 3.0f) candidate = 1.0f;
  return candidate;
}

// Reads the paper fields and display metrics from the window, so a caller that changes them must
// store them first.
void page_zoom_for_paper(EditorApp& e, ui::Context<EditorApp>& cx) {
  const float candidate = physical_scale_for(e.paper_size, e.custom_paper_width, e.display_metrics);
  // A difference within float's machine epsilon counts as no change, which spares the blocks a
  // rescale and the window a redraw.
  if (std::fabs(candidate - e.physical_page_scale) <= 1.1920929e-7f) return;
  e.physical_page_scale = candidate;
  ea::rescale_blocks(e, cx.app());
  cx.notify();
}

void set_paper_size(EditorApp& e, std::uint32_t paper, float custom_width, ui::Context<EditorApp>& cx) {
  if (!e.ensure_editable(ea::kDocumentEditAction, kChangingPaperSize, cx)) return;
  // Values above 6 become 6, which also keeps the narrowing to eight bits further down lossless.
  e.paper_size = std::min<std::uint32_t>(paper, 6);
  e.custom_paper_width = custom_width;
  e.mark_changed();
  const be::PaperSize size{static_cast<std::uint8_t>(e.paper_size), e.custom_paper_width};
  for_each_block(e, cx.app(), [&](be::BlockEditor& b, ui::Context<be::BlockEditor>&) {
    b.change_settings([&](be::EditorSettings& s) { s.paper_size = size; });
  });
  // Needs the paper fields stored above, since the scale is worked out from them.
  page_zoom_for_paper(e, cx);
  // The zoom step notifies only when the scale changed; two papers can share a scale, so the
  // redraw is requested here as well.
  cx.notify();
}

void change_font_size(EditorApp& e, float step, ui::Context<EditorApp>& cx) {
  if (!e.ensure_editable(ea::kDocumentEditAction, kChangingFontSize, cx)) return;
  // Must run before the size changes, while the layout still matches what the reader sees.
  remember_reading_position(e, cx);
  e.style_preset = 4;
  // The size stays between 10 and 32: 31.5 with a step of 1 gives 32, not 32.5.
  e.base_font_size = std::clamp(e.base_font_size + step, 10.0f, 32.0f);
  e.mark_changed();
  // The blocks take the new style before the source is refreshed, because in source view that
  // refresh is made from the blocks.
  push_style_to_blocks(e, cx.app());
  refresh_source_after_style_change(e, cx);
  cx.notify();
}

void set_document_font(EditorApp& e, std::string_view family, ui::Context<EditorApp>& cx) {
  if (!e.ensure_editable(ea::kDocumentEditAction, kChangingFont, cx)) return;
  e.style_preset = 4;
  e.document_font_family = document_style::normalize_font_family(family);
  // Reads the normalized family from the window, so it has to follow the assignment above.
  header_and_footer_follow_family(e, cx.app());
  e.mark_changed();
  push_style_to_blocks(e, cx.app());
  refresh_source_after_style_change(e, cx);
  cx.notify();
}

void set_style_storage(EditorApp& e, ui::Context<EditorApp>& cx) {
  if (!e.ensure_editable(ea::kDocumentEditAction, kChangingStyleStorage, cx)) return;
  // Tested only when embedding is about to be switched on; switching it off is possible for any
  // path.
  if (!e.style_embedded && !nd::is_native_document_path(e.document_path(cx.app()))) {
    e.set_status(kEmbeddedNeedsRich, ea::StatusKind::Warning);
    cx.notify();
    return;
  }
  // Flipped before the refresh, which reads the flag to decide whether style keys go into the
  // front matter.
  e.style_embedded = !e.style_embedded;
  refresh_source_after_style_change(e, cx);
  cx.notify();
}

void install_document_style(EditorApp& e, const document_style::DocumentStyle& style, ui::App& app) {
  ea::install_window_style(e, style);
  // Runs after the install, so the fields are compared with the family the window now holds.
  header_and_footer_follow_family(e, app);
}

// Shared part of the two style commands. It neither asks the edit gate nor refreshes the source
// nor notifies; both callers do that around it.
void apply_document_style_to_blocks(EditorApp& e, const document_style::DocumentStyle& style,
                                    ui::Context<EditorApp>& cx) {
  remember_reading_position(e, cx);
  install_document_style(e, style, cx.app());
  e.mark_changed();
  ++e.edit_generation;
  push_style_to_blocks(e, cx.app());
}

void apply_library_style(EditorApp& e, std::string_view name, const document_style::DocumentStyle& style,
                         ui::Context<EditorApp>& cx) {
  if (!e.ensure_editable(ea::kDocumentEditAction, kChangingDocumentStyle, cx)) return;
  // Cleared before the source is refreshed, so the style keys are left out of the front matter.
  // The library style is tied to the document by the association saved below instead.
  e.style_embedded = false;
  e.style_name = std::string(name);
  apply_document_style_to_blocks(e, style, cx);
  refresh_source_after_style_change(e, cx);
  const std::string path(trimmed(e.document_path(cx.app())));
  // An untitled document has no lasting path to key an association on. A failed save only warns:
  // the style stays applied in the window.
  if (!nd::state::is_untitled_document_name(path))
    if (auto stored = ea::document_file::save_style_association(path, name); !stored)
      e.set_status(std::string(kStyleAssociationNotSaved) + stored.error(), ea::StatusKind::Warning);
  cx.notify();
}

// Leaves style_embedded as it is, so a document that embeds its style gets the new one written
// into its front matter. Returns false only when the edit gate refuses, before anything has
// changed.
bool apply_document_style(EditorApp& e, const document_style::DocumentStyle& style, ui::Context<EditorApp>& cx) {
  if (!e.ensure_editable(ea::kDocumentEditAction, kChangingDocumentStyle, cx)) return false;
  e.style_name = "default";
  apply_document_style_to_blocks(e, style, cx);
  refresh_source_after_style_change(e, cx);
  cx.notify();
  return true;
}

// ---- Window settings ----------------------------------------------------------------------

void save_settings(EditorApp& e, ui::Context<EditorApp>& cx) {
  // Saving window settings ends the first-load presentation, as an unlock request does.
  e.first_load_reading_presentation = false;
  editor_modes::save_view_settings(e, cx);
}

void change_markdown_input_rules(EditorApp& e, bool enabled, ui::Context<EditorApp>& cx) {
  ea::share_markdown_input_rules(e, enabled, cx);
  // Loads the stored settings afresh and changes one field, so the other stored settings are
  // written back as they were. If saving fails the rule still holds in the window, with a warning.
  app_state::AppSettings stored = app_state::load_settings();
  stored.markdown_input_rules = enabled;
  if (auto saved = app_state::save_settings(stored); !saved)
    e.set_status(std::string(editor_modes::kSettingsNotSaved) + saved.error().message, ea::StatusKind::Warning);
  cx.notify();
}

void set_dark_appearance(EditorApp& e, bool dark, ui::Context<EditorApp>& cx) {
  ui::App& app = cx.app();
  e.dark_appearance = dark;
  // Fields that have not been created are skipped by the test in the loop.
  for (auto* field : {&e.document_path_input, &e.find_input, &e.replace_input, &e.header_input, &e.footer_input,
                      &e.reviewer_input, &e.comment_input, &e.link_text_input, &e.link_url_input,
                      &e.mermaid_help_input, &e.code_language_input})
    if (*field)
      field->update(app, [&](text_input::TextInput& t, ui::Context<text_input::TextInput>& c) { t.set_dark(dark, c); });
  if (e.source_editor)
    e.source_editor.update(app, [&](source_editor::MarkupEditor& s, ui::Context<source_editor::MarkupEditor>& c) {
      // This setter gets no context, unlike the one of the text fields, so the redraw is requested
      // separately.
      s.set_dark(dark);
      c.notify();
    });
  for_each_block(e, app, [&](be::BlockEditor& b, ui::Context<be::BlockEditor>& c) {
    b.change_settings([&](be::EditorSettings& s) { s.dark = dark; });
    // A table's cells are text fields of their own: they follow the block.
    if (const be::TablePart* part = b.table_if_any())
      for (const auto& row : part->table_rows)
        for (const auto& cell : row)
          cell.update(c.app(),
                      [&](text_input::TextInput& t, ui::Context<text_input::TextInput>& tc) { t.set_dark(dark, tc); });
  });
  e.status_message.clear();
  cx.notify();
}

void set_toolbar_display_mode(EditorApp& e, std::uint8_t mode, ui::Context<EditorApp>& cx) {
  // Modes above 2 become 2, before the save, so an out-of-range value is not stored.
  e.toolbar_display_mode = std::min<std::uint8_t>(mode, 2);
  save_settings(e, cx);
  cx.notify();
}

void change_mermaid_layout_policy(EditorApp& e, bool adapt_to_page, ui::Context<EditorApp>& cx) {
  // Choosing the current policy again must not mark the document changed or write the settings.
  if (adapt_to_page == e.mermaid_adapt_to_page) return;
  e.mermaid_adapt_to_page = adapt_to_page;
  for_each_block(e, cx.app(), [&](be::BlockEditor& b, ui::Context<be::BlockEditor>&) {
    b.change_settings([&](be::EditorSettings& s) { s.mermaid_adapt_to_page = adapt_to_page; });
  });
  e.mark_changed();
  e.status_message = std::string(adapt_to_page ? kAdaptToPage : kPreserveDirection);
  save_settings(e, cx);
  cx.notify();
}

void set_spelling_language(EditorApp& e, std::string_view language, ui::Context<EditorApp>& cx) {
  // The language is set in the spellcheck library, not in a field of this window.
  spellcheck::set_language(spellcheck::parse_spelling_language(language));
  // Statistics cached under the previous language are dropped; the other two spelling functions do
  // the same after a change.
  e.text_statistics_cache.reset();
  cx.notify();
  save_settings(e, cx);
  cx.notify();
}

void refresh_system_dictionaries(EditorApp& e, ui::Context<EditorApp>& cx) {
  spellcheck::refresh();
  e.text_statistics_cache.reset();
  cx.notify();
}

// Lets a caller poll for spelling changes with a counter it keeps itself. With seen at 4 and the
// generation at 5, the call stores 5, redraws and returns true; the next call returns false until
// the generation moves again.
bool check_spelling_revision(EditorApp& e, std::uint64_t& seen, ui::Context<EditorApp>& cx) {
  // Runs before the generation is read, so a change it causes is noticed in this same call.
  spellcheck::finish_word_list_loading();
  const std::uint64_t now = spellcheck::generation();
  if (now == seen) return false;
  seen = now;
  e.text_statistics_cache.reset();
  cx.notify();
  return true;
}

// ---- Edit lock ----------------------------------------------------------------------------

void request_edit_unlock(EditorApp& e, bool unlock, ui::Window& window, ui::Context<EditorApp>& cx) {
  (void)window;
  // Stands before the equality test, so asking to unlock a window that is already editable still
  // ends the first-load presentation.
  if (unlock) e.first_load_reading_presentation = false;
  if (unlock == e.editing_enabled) return;
  // The block at the top of the view stays there across the new layout.
  remember_reading_position(e, cx);
  // Set before the blocks and input fields are brought in line below, since they follow the
  // window's permission.
  e.editing_enabled = unlock;
  e.edit_refused_while_reading = false;
  e.read_only_feedback_task.reset();
  e.mark_changed();
  e.sync_block_editor_modes(cx);
  e.apply_edit_permission_to_inputs(cx);
  // While a document opens the notice of the open stays: the lock shows the
  // state the document will open in.
  if (!e.opening_document()) e.set_status(unlock ? kEditingEnabled : kDocumentProtected, ea::StatusKind::Neutral);
  cx.notify();
}

// Text fields and the source editor take the paste directly; a block first passes its read-only
// test, the edit gate and the undo record.
void paste_into_focused_target(EditorApp& e, ui::Window& window, ui::Context<EditorApp>& cx) {
  ui::App& app = cx.app();
  const FocusedTextTarget target = focused_text_target(e, window, app);
  switch (target.kind) {
    case FocusedTextTarget::Kind::None: return;
    case FocusedTextTarget::Kind::TextInput:
      target.input.update(app, [&](text_input::TextInput& t, ui::Context<text_input::TextInput>& c) { t.paste(window, c); });
      return;
    case FocusedTextTarget::Kind::MarkupEditor:
      e.source_editor.update(app, [&](source_editor::MarkupEditor& s, ui::Context<source_editor::MarkupEditor>& c) { s.paste(c); });
      return;
    case FocusedTextTarget::Kind::BlockEditor: {
      const auto& editor = e.block_editors[target.block];
      // A read-only block ends the command before the gate is asked, so no refusal is reported and
      // no undo step is left.
      if (editor.read(app).read_only) return;
      if (!e.ensure_editable(ea::kDocumentEditAction, kPasteLabel, cx)) return;
      // Recorded after both checks and before the paste, so the step holds the text as it was and
      // a refused paste adds none.
      e.record_undo_step(app);
      editor.update(app, [&](be::BlockEditor& b, ui::Context<be::BlockEditor>& c) { b.paste(c); });
      return;
    }
  }
}

}  // namespace editor_app_commands
