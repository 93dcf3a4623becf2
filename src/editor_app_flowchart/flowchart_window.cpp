/*
 * Runs the one diagram editor a window can hold, either on a draft not yet in the document or on
 * an existing Mermaid block. Opening subscribes the window to the editor's events; a draft
 * collects changes in its own state until Done inserts it, while a block's changes are written to
 * the document at once. Each render first refreshes the editor from the document, which may reload
 * or close it. The state is kept per window in an app global, and the hooks set at the end connect
 * all this to the main window.
 */
#include "editor_app_flowchart/flowchart_window.h"

#include <map>
#include <memory>
#include <span>
#include <typeinfo>
#include <utility>
#include <variant>
#include <vector>

#include "editor_app/actions.h"
#include "editor_app_diagrams/mermaid_layout.h"
#include "editor_app_selection/insertion.h"
#include "editor_modes/window_modes.h"

namespace editor_app_flowchart {

namespace ea = nuv::editor_app;
namespace ead = editor_app_diagrams;
namespace nd = nuv_document;
namespace be = block_editor;
using Ctx = ui::Context<EditorApp>;
using EditorCtx = ui::Context<FlowchartEditor>;
using Event = flowchart_editor::DiagramEditorEvent;

namespace {

// `title_menu_state[0]` while no window menu is open.
constexpr std::uint8_t kNoWindowMenu = 2;

// A map keeps its entries in place, so a state reference held by a handler stays valid when
// another window adds its own entry.
struct Store {
  std::map<ui::WindowId, DiagramEditorState> by_window;
};

DiagramEditorState& state_of(EditorApp& e, ui::App& app) { return diagram_editor_state(app, e.window_id); }

bool is_mermaid(const be::BlockEditor& block) { return block.block_type.kind == nd::BlockType::Kind::Mermaid; }

// Which blocks are Mermaid blocks, in block order.
struct MermaidFlags {
  // A plain array rather than std::vector<bool>, whose packed bits could not be viewed as a span
  // of bool.
  std::unique_ptr<bool[]> flags;
  std::size_t size = 0;
  std::span<const bool> span() const { return {flags.get(), size}; }
};

MermaidFlags mermaid_flags(const EditorApp& e, ui::App& app) {
  MermaidFlags out{std::make_unique<bool[]>(e.block_editors.size()), e.block_editors.size()};
  for (std::size_t i = 0; i < out.size; ++i) out.flags[i] = is_mermaid(e.block_editors[i].read(app));
  return out;
}

// The block index of the ordinal-th Mermaid block.
std::optional<std::size_t> mermaid_block(const EditorApp& e, ui::App& app, std::size_t ordinal) {
  // The flags are rebuilt for each lookup because blocks may have come or gone since the ordinal
  // was stored. The temporary lives until the end of this statement, so the span stays valid
  // during the call.
  return ead::block_of_mermaid_ordinal(mermaid_flags(e, app).span(), ordinal);
}

// False without an editor. Done, undo and redo return early while this is true, so a draft or
// block is not closed or stepped back underneath unfinished input.
bool editor_has_pending_work(const DiagramEditorState& s, ui::App& app) {
  return s.editor && s.editor->read(app).has_pending_work();
}

void show_in_editor(DiagramEditorState& s, std::string_view text, ui::App& app) {
  if (!s.editor) return;
  s.editor->update(app, [&](FlowchartEditor& f, EditorCtx& c) { f.show_message(std::string(text), c); });
}

// Loads the editor, but only when something it shows would change: a reload
// that changes nothing must not ask for another frame.
void load_editor(DiagramEditorState& s, std::string text, bool read_only, bool dark, ui::App& app) {
  if (!s.editor) return;
  const FlowchartEditor& f = s.editor->read(app);
  if (f.source == text && f.editing_unavailable == read_only && f.dark == dark) return;
  s.editor->update(app, [&](FlowchartEditor& ed, EditorCtx& c) { ed.load_source(std::move(text), read_only, dark, c); });
}

// Answers a SourceChanged event: the editor learns whether the text it sent was taken. The null
// check matters after a write-back, which can refresh the window's state and close the editor on
// the way.
void acknowledge(DiagramEditorState& s, std::string_view after, bool applied, ui::App& app) {
  if (!s.editor) return;
  s.editor->update(app, [&](FlowchartEditor& f, EditorCtx& c) { f.finish_pending_label(after, applied, c); });
}

// Both subscriptions are replaced before the entity is let go. The draft, its anchor and the focus
// to return to are left untouched, so a caller that ends a draft has to clear those itself.
void release_editor(EditorApp& e, DiagramEditorState& s) {
  s.subscription = ui::Subscription();
  s.observation = ui::Subscription();
  s.editor.reset();
  e.diagram_editor_open = false;
}

// Focus is requested twice, now and on the next frame, because the view that takes the panel's
// place is only drawn again after this call. Nothing happens if the window is gone.
void focus_now_and_next_frame(EditorApp& e, ui::FocusHandle handle, Ctx& cx) {
  if (ui::Window* window = cx.app().window(e.window_id)) {
    handle.focus(*window);
    e.focus_on_next_frame(std::move(handle), *window, cx);
  }
}

// What the write-back needs of the window.
class WindowWriteBack final : public ead::DiagramWriteBackHost {
 public:
  // The Markdown is copied when the write-back starts, so kept_source() still gives the earlier
  // text after commit_source has assigned a new one. It stays empty when the window keeps no
  // source.
  WindowWriteBack(EditorApp& e, Ctx& cx) : e_(e), cx_(cx) {
    if (e_.markdown_source) kept_ = e_.markdown_source->text();
  }
  bool ensure_editable(std::string_view label) override {
    return e_.ensure_editable(ea::kDocumentEditAction, label, cx_);
  }
  std::optional<std::size_t> mermaid_block(std::size_t ordinal) const override {
    return editor_app_flowchart::mermaid_block(e_, cx_.app(), ordinal);
  }
  // The view points into the block's own text, so it must not be used after set_block_text has
  // replaced that text.
  std::string_view block_text(std::size_t index) const override { return e_.block_editors[index].read(cx_.app()).text; }
  bool block_read_only(std::size_t index) const override { return e_.block_editors[index].read(cx_.app()).read_only; }
  const std::optional<std::string>& kept_source() const override { return kept_; }
  nd::ParseMode parse_mode() const override { return e_.parse_mode(); }
  void reload_diagram_editor() override { refresh_diagram_editor(e_, cx_); }
  void set_status(std::string_view text, ead::StatusKind kind) override {
    // A kind other than Error, Warning or Success falls through to Neutral.
    e_.set_status(text, static_cast<std::uint8_t>(kind == ead::StatusKind::Error ? ea::StatusKind::Failure
                                                   : kind == ead::StatusKind::Warning ? ea::StatusKind::Warning
                                                   : kind == ead::StatusKind::Success ? ea::StatusKind::Success
                                                                                      : ea::StatusKind::Neutral));
  }
  void record_undo_step() override { e_.record_undo_step(cx_.app()); }
  void set_block_text(std::size_t index, std::string text) override {
    e_.block_editors[index].update(cx_.app(), [&](be::BlockEditor& b, ui::Context<be::BlockEditor>& c) {
      b.set_mermaid_source(std::move(text), c);
    });
  }
  // Without a patched text the kept source stays as it was. Caches are invalidated before the
  // block contents are collected, and the document is marked dirty last, when rich_document is
  // passed on.
  void commit_source(std::optional<std::string> patched) override {
    ++e_.edit_generation;
    if (patched && e_.markdown_source) e_.markdown_source->assign(std::move(*patched));
    e_.invalidate_caches();
    e_.collect_block_contents(cx_.app());
    e_.mark_dirty_and_refresh_source(e_.rich_document);
  }
  bool in_source_mode() const override { return e_.view_mode == ea::ViewMode::Source; }
  void sync_source_from_blocks() override { e_.sync_source_from_blocks(true, cx_); }
  void refresh_history_baseline() override { e_.refresh_history_baseline(cx_.app()); }
  void redraw() override { cx_.notify(); }

 private:
  EditorApp& e_;
  Ctx& cx_;
  std::optional<std::string> kept_;
};

// ---- Events of a draft --------------------------------------------------------------

void draft_done(EditorApp& e, DiagramEditorState& s, Ctx& cx) {
  ui::App& app = cx.app();
  if (editor_has_pending_work(s, app)) return;
  // The panel covers the document, so the reason for a refusal is repeated inside the editor. The
  // draft stays open and nothing typed is lost.
  if (!e.ensure_editable(ea::kDocumentEditAction, ead::kInsertingDiagram, cx)) {
    show_in_editor(s, e.status_message, app);
    return;
  }
  // Compares the document with the revision and Markdown recorded when the gallery opened. If it
  // has changed since, the user gets a message and the draft stays; a blank draft is simply
  // closed.
  switch (ead::draft_done_decision(*s.draft, e.content_revision, e.document_markdown(app))) {
    case ead::DraftDone::DocumentChanged:
      show_in_editor(s, ead::kDraftDocumentChanged, app);
      break;
    case ead::DraftDone::DiscardBlank:
      close_diagram_draft(e, cx);
      break;
    case ead::DraftDone::Insert: {
      // Kept in a local so that the anchor can be put back if the insertion fails; a second Done
      // then aims at the same place.
      const std::optional<std::size_t> saved_target = s.insert_anchor;
      ui::Window* window = app.window(e.window_id);
      if (window && nuv::editor_app::insertion::insert_mermaid_block(e, saved_target, s.draft->text, *window, cx)) {
        // The return focus is dropped rather than used, unlike in close_diagram_draft, so the
        // focus is not pulled away from the newly inserted block to where the gallery was opened.
        s.draft.reset();
        s.return_focus.reset();
        s.insert_anchor.reset();
        release_editor(e, s);
      } else {
        s.insert_anchor = saved_target;
        show_in_editor(s, e.status_message, app);
      }
      break;
    }
  }
  cx.notify();
}

void draft_history(EditorApp& e, DiagramEditorState& s, bool redo, Ctx& cx) {
  ui::App& app = cx.app();
  if (editor_has_pending_work(s, app)) return;
  // With no text to step to, the editor keeps what it shows.
  if (std::optional<std::string> text = ead::step_draft_history(*s.draft, redo))
    load_editor(s, std::move(*text), false, e.dark_appearance, app);
  cx.notify();
}

void on_diagram_draft_event(EditorApp& e, const ui::Entity<FlowchartEditor>& from, const Event& event, Ctx& cx) {
  ui::App& app = cx.app();
  DiagramEditorState& s = state_of(e, app);
  // An event can come from an editor that has since been replaced. Only the sender that is still
  // installed, and only while a draft exists, may change the state.
  if (!s.draft || !s.editor || s.editor->entity_id() != from.entity_id()) return;
  if (const auto* changed = std::get_if<Event::SourceChanged>(&event.value)) {
    // When the draft does not take the change, the editor is first reloaded from the draft, so
    // both hold the same text again, and only then told that its change was not applied.
    if (!ead::apply_draft_change(*s.draft, changed->before, changed->after, changed->new_step)) {
      load_editor(s, s.draft->text, false, e.dark_appearance, app);
      acknowledge(s, changed->after, false, app);
    } else {
      acknowledge(s, changed->after, true, app);
    }
    cx.notify();
  } else if (std::holds_alternative<Event::Done>(event.value)) {
    draft_done(e, s, cx);
  } else if (std::holds_alternative<Event::Cancel>(event.value)) {
    close_diagram_draft(e, cx);
  } else if (std::holds_alternative<Event::Undo>(event.value)) {
    draft_history(e, s, false, cx);
  } else if (std::holds_alternative<Event::Redo>(event.value)) {
    draft_history(e, s, true, cx);
  } else {
    cx.notify();
  }
}

// ---- Events of a block ---------------------------------------------------------------

void end_block_editing(EditorApp& e, DiagramEditorState& s, Ctx& cx) {
  ui::App& app = cx.app();
  if (editor_has_pending_work(s, app)) return;
  const std::size_t ordinal = s.ordinal;
  release_editor(e, s);
  // The block is looked up again by ordinal, since its index may have moved while the panel was
  // open. If it no longer exists, the editor still closes but the focus is not moved.
  if (std::optional<std::size_t> block = mermaid_block(e, app, ordinal)) {
    e.focused_block = *block;
    focus_now_and_next_frame(e, e.block_editors[*block].read(app).focus_handle, cx);
  }
  e.refresh_history_baseline(app);
  cx.notify();
}

void block_history(EditorApp& e, DiagramEditorState& s, bool redo, Ctx& cx) {
  ui::App& app = cx.app();
  if (editor_has_pending_work(s, app)) return;
  const std::optional<std::size_t> block = mermaid_block(e, app, s.ordinal);
  // A block that has vanished or become read-only ends the request before the window's history is
  // touched.
  if (!block || e.block_editors[*block].read(app).read_only) return;
  ui::Window* window = app.window(e.window_id);
  if (!window) return;
  if (redo) e.redo(*window, cx);
  else e.undo(*window, cx);
  // Undo and redo act on the whole document, not on the panel, so the editor has to fetch the
  // block's resulting text, or close if the step removed the block.
  refresh_diagram_editor(e, cx);
  cx.notify();
}

void on_diagram_block_event(EditorApp& e, std::size_t ordinal, const ui::Entity<FlowchartEditor>& from,
                            const Event& event, Ctx& cx) {
  ui::App& app = cx.app();
  DiagramEditorState& s = state_of(e, app);
  // True only for the installed editor while it works on this block. The ordinal was captured when
  // the subscription was made, so a late event of an earlier editor does not match.
  const bool counts = s.editor && !s.draft && s.ordinal == ordinal && s.editor->entity_id() == from.entity_id();
  if (const auto* changed = std::get_if<Event::SourceChanged>(&event.value)) {
    if (!counts) {
      // The sender still waits for an answer about its label. It is told directly, not through
      // acknowledge, because the state may by now hold a different editor.
      from.update(app, [&](FlowchartEditor& f, EditorCtx& c) { f.finish_pending_label(changed->after, false, c); });
      return;
    }
    const bool written = write_back_diagram(e, ordinal, changed->before, changed->after, changed->new_step, cx);
    acknowledge(s, changed->after, written, app);
    return;
  }
  if (!counts) return;
  if (std::holds_alternative<Event::Done>(event.value) || std::holds_alternative<Event::Cancel>(event.value))
    end_block_editing(e, s, cx);
  else if (std::holds_alternative<Event::Undo>(event.value))
    block_history(e, s, false, cx);
  else if (std::holds_alternative<Event::Redo>(event.value))
    block_history(e, s, true, cx);
  else
    cx.notify();
}

// The new editor becomes the window's one editor.
void install_editor(EditorApp& e, DiagramEditorState& s, ui::Entity<FlowchartEditor> editor, ui::Subscription sub,
                    Ctx& cx) {
  // Replacing the old subscription detaches the editor that was installed before. The epoch
  // recorded next lets refresh_diagram_editor notice that the window has since loaded another
  // document.
  s.subscription = std::move(sub);
  s.document_epoch = e.document_epoch;
  // The panel is part of the window's frame: every redraw the editor asks
  // for is one of the window.
  s.observation = cx.observe(editor, [](EditorApp&, const ui::Entity<FlowchartEditor>&, Ctx& c) { c.notify(); });
  s.editor = std::move(editor);
  e.diagram_editor_open = true;
}

}  // namespace

DiagramEditorState& diagram_editor_state(ui::App& app, ui::WindowId window) {
  if (!app.has_global<Store>()) app.set_global(Store{});
  // The index operator creates an empty state on a window's first use, so callers need no
  // existence check.
  return app.global<Store>().by_window[window];
}

void open_diagram_gallery(EditorApp& e, ui::Window& window, Ctx& cx) {
  ui::App& app = cx.app();
  DiagramEditorState& s = state_of(e, app);
  // A second request while an editor is open does nothing; going on would overwrite the draft and
  // its anchor.
  if (s.editor) return;
  if (!e.ensure_editable(ea::kDocumentEditAction, ead::kInsertingDiagram, cx)) return;
  // The anchor is the block that has the focus, else the remembered focused block if its index
  // still exists, else the last block. With 3 blocks and no focus it is 2. A remembered index of 5
  // would be skipped, and an empty document gives 0.
  std::optional<std::size_t> anchor;
  for (std::size_t i = 0; i < e.block_editors.size() && !anchor; ++i)
    if (e.block_editors[i].read(app).focus_handle.is_focused(window)) anchor = i;
  if (!anchor && e.focused_block && *e.focused_block < e.block_editors.size()) anchor = e.focused_block;
  if (!anchor) anchor = e.block_editors.empty() ? 0 : e.block_editors.size() - 1;
  s.insert_anchor = anchor;
  // In source mode the blocks are not what the user was typing in, so the source editor gets the
  // focus back. In an empty document anchor 0 is not below size 0, and the window's own handle is
  // used.
  if (e.view_mode == ea::ViewMode::Source)
    s.return_focus = e.source_editor.read(app).focus_handle();
  else if (*anchor < e.block_editors.size())
    s.return_focus = e.block_editors[*anchor].read(app).focus_handle;
  else
    s.return_focus = e.focus_handle;
  // The Markdown and revision stored here are what Done later compares with the document, so they
  // must be taken before anything can edit it.
  s.draft = ead::DiagramDraft{{}, {}, {}, e.document_markdown(app), e.content_revision};
  ui::Entity<FlowchartEditor> editor = FlowchartEditor::create(app, std::string(), e.dark_appearance, false);
  editor.update(app, [&](FlowchartEditor& f, EditorCtx& c) {
    f.is_new_diagram = true;
    f.source_mode = false;
    f.set_toolbar_display_mode(e.toolbar_display_mode, c);
  });
  ui::Subscription sub = cx.template subscribe<Event>(
      editor, [](EditorApp& self, const ui::Entity<FlowchartEditor>& from, const Event& ev, Ctx& c) {
        on_diagram_draft_event(self, from, ev, c);
      });
  install_editor(e, s, std::move(editor), std::move(sub), cx);
  s.ordinal = 0;
  cx.notify();
}

void open_diagram_editor(EditorApp& e, std::size_t block, ui::Window&, Ctx& cx) {
  ui::App& app = cx.app();
  if (block >= e.block_editors.size()) return;
  const be::BlockEditor& b = e.block_editors[block].read(app);
  if (!is_mermaid(b) || b.read_only) return;
  // The ordinal identifies the diagram while the panel is open, not the block index. A paragraph
  // inserted above moves the diagram from block 3 to block 4, yet its place among the Mermaid
  // blocks stays the same.
  const std::size_t ordinal = ead::mermaid_ordinal_of(mermaid_flags(e, app).span(), block);
  DiagramEditorState& s = state_of(e, app);
  ui::Entity<FlowchartEditor> editor = FlowchartEditor::create(app, std::string(b.text), e.dark_appearance, false);
  editor.update(app, [&](FlowchartEditor& f, EditorCtx& c) { f.set_toolbar_display_mode(e.toolbar_display_mode, c); });
  ui::Subscription sub = cx.template subscribe<Event>(
      editor, [ordinal](EditorApp& self, const ui::Entity<FlowchartEditor>& from, const Event& ev, Ctx& c) {
        on_diagram_block_event(self, ordinal, from, ev, c);
      });
  // An open draft is discarded here, since the window holds one editor. It also has to go because
  // block events do not count while a draft exists.
  s.draft.reset();
  s.return_focus.reset();
  install_editor(e, s, std::move(editor), std::move(sub), cx);
  s.ordinal = ordinal;
  cx.notify();
}

bool write_back_diagram(EditorApp& e, std::size_t ordinal, std::string_view before, std::string_view after,
                        bool record_undo, Ctx& cx) {
  // A new host for each write-back, because its constructor takes the snapshot of the source.
  WindowWriteBack host(e, cx);
  return ead::write_back_diagram(host, ordinal, before, after, record_undo);
}

void close_diagram_draft(EditorApp& e, Ctx& cx) {
  DiagramEditorState& s = state_of(e, cx.app());
  s.draft.reset();
  // The handle is taken out first and used only after the editor has been released, so the focus
  // goes to the view that returns and not to a panel about to disappear.
  std::optional<ui::FocusHandle> focus = std::exchange(s.return_focus, std::nullopt);
  release_editor(e, s);
  s.insert_anchor.reset();
  if (focus) focus_now_and_next_frame(e, std::move(*focus), cx);
  cx.notify();
}

void drop_diagram_editor(EditorApp& e, Ctx& cx) {
  DiagramEditorState& s = state_of(e, cx.app());
  // Without an editor there is nothing to redraw. Unlike close_diagram_draft, this does not give
  // the focus back, as the place it came from may belong to a document that has left.
  if (!s.editor) return;
  s.draft.reset();
  s.return_focus.reset();
  s.insert_anchor.reset();
  release_editor(e, s);
  cx.notify();
}

void refresh_diagram_editor(EditorApp& e, Ctx& cx) {
  ui::App& app = cx.app();
  DiagramEditorState& s = state_of(e, app);
  if (!s.editor) return;
  // Another document took the window's place: the editor leaves with the old one.
  if (s.document_epoch != e.document_epoch) return drop_diagram_editor(e, cx);
  // This runs on every render, so the mode is compared first and the editor is updated only when
  // it differs.
  if (s.editor->read(app).toolbar_display_mode != e.toolbar_display_mode)
    s.editor->update(app, [&](FlowchartEditor& f, EditorCtx& c) { f.set_toolbar_display_mode(e.toolbar_display_mode, c); });
  const FlowchartEditor& f = s.editor->read(app);
  ead::DiagramEditorRefresh refresh;
  if (s.draft) {
    // Has three states: true or false for the anchor block's own setting, and none when the anchor
    // no longer points at a block.
    std::optional<bool> anchor_read_only;
    if (s.insert_anchor && *s.insert_anchor < e.block_editors.size())
      anchor_read_only = e.block_editors[*s.insert_anchor].read(app).read_only;
    // A document with no block yet takes the diagram as its first block.
    if (s.insert_anchor && e.block_editors.empty()) anchor_read_only = e.block_read_only();
    refresh = ead::refresh_for_draft(f.source, s.insert_anchor.has_value(), anchor_read_only);
  } else {
    // Stays none when the diagram's block is gone, which differs from a block whose text is empty.
    std::optional<std::string_view> text;
    bool read_only = false;
    if (std::optional<std::size_t> block = mermaid_block(e, app, s.ordinal)) {
      const be::BlockEditor& b = e.block_editors[*block].read(app);
      text = b.text;
      read_only = b.read_only;
    }
    refresh = ead::refresh_for_block(text, read_only, f.source, f.has_pending_work(), f.editing_unavailable);
  }
  switch (refresh.action) {
    case ead::DiagramEditorRefresh::Action::Close:
      release_editor(e, s);
      cx.notify();
      return;
    case ead::DiagramEditorRefresh::Action::Load:
    case ead::DiagramEditorRefresh::Action::KeepReadOnly:
      // Both actions load the same way and differ only in the values the decision carries.
      // load_editor returns early when nothing changed, so an ordinary render does not ask for
      // another one.
      load_editor(s, std::move(refresh.text), refresh.read_only, e.dark_appearance, app);
      // Shown after the load, so the message appears over the text the editor ends up with.
      if (refresh.show_removed_notice) show_in_editor(s, ead::kDiagramRemovedDuringLabel, app);
      return;
  }
}

bool diagram_editor_blocks_leaving(EditorApp& e, Ctx& cx) {
  ui::App& app = cx.app();
  DiagramEditorState& s = state_of(e, app);
  // The notice and the block are separate answers: a notice is shown whenever there is one, and
  // only the returned flag keeps the user from leaving.
  const ead::LeavingDecision decision =
      ead::diagram_editor_blocks_leaving(s.editor.has_value(), editor_has_pending_work(s, app), s.draft.has_value());
  if (decision.notice) show_in_editor(s, *decision.notice, app);
  return decision.blocks;
}

std::optional<ui::AnyElement> render_diagram_editor(EditorApp& e, ui::Window& window, Ctx& cx) {
  // The refresh comes first because it may close the editor. The open flag is then set from what
  // is left, and none tells the caller to draw no panel.
  refresh_diagram_editor(e, cx);
  DiagramEditorState& s = state_of(e, cx.app());
  e.diagram_editor_open = s.editor.has_value();
  if (!s.editor) return std::nullopt;
  // An open window menu keeps the keyboard focus it took.
  const bool menu_open = e.title_menu_state[0] != kNoWindowMenu;
  ui::AnyElement panel = s.editor->update(cx.app(), [&](FlowchartEditor& f, EditorCtx& c) {
    f.host_holds_focus = menu_open;
    return f.render_panel(window, c);
  });
  // The handlers below hold a weak reference, so elements of an old frame do not keep a closed
  // editor alive.
  const ui::WeakEntity<FlowchartEditor> weak = s.editor->downgrade();
  // The window's Undo, Redo and Escape reach the editor first while the
  // focus is inside its panel.
  return ui::AnyElement(
      ui::div()
          .id("diagram-editor-host")
          .flex()
          .flex_col()
          .size_full()
          .min_h(ui::px(0))
          .on_action<editor_host::Undo>([weak](const editor_host::Undo&, ui::Window&, ui::App& app) {
            weak.update(app, [](FlowchartEditor& f, EditorCtx& c) { f.on_undo(c); });
          })
          .on_action<editor_host::Redo>([weak](const editor_host::Redo&, ui::Window&, ui::App& app) {
            weak.update(app, [](FlowchartEditor& f, EditorCtx& c) { f.on_redo(c); });
          })
          .on_action<editor_host::ExitFocusMode>([weak](const editor_host::ExitFocusMode&, ui::Window&, ui::App& app) {
            weak.update(app, [](FlowchartEditor& f, EditorCtx& c) { f.cancel(c); });
          })
          .child(std::move(panel)));
}

void show_mermaid_line_in_source(EditorApp& e, std::size_t block, std::size_t line, std::size_t column,
                                 ui::Window& window, Ctx& cx) {
  ui::App& app = cx.app();
  const std::string text = e.document_markdown(app);
  // The caret is worked out before the mode changes. If the error position cannot be found in the
  // Markdown, the user stays in the current view.
  const std::optional<std::size_t> caret = ead::mermaid_error_caret(text, e.parse_mode(), block, line, column);
  if (!caret) return;
  editor_modes::set_editor_mode(e, editor_modes::EditorMode::Source, window, cx);
  e.source_editor.update(app, [&](source_editor::MarkupEditor& m, ui::Context<source_editor::MarkupEditor>& c) {
    m.select_range(*caret, *caret, c);
  });
  const ui::FocusHandle focus = e.source_editor.read(app).focus_handle();
  focus.focus(window);
  // The source editor may not have been drawn yet when the mode has just changed, so the focus is
  // requested again on the next frame.
  e.focus_on_next_frame(focus, window, cx);
  cx.notify();
}

void open_mermaid_help(EditorApp& e, std::size_t block, Ctx& cx) {
  e.focused_block = block;
  e.show_right_sidebar = true;
  e.set_status(kOpenedMermaidHelp, ea::StatusKind::Neutral);
  cx.notify();
}

void apply_mermaid_layout_preference(EditorApp& e, bool adapt_to_page, Ctx& cx) {
  // Stops here when the value is already set, so the window is not marked as changed and no block
  // is redrawn for nothing.
  if (e.mermaid_adapt_to_page == adapt_to_page) return;
  e.mermaid_adapt_to_page = adapt_to_page;
  for (const auto& block : e.block_editors)
    block.update(cx.app(), [&](be::BlockEditor& b, ui::Context<be::BlockEditor>& c) {
      b.change_settings([&](be::EditorSettings& s) { s.mermaid_adapt_to_page = adapt_to_page; });
      c.notify();
    });
  e.mark_changed();
  cx.notify();
}

void install_flowchart(ui::App& app) {
  // Hooks that others have already installed must survive, so the global is created only when it
  // is missing and then filled in field by field.
  if (!app.has_global<ea::EditorAppHooks>()) app.set_global(ea::EditorAppHooks{});
  auto& h = app.global<ea::EditorAppHooks>();
  h.open_diagram_gallery = [](EditorApp& e, ui::Window& w, Ctx& cx) { open_diagram_gallery(e, w, cx); };
  // The flowchart layout chosen in one window holds for every window.
  h.change_mermaid_layout_policy = [previous = h.change_mermaid_layout_policy](EditorApp& e, bool adapt, Ctx& cx) {
    // An earlier handler takes over the work for this window. The others are then given the value
    // this window ended up with, not the one requested, so they follow whatever that handler
    // decided.
    if (previous)
      previous(e, adapt, cx);
    else
      apply_mermaid_layout_preference(e, adapt, cx);
    ui::App& a = cx.app();
    for (ui::WindowId id : a.window_ids()) {
      ui::Window* w = a.window(id);
      // Skips the calling window, which is already done, and windows that are closed or have no
      // root. The type test is needed because the typed handle below assumes that the root is an
      // EditorApp.
      if (id == e.window_id || !w || w->closed() || !w->root().entity ||
          w->root().entity.cell()->type != &typeid(EditorApp))
        continue;
      (void)ui::WindowHandle<EditorApp>(id).update(a, [&](EditorApp& other, ui::Window&, Ctx& c) {
        apply_mermaid_layout_preference(other, e.mermaid_adapt_to_page, c);
      });
    }
  };
  h.render_diagram_editor = [](EditorApp& e, ui::Window& w, Ctx& cx) { return render_diagram_editor(e, w, cx); };
  h.diagram_editor_blocks_leaving = [](EditorApp& e, Ctx& cx) { return diagram_editor_blocks_leaving(e, cx); };
  h.drop_diagram_editor = [](EditorApp& e, Ctx& cx) { drop_diagram_editor(e, cx); };
  // Handlers installed before (the inspector's quick help) still see the events.
  h.handle_diagram_event = [next = std::move(h.handle_diagram_event)](
                               EditorApp& e, std::size_t block, const be::BlockEditorEvent& event, ui::Window& w,
                               Ctx& cx) {
    // The earlier handler runs first and sees every event, including those that none of the
    // branches below deals with.
    if (next) next(e, block, event, w, cx);
    namespace ev = be::events;
    if (std::holds_alternative<ev::EditDiagram>(event)) {
      open_diagram_editor(e, block, w, cx);
    } else if (const auto* error = std::get_if<ev::ShowMermaidErrorInSource>(&event)) {
      show_mermaid_line_in_source(e, block, error->line, error->column, w, cx);
    } else if (std::holds_alternative<ev::OpenMermaidHelp>(event)) {
      open_mermaid_help(e, block, cx);
    }
  };
}

}  // namespace editor_app_flowchart
