// Window state and construction, the block editor entities and the status
// line, and the edit gate.
#include "editor_app/editor_app.h"

#include <algorithm>
#include <filesystem>

#include "app_state/recent_files.h"
#include "app_state/settings.h"
#include "app_state/trim.h"
#include "editor_app/input_rules.h"
#include "editor_app/window_style.h"
#include "review/review_state.h"
#include "spellcheck/spellcheck.h"
#include "zorrit_ui/init.h"

namespace nuv::editor_app {

namespace be = block_editor;

namespace {

std::string normalize_font_family(std::string_view name) { return be::canonical_font_family(name); }

// The builder moves `placeholder`, `text` and `label` out of the parameters it captures by
// reference, so it can serve one entity only. A field made without a label ends up with an empty
// `accessibility` entry.
ui::Entity<text_input::TextInput> new_text_field(ui::App& app, std::string placeholder, std::string text, bool dark,
                                                 std::optional<std::pair<std::string, std::string>> label = {}) {
  return app.new_entity<text_input::TextInput>([&](ui::Context<text_input::TextInput>& cx) {
    text_input::TextInput input(cx, std::move(placeholder), std::move(text));
    input.dark = dark;
    input.accessibility = std::move(label);
    return input;
  });
}

// What every block editor of the window shows and allows in its view: the
// rendered blocks of Pages, Flow and the Source preview are in reading
// presentation; the preview is never editable; Source alone lays blocks out
// unwrapped.
struct BlockModes {
  // True either because the window refuses input or because the blocks shown are the Source
  // preview, which stays read-only even while the document may be edited.
  bool read_only = false;
  bool reading_presentation = true;
  // 1 where blocks are shown rendered, 2 in Source without its preview. The value 2 also turns off
  // `fit_mermaid_preview` in new_editor and sync_block_editor_modes.
  std::uint8_t layout_mode = 1;
};

// Derives all three modes from the view mode, the preview flag and the input lock. Pages and Flow
// give layout 1 with the lock as it stands; Source with its preview gives layout 1 and read-only
// in any case; Source without it gives layout 2, no reading presentation and the lock as it
// stands. With `counting_open` false, a load under way does not count as a lock.
BlockModes block_modes(const EditorApp& w, bool counting_open = true) {
  const bool source = w.view_mode == ViewMode::Source;
  const bool rendered = !source || w.source_preview_visible;
  return BlockModes{w.inputs_refused(counting_open) || (source && w.source_preview_visible), rendered,
                    static_cast<std::uint8_t>(rendered ? 1 : 2)};
}

}  // namespace

bool is_text_block(const nd::BlockType& type) {
  using K = nd::BlockType::Kind;
  // The list names the exceptions, so a block kind added to the enum counts as text until it is
  // named here.
  return type.kind != K::Mermaid && type.kind != K::HorizontalRule && type.kind != K::Image && type.kind != K::Table;
}

// ---- Construction ----------------------------------------------------------

EditorApp EditorApp::create(ui::Window& window, ui::Context<EditorApp>& cx, std::optional<std::string> startup_path) {
  ui::App& app = cx.app();
  // The window is assembled as a local and returned by value. No callback that outlives this
  // function may capture its address; the deferred start-up call below goes through a weak entity
  // instead.
  EditorApp w;
  w.window_id = window.id();
  // 1. The widget kit (its globals and key bindings; once per application).
  zorrit_ui::init(app);
  editor_host::register_actions(app);
  be::register_actions(app);

  // 2-4. Settings and the first-run check.
  app_state::AppSettings settings = app_state::load_settings();
  bool first_run = app_state::is_fresh_profile();
  // Read once and used twice: a remembered path rules out the onboarding offer, and it is the
  // document to open when no start-up path was given.
  std::optional<std::string> last_opened = app_state::read_last_opened_path();
  w.offer_onboarding = first_run && !startup_path && !last_opened;

  // 5. Spell checking in the settings' language; block editors ask the
  // checker through the application's spelling service.
  spellcheck::configure(settings.spelling_language);
  // The service is global to the application, so a later window keeps the one already set instead
  // of replacing it.
  if (!app.try_global<be::SpellingService>()) app.set_global(be::checker_spelling_service());

  // 6. Theme.
  if (settings.theme_mode == "dark") {
    w.theme_mode = 2;
    w.dark_appearance = true;
  } else if (settings.theme_mode == "light") {
    w.theme_mode = 1;
    w.dark_appearance = false;
  } else {
    // Any other setting follows the window's appearance, which is read here once; modes 1 and 2
    // ignore it.
    w.theme_mode = 0;
    w.dark_appearance = window.appearance() == ui::Appearance::Dark;
  }
  // 7. View mode.
  if (!startup_path || settings.editor_mode_explicit) {
    // The stored names differ from the enum's: "markup" opens Source, "meta" opens Flow, and any
    // other value, an empty one included, opens Pages.
    if (settings.editor_mode == "markup") w.view_mode = ViewMode::Source;
    else if (settings.editor_mode == "meta") w.view_mode = ViewMode::Flow;
    else w.view_mode = ViewMode::Pages;
  } else {
    // A document named at start-up, with no mode chosen explicitly, opens in Flow whatever mode is
    // stored. The same condition hides both sidebars further down.
    w.view_mode = ViewMode::Flow;
  }
  // 8. Toolbar.
  w.toolbar_display_mode = settings.toolbar_display_mode == "text" ? 0 : settings.toolbar_display_mode == "icons_text" ? 2 : 1;
  // 9. Font families.
  w.markup_font_family = normalize_font_family(settings.markup_font_family);
  w.meta_font_family = normalize_font_family(settings.meta_font_family);

  // 10. Text fields and child views.
  bool dark = w.dark_appearance;
  w.document_path_input = new_text_field(app, "Enter file path...", std::string(kUntitledPath), dark);
  w.find_input = new_text_field(app, "Search text...", "", dark, std::pair{"find-query", "Find text"});
  w.replace_input = new_text_field(app, "Replace text...", "", dark, std::pair{"replace-query", "Replace with"});
  w.header_input = new_text_field(app, "Header text...", "", dark);
  w.footer_input = new_text_field(app, "Footer text...", "", dark);
  w.reviewer_input = new_text_field(app, "Reviewer name...", "Reviewer", dark, std::pair{"review-author", "Reviewer name"});
  w.comment_input = new_text_field(app, "Write a comment...", "", dark, std::pair{"review-comment", "Comment"});
  w.link_text_input = new_text_field(app, "Text shown in the document", "", dark);
  w.link_url_input = new_text_field(app, "URL or file path", "", dark);
  w.mermaid_help_input = new_text_field(app, "Search Mermaid help...", "", dark);
  w.code_language_input = new_text_field(app, "e.g. rust, java, python, text", "", dark);
  w.git_revision_input = new_text_field(app, "Git revision", "HEAD", dark);
  for (auto* field : {&w.header_input, &w.footer_input})
    field->update(app, [&](text_input::TextInput& t, ui::Context<text_input::TextInput>&) {
      // No document style has been loaded yet, so this is the member's default family.
      t.font_family = w.document_font_family;
    });
  std::string markup_family = w.markup_font_family;
  // Out-of-range settings are cut to the nearest bound: 8 becomes 10 and 30 becomes 24. The result
  // is kept in a local because the Source editor and the window's own `markup_font_size` must hold
  // the same value.
  float markup_size = std::clamp(settings.markup_font_size, 10.0f, 24.0f);
  w.source_editor = app.new_entity<source_editor::MarkupEditor>([&](ui::Context<source_editor::MarkupEditor>& c) {
    source_editor::MarkupEditor editor(c, dark, markup_family);
    editor.set_font_size(markup_size);
    return editor;
  });

  // 11-12. Document style defaults and the first block editor.
  w.set_blocks({nd::BlockData{}});
  // One default block and one editor for it: the block list and the editor list start at equal
  // length, since the rest of the window uses the same index for both. No folder is passed because
  // the untitled path has none.
  w.block_editors.push_back(w.spawn_block_editor_for_data(app, w.blocks_[0], std::nullopt));
  w.canvas_scroll_handle = ui::ScrollHandle();
  w.preview_scroll_handle = ui::ScrollHandle();

  // 13. Flags, focus handles and the remaining settings.
  w.mermaid_adapt_to_page = settings.mermaid_layout_policy == "adapt_to_page";
  // Only the exact value "completed" counts; a missing setting or any other text means onboarding
  // is not done.
  bool onboarding_done = settings.onboarding_v1 && *settings.onboarding_v1 == "completed";
  // Without a start-up path the window opens editable. With one it opens locked for reading,
  // unless the mode was chosen explicitly and onboarding is not completed. For example, a start-up
  // path with an explicit mode and completed onboarding gives false.
  w.editing_enabled = !startup_path || (settings.editor_mode_explicit && !onboarding_done);
  w.focus_handle = cx.focus_handle();
  w.menu_popup_focus = cx.focus_handle().tab_index(0).tab_stop(true);
  w.submenu_focus = cx.focus_handle().tab_index(0).tab_stop(true);
  for (auto& h : w.menu_bar_focus) h = cx.focus_handle().tab_index(0).tab_stop(true);
  if (!startup_path || settings.editor_mode_explicit) {
    w.show_left_sidebar = settings.show_left_sidebar;
    w.show_right_sidebar = settings.show_right_sidebar;
  } else {
    w.show_left_sidebar = w.show_right_sidebar = false;
  }
  w.focus_mode = settings.focus_mode;
  w.source_preview_visible = settings.source_preview_visible;
  // Neither side of the split can shrink below a fifth of it: a stored 0.05 becomes 0.2 and 0.95
  // becomes 0.8.
  w.source_preview_split_ratio = std::clamp(settings.source_preview_split_ratio, 0.2f, 0.8f);
  w.markup_font_size = markup_size;
  w.meta_font_size = std::clamp(settings.meta_font_size, 10.0f, 24.0f);
  w.page_scale_adjustment = std::clamp(settings.physical_page_scale_adjustment, 0.8f, 1.2f);
  w.reading_typography = {settings.reading_font, settings.reading_size, settings.reading_leading, settings.reading_width};
  if (!app.has_global<MarkdownInputRulesPreference>())
    app.set_global(MarkdownInputRulesPreference{settings.markdown_input_rules});
  // Read back from the global, not from the settings. The first window seeds the global; a window
  // opened after share_markdown_input_rules changed it takes the changed value, even if the
  // settings loaded above say otherwise.
  w.markdown_input_rules = app.global<MarkdownInputRulesPreference>().enabled;
  w.first_load_reading_presentation = !settings.editor_mode_explicit;
  w.onboarding_completed = onboarding_done;

  // 19-20. Mode flags and subscriptions of the block editors.
  w.sync_block_list_items();
  // Needs `document_path_input` to exist, because the folder is worked out from that field's text.
  // The untitled path has no folder and the first editor was built with none, so no editor is
  // updated here.
  w.resubscribe_block_editors(cx);

  // 21. The history starts at the empty document, which is also the saved
  // baseline.
  w.history.reset(w.snapshot_from_blocks(w.blocks_.all()));
  w.take_review_copy();
  w.saved_markdown = std::string();
  w.saved_style = SavedStyle{w.document_font_family, w.role_overrides, w.base_font_size, w.style_preset};

  // 23. The start-up document is handled by the document files subsystem.
  w.onboarding_check_armed = true;
  // A path given at start-up wins over the one remembered from the last session.
  std::optional<std::string> startup_document = startup_path ? startup_path : last_opened;
  // "Ready" is shown only when there is no document to wait for.
  if (!startup_document) w.set_status(kReady, StatusKind::Neutral);
  auto* startup_hooks = app.try_global<EditorAppHooks>();
  if (!startup_hooks || !startup_hooks->open_startup_document) w.startup_complete = true;  // nothing to wait for
  if (startup_hooks && startup_hooks->open_startup_document) {
    // Runs once the window holds its view.
    auto weak = cx.weak_entity();
    // The hook is looked up again when the frame comes, not captured now, and the weak handle
    // keeps the queued callback from owning the view.
    window.on_next_frame([weak, startup_document](ui::Window& win, ui::App& a) {
      weak.update(a, [&](EditorApp& self, ui::Context<EditorApp>& c) {
        if (auto* h = a.try_global<EditorAppHooks>(); h && h->open_startup_document)
          h->open_startup_document(self, startup_document, win, c);
      });
    });
  }
  return w;
}

// ---- Status line -------------------------------------------------------------

void EditorApp::set_status(std::string_view text, StatusKind kind) { set_status(text, static_cast<std::uint8_t>(kind)); }

void EditorApp::set_status(std::string_view text, std::uint8_t kind) {
  // A sticky notice holds back Neutral (0) and Success (1) messages; Warning (2) and higher kinds
  // still replace it. The flag is not cleared here, so after such a replacement it goes on holding
  // back the lower kinds.
  if (sticky_notice && kind <= 1) return;
  status_message = std::string(text);
  status_kind = kind;
}

// ---- Block editor entities ------------------------------------------------------

float EditorApp::block_scale() const {
  // Only Pages applies the physical page factors. With a physical scale of 1.5, an adjustment of
  // 1.2 and a zoom of 2, blocks are drawn at 3.6 in Pages and at 2 in Flow or Source.
  return view_mode == ViewMode::Pages ? physical_page_scale * page_scale_adjustment * zoom : zoom;
}

// The result is a copy of the window's state at this moment. Changes made to the window afterwards
// do not reach it, so it should be taken after the view mode, paper and style are set.
EditorApp::NewBlockEditors EditorApp::new_block_editors(const std::optional<std::string>& folder,
                                                        bool counting_open) const {
  NewBlockEditors s;
  s.setup.dark = dark_appearance;
  s.setup.margins = be::PageMargins{static_cast<std::uint8_t>(margin_preset), custom_margins.first,
                                    custom_margins.second};
  s.setup.paper = be::PaperSize{static_cast<std::uint8_t>(paper_size), custom_paper_width};
  s.setup.style = window_style(*this);
  s.setup.zoom = block_scale();
  // Laid out at the column of the view that shows it, as the blocks already there are.
  const BlockModes modes = block_modes(*this, counting_open);
  s.read_only = modes.read_only;
  s.reading_presentation = modes.reading_presentation;
  s.layout_mode = modes.layout_mode;
  if (folder) s.setup.folder = std::optional<std::filesystem::path>(std::filesystem::path(*folder));
  s.setup.mermaid_adapt_to_page = mermaid_adapt_to_page;
  return s;
}

EditorApp::NewBlockEditors EditorApp::new_block_editors(const std::optional<std::string>& folder,
                                                        const be::DocumentStyle& style, float zoom,
                                                        bool counting_open) const {
  NewBlockEditors s = new_block_editors(folder, counting_open);
  s.setup.style = style;
  // Replaces the product computed by block_scale instead of multiplying it, so a caller building
  // for Pages must pass a zoom that already includes the page factors.
  s.setup.zoom = zoom;
  return s;
}

namespace {

be::BlockEditor new_editor(ui::Context<be::BlockEditor>& cx, const nd::BlockData& block,
                           const EditorApp::NewBlockEditors& s) {
  // A table's cell inputs are made when it is first drawn or entered: a
  // long document builds only the grids it shows.
  be::BlockEditor e(cx, block, s.setup);
  e.layout_mode = s.layout_mode;
  // Must follow the same rule as sync_block_editor_modes. If the two differed, that pass would
  // find every new editor out of step and update it.
  e.fit_mermaid_preview = e.layout_mode != 2;
  e.reading_presentation = s.reading_presentation;
  // A new editor has drawn nothing yet: only its cell inputs or diagram
  // source editor need telling, and no redraw is asked for.
  if (!e.has_table_cells() && !e.has_source_editor()) e.read_only = s.read_only;
  else e.set_read_only(s.read_only, cx);
  return e;
}

}  // namespace

BlockEditorHandle EditorApp::spawn_block_editor_for_data(ui::App& app, const nd::BlockData& block,
                                                         const NewBlockEditors& settings) const {
  return app.new_entity<be::BlockEditor>([&](ui::Context<be::BlockEditor>& c) { return new_editor(c, block, settings); });
}

BlockEditorHandle EditorApp::spawn_block_editor_for_data(ui::App& app, const nd::BlockData& block,
                                                         const std::optional<std::string>& folder) const {
  // Gathers the window's settings anew on each call. For a run of blocks, spawn_block_editors_into
  // gathers them once.
  return spawn_block_editor_for_data(app, block, new_block_editors(folder));
}

std::vector<BlockEditorHandle> EditorApp::spawn_block_editors_for_data(
    ui::App& app, std::span<const nd::BlockData> blocks, const std::optional<std::string>& folder,
    const be::SharedFootnoteNumbers& footnote_numbers) const {
  std::vector<BlockEditorHandle> out;
  spawn_block_editors_into(out, app, blocks, folder, footnote_numbers);
  return out;
}

void EditorApp::spawn_block_editors_into(std::vector<BlockEditorHandle>& out, ui::App& app,
                                         std::span<const nd::BlockData> blocks, const std::optional<std::string>& folder,
                                         const be::SharedFootnoteNumbers& footnote_numbers) const {
  NewBlockEditors settings = new_block_editors(folder);
  // The numbers are put into the shared settings before any editor is built, so each editor of the
  // run shows them from the start and needs no second pass.
  settings.setup.footnote_numbers = footnote_numbers;
  spawn_block_editors_into(out, app, blocks, settings);
}

void EditorApp::spawn_block_editors_into(std::vector<BlockEditorHandle>& out, ui::App& app,
                                         std::span<const nd::BlockData> blocks, const NewBlockEditors& settings) const {
  // `out` may already hold editors: with 3 present and 100 blocks to add, room is made for 103.
  // The application's entity store is prepared for the 100 new ones only.
  out.reserve(out.size() + blocks.size());
  app.reserve_entities(blocks.size());
  for (const nd::BlockData& block : blocks)
    out.push_back(
        app.new_entity<be::BlockEditor>([&](ui::Context<be::BlockEditor>& c) { return new_editor(c, block, settings); }));
}

BlockEditorHandle EditorApp::spawn_block_editor(ui::App& app, const std::optional<std::string>& folder) const {
  return spawn_block_editor_for_data(app, nd::BlockData{}, folder);
}

// The text field is the source of the document's path; the text is returned exactly as the field
// holds it, and document_folder trims it for itself.
std::string EditorApp::document_path(ui::App& app) const { return document_path_input.read(app).text; }

std::optional<std::string> EditorApp::document_folder(ui::App& app) const {
  std::string path(app_state::trim_white_space(document_path(app)));
  // For " /docs/a.md " the trimmed path gives "/docs". A bare name such as "untitled.md", or an
  // empty field, has an empty parent and gives none.
  std::filesystem::path parent = std::filesystem::path(path).parent_path();
  if (parent.empty()) return std::nullopt;
  return parent.string();
}

void EditorApp::set_block_document_folder(const BlockEditorHandle& editor, const std::optional<std::string>& folder,
                                          ui::App& app) {
  editor.update(app, [&](be::BlockEditor& e, ui::Context<be::BlockEditor>& c) {
    e.set_document_folder(folder ? std::optional<std::filesystem::path>(*folder) : std::nullopt, c);
  });
}

void EditorApp::subscribe_block_events(ui::Context<EditorApp>& cx) {
  // Makes repeated calls harmless: a second subscription would have every block event handled
  // twice.
  if (block_events) return;
  // One subscription for every block editor of the app: an editor that is
  // not in this window's list is not found by the handler and is ignored.
  block_events = cx.subscribe_all<be::BlockEditorEvent, be::BlockEditor>(
      [](EditorApp& self, const BlockEditorHandle& emitter, const be::BlockEditorEvent& event, ui::Context<EditorApp>& c) {
        // The handler needs the window itself, which is looked up by id for each event; an event
        // that arrives when the window is no longer found is dropped.
        if (ui::Window* window = c.app().window(self.window_id)) self.handle_block_editor_event(emitter, event, *window, c);
      });
}

void EditorApp::take_spliced_block_editors(ui::Context<EditorApp>& cx) {
  subscribe_block_events(cx);
  invalidate_caches();
}

void EditorApp::resubscribe_block_editors(ui::Context<EditorApp>& cx) {
  // The mark set by a load is used up here, since the folder comparison below covers freshly built
  // editors as well.
  block_editors_fresh_ = false;
  subscribe_block_events(cx);
  invalidate_caches();
  std::optional<std::string> folder = document_folder(cx.app());
  // Only the editors showing another folder are updated (a new document's
  // editors were built with it).
  const std::optional<std::filesystem::path> folder_path =
      folder ? std::optional<std::filesystem::path>(*folder) : std::nullopt;
  // Two missing folders are equal, and a missing one never equals a present one. The plain string
  // comparison comes first because it is cheap and usually settles the matter; the path comparison
  // then accepts spellings with the same elements, such as "/a//b" and "/a/b".
  auto same_folder = [&](const std::optional<std::filesystem::path>& shown) {
    if (!shown || !folder_path) return !shown && !folder_path;
    return shown->native() == folder_path->native() || *shown == *folder_path;
  };
  for (const auto& editor : block_editors)
    if (!same_folder(editor.read(cx.app()).document_folder())) set_block_document_folder(editor, folder, cx.app());
}

void EditorApp::sync_block_list_items() {
  // To be called after the editor list changes length, so that the row count, the remembered focus
  // and the list state agree with it.
  block_row_items = block_editors.size();
  // The remembered index is dropped only when it falls outside the list: with 3 editors, index 3
  // is cleared and index 2 stays, even if another block now stands there.
  if (focused_block && *focused_block >= block_editors.size()) focused_block.reset();
  if (list_state_) list_state_->reset(block_editors.size());
}

std::optional<std::size_t> EditorApp::focused_block_index(ui::Window& window, ui::Context<EditorApp>& cx) {
  // Usually the one focused last, not looked for through a long document.
  if (focused_block && *focused_block < block_editors.size() &&
      block_editors[*focused_block].read(cx.app()).focus_handle.is_focused(window))
    return *focused_block;
  for (std::size_t i = 0; i < block_editors.size(); ++i)
    if (block_editors[i].read(cx.app()).focus_handle.is_focused(window)) {
      // Remembering the block found lets the next call answer from the quick check above.
      focused_block = i;
      return i;
    }
  // Focus on the window as a whole is handed on to a block, so this query can move the focus. If
  // some other field holds the focus, the function returns none and leaves `focused_block` as it
  // was.
  if (focus_handle.is_focused(window)) {
    if (block_editors.empty()) return std::nullopt;
    // A remembered index that no longer fits falls back to the first block: 7 in a list of 5
    // becomes 0.
    std::size_t i = focused_block && *focused_block < block_editors.size() ? *focused_block : 0;
    focused_block = i;
    block_editors[i].read(cx.app()).focus_handle.focus(window);
    return i;
  }
  return std::nullopt;
}

void EditorApp::sync_block_editor_modes(ui::Context<EditorApp>& cx, std::size_t from, std::size_t to) {
  const BlockModes modes = block_modes(*this);
  const bool fit = modes.layout_mode != 2;
  // The default `to` is the largest size_t and is cut to the list here; a `from` at or past the
  // end then visits nothing.
  to = std::min(to, block_editors.size());
  for (std::size_t i = from; i < to; ++i) {
    const BlockEditorHandle& editor = block_editors[i];
    // A long document's editors lie far apart in memory: each one's cell and
    // modes are fetched a few editors ahead of their reading.
    if (i + 16 < to) __builtin_prefetch(block_editors[i + 16].cell().get());
    // The second of two stages. The cell requested 16 places ahead has had eight turns to arrive
    // before its value pointer is read here, so this read seldom waits. The bounds checks are
    // needed because indexing the list is a real access, unlike the prefetch itself.
    if (i + 8 < to)
      if (const void* ahead = block_editors[i + 8].cell()->value())
        __builtin_prefetch(ahead);  // the modes sit at the editor's start
    // Most editors already show the modes (a loaded document's were built
    // with them): reading them is enough.
    const be::BlockEditor& shown = editor.read(cx.app());
    // All four values must be compared: a mode left out of this test would stay stale in editors
    // where nothing else changed.
    if (shown.read_only == modes.read_only && shown.reading_presentation == modes.reading_presentation &&
        shown.fit_mermaid_preview == fit && shown.layout_mode == modes.layout_mode)
      continue;
    editor.update(cx.app(), [&](be::BlockEditor& e, ui::Context<be::BlockEditor>& c) {
      if (e.read_only != modes.read_only) e.set_read_only(modes.read_only, c);
      e.set_reading_presentation(modes.reading_presentation, c);
      e.fit_mermaid_preview = fit;
      if (e.layout_mode != modes.layout_mode) {
        e.layout_mode = modes.layout_mode;
        // The cached layout belongs to the previous mode, so it has to go before the redraw is
        // requested.
        e.layout_cache.reset();
        c.notify();
      }
    });
  }
  // The window is redrawn even when every editor already showed the right modes.
  cx.notify();
}

// The child editors and fields keep their own read-only flags. This has to run after
// `editing_enabled`, `preparing_update` or the opening state changes, or they go on accepting or
// refusing input by the old state.
void EditorApp::apply_edit_permission_to_inputs(ui::Context<EditorApp>& cx) {
  bool read_only = inputs_refused();
  sync_block_editor_modes(cx);
  source_editor.update(cx.app(), [&](source_editor::MarkupEditor& e, ui::Context<source_editor::MarkupEditor>& c) {
    e.set_read_only(read_only, c);
  });
  // Only fields whose text belongs to the document follow the lock here; the find, path and
  // reviewer fields are not touched.
  for (auto* field : {&header_input, &footer_input, &code_language_input})
    field->update(cx.app(), [&](text_input::TextInput& t, ui::Context<text_input::TextInput>& c) {
      t.set_read_only(read_only, c);
    });
  // A plain document's comment field takes local feedback, which never
  // edits the document: the reading lock leaves it open for typing.
  const bool local_feedback = !review::is_rich_document(document_path(cx.app()));
  // With the reading lock on and nothing else under way, a plain document's comment field stays
  // open while a rich document's is locked. Preparing an update or opening another document closes
  // it for both kinds.
  const bool comment_read_only = local_feedback ? preparing_update || opening_document() : read_only;
  comment_input.update(cx.app(), [&](text_input::TextInput& t, ui::Context<text_input::TextInput>& c) {
    t.set_read_only(comment_read_only, c);
  });
  // Once input is accepted again, the refusal notice goes at once instead of waiting for its
  // timer.
  if (!read_only) {
    edit_refused_while_reading = false;
    read_only_feedback_task.reset();
  }
}

// ---- The edit gate -------------------------------------------------------------

bool EditorApp::ensure_editable(std::uint8_t action_kind, std::string_view label, ui::Context<EditorApp>& cx) {
  // Saving, exporting and printing always run; document edits and review
  // changes stop in the reading lock and while the update is prepared.
  if (action_kind != kDocumentEditAction && action_kind != kReviewAction) return true;
  // Tested before the reading lock, so that when both hold the message names the update; unlocking
  // the document would not help then.
  if (preparing_update) {
    set_status(std::string(label) + std::string(kPreparingUpdateSuffix), StatusKind::Warning);
    cx.notify();
    return false;
  }
  // The document shown is about to be replaced; the status says by what.
  if (opening_document()) return false;
  if (!editing_enabled) {
    show_read_only_feedback(cx);
    // The label opens the sentence, as in "Undo is disabled while reading. Unlock beside the
    // filename to edit." As a Warning it also gets past a sticky notice.
    set_status(std::string(label) + std::string(kReadingSuffix), StatusKind::Warning);
    cx.notify();
    return false;
  }
  return true;
}

void EditorApp::show_read_only_feedback(ui::Context<EditorApp>& cx) {
  edit_refused_while_reading = true;
  // Each refusal starts the three seconds again. The earlier timer is dropped first so that it
  // cannot clear the flag early: after refusals at 0 s and 2 s, the flag goes at 5 s, not at 3 s.
  read_only_feedback_task.reset();
  read_only_feedback_task = cx.spawn([](ui::WeakEntity<EditorApp> self, ui::AsyncApp async) -> ui::Task<void> {
    co_await async.timer(std::chrono::seconds(3));
    self.update(async, [](EditorApp& w, ui::Context<EditorApp>& c) {
      w.edit_refused_while_reading = false;
      c.notify();
    });
  });
  cx.notify();
}

void share_markdown_input_rules(EditorApp& e, bool enabled, ui::Context<EditorApp>& cx) {
  ui::App& app = cx.app();
  // Windows created later take their value from this global, so it is set along with the windows
  // already open.
  app.set_global(MarkdownInputRulesPreference{enabled});
  e.markdown_input_rules = enabled;
  cx.notify();
  for (ui::WindowId id : app.window_ids()) {
    // The calling window is already inside its own update and took the value above, so it is not
    // updated a second time through its handle.
    if (id == e.window_id) continue;
    ui::Window* w = app.window(id);
    // The root view's type is checked before the typed handle below is used, because a window of
    // the application may hold another kind of view.
    if (!w || w->closed() || !w->root().entity || w->root().entity.cell()->type != &typeid(EditorApp)) continue;
    (void)ui::WindowHandle<EditorApp>(id).update(app, [&](EditorApp& other, ui::Window&, ui::Context<EditorApp>& c) {
      // A window that already has the value is left alone and is not redrawn.
      if (other.markdown_input_rules == enabled) return;
      other.markdown_input_rules = enabled;
      c.notify();
    });
  }
}

}  // namespace nuv::editor_app
