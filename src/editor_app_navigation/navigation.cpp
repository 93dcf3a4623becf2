// Links, headings and the back/forward history of the main window.
#include "editor_app_navigation/navigation.h"

#include <algorithm>
#include <filesystem>
#include <map>

#include "app_runtime/system_shell.h"
#include "editor_app/reveal.h"
#include "editor_app_commands/commands.h"
#include "editor_app_file_lifecycle/file_lifecycle.h"
#include "editor_app_file_permissions/file_permissions.h"
#include "editor_app_navigation/link_target.h"
#include "editor_app_navigation/media_viewer_handoff.h"
#include "editor_app_navigation/reading_actions.h"
#include "editor_modes/window_modes.h"

namespace nuv::editor_app_navigation {

namespace ea = editor_app;
namespace nd = nuv_document;
namespace be = block_editor;
namespace ev = block_editor::events;

namespace {

// One state per window, kept as an application global so that hooks and delayed callbacks find it
// by window id alone.
struct NavigationStates {
  std::map<ui::WindowId, NavigationState> by_window;
};

std::optional<std::string> saved_path(EditorApp& e, ui::App& app) {
  return file_permissions::saved_document_path(e, app);
}

// Null until a service is set. Callers also test the single function they need, since a service
// may leave some of them empty.
const RepositoryNavigation* repository(ui::App& app) {
  return app.has_global<RepositoryNavigation>() ? &app.global<RepositoryNavigation>() : nullptr;
}

std::optional<RepositoryPlace> shown_place(const EditorApp& e, ui::App& app) {
  const RepositoryNavigation* r = repository(app);
  return r && r->shown_place ? r->shown_place(e, app) : std::nullopt;
}

void cancel_repository_load(EditorApp& e, Ctx& cx) {
  if (const RepositoryNavigation* r = repository(cx.app()); r && r->cancel_load) r->cancel_load(e, cx);
}

void focus_document_view(EditorApp& e, ui::Window& window, Ctx& cx) {
  // Source view has its own editor, which must hold the focus itself for typing to reach it; the
  // other views focus the window's own handle.
  if (e.view_mode == ea::ViewMode::Source) e.source_editor.read(cx.app()).focus_handle().focus(window);
  else e.focus_handle.focus(window);
}

}  // namespace

void set_repository_navigation(ui::App& app, RepositoryNavigation service) { app.set_global(std::move(service)); }

NavigationState& navigation_state(ui::App& app, ui::WindowId window) {
  // Both the global and the window's entry are made on first use. A std::map does not move its
  // nodes, so a returned reference stays good while other windows add theirs.
  if (!app.has_global<NavigationStates>()) app.set_global(NavigationStates{});
  return app.global<NavigationStates>().by_window[window];
}

// ---- Headings ---------------------------------------------------------------------------

bool go_to_heading(EditorApp& e, std::string_view anchor, ui::Window& window, Ctx& cx) {
  if (!editor_app_commands::go_to_heading(e, anchor, window, cx)) return false;
  // The command has already moved to the heading. The steps below need a valid block index, so
  // Source view or a missing or outdated focus ends here with success.
  if (e.view_mode == ea::ViewMode::Source || !e.focused_block || *e.focused_block >= e.block_editors.size())
    return true;
  ui::App& app = cx.app();
  const std::size_t target = *e.focused_block;
  if (reveal_folded_block(e, target, app)) cx.notify();
  ea::reveal_block_at_top(e, target, window, cx);
  // Flow brings the heading to the top once its row is measured.
  if (e.view_mode == ea::ViewMode::Flow) {
    NavigationState& st = navigation_state(app, e.window_id);
    st.pending_anchor = reading_anchor::anchor_for_block(e.collect_block_contents(app), target, 0);
    // The old focused block is forgotten along with setting the anchor, so a later history entry
    // is not taken from the block that had the focus before the jump.
    st.last_focused_block.reset();
    restore_anchor(e, window, cx);
  }
  cx.notify();
  return true;
}

std::optional<HistoryEntry> current_history_entry(EditorApp& e, ui::Window& window, Ctx& cx) {
  // Finds the reading position from the surest source down: an anchor still waiting to be
  // restored, the last focused block, the place on screen, then the first block. A waiting anchor
  // goes first because the view may not have reached it yet and a capture would record the wrong
  // place.
  ui::App& app = cx.app();
  std::optional<RepositoryPlace> place = shown_place(e, app);
  // A snapshot is marked by an empty path, so only a window with neither snapshot nor saved path
  // yields no entry and leaves no trace in the history.
  std::optional<std::string> path = place ? std::optional<std::string>("") : saved_path(e, app);
  if (!path) return std::nullopt;
  NavigationState& st = navigation_state(app, e.window_id);
  std::optional<reading_anchor::StoredAnchor> anchor = st.pending_anchor;
  if (!anchor && st.last_focused_block)
    anchor = reading_anchor::anchor_for_block(e.collect_block_contents(app), *st.last_focused_block, 0);
  if (!anchor) anchor = capture_anchor(e, window, app);
  if (!anchor) anchor = reading_anchor::anchor_for_block(e.collect_block_contents(app), 0, 0);
  return HistoryEntry{*path, anchor.value_or(reading_anchor::StoredAnchor{}), std::move(place)};
}

bool go_to_heading_with_history(EditorApp& e, std::string_view anchor, ui::Window& window, Ctx& cx) {
  ui::App& app = cx.app();
  // Taken before the jump, which moves the position that has to be remembered. If the heading is
  // not found, the history stays as it was.
  std::optional<HistoryEntry> origin = current_history_entry(e, window, cx);
  if (!go_to_heading(e, anchor, window, cx)) return false;
  NavigationState& st = navigation_state(app, e.window_id);
  ++st.navigation_generation;
  cancel_repository_load(e, cx);
  ++e.document_generation;
  NavigationRequest request;
  request.kind = NavigationKind::New;
  request.current = std::move(origin);
  // The jump itself has happened: only the history and the focus remain.
  st.history.complete(request);
  focus_document_view(e, window, cx);
  cx.notify();
  return true;
}

// ---- Following links ----------------------------------------------------------------------

void follow_link(EditorApp& e, std::string_view target, ui::Window& window, Ctx& cx) {
  ui::App& app = cx.app();
  std::optional<std::string> document = saved_path(e, app);
  LinkTarget link = classify_link(target, document);
  // Tested before the repository service and the snapshot refusal, so heading links work inside a
  // snapshot as well.
  if (link.kind == LinkTarget::Kind::Heading) {
    (void)go_to_heading_with_history(e, link.fragment.value_or(""), window, cx);
    return;
  }
  // A true result means the service took the link. It is asked before the external branch, so it
  // can also claim web addresses.
  if (const RepositoryNavigation* r = repository(app); r && r->follow_repository_link)
    if (r->follow_repository_link(e, trim_unicode_space(target), window, cx)) return;
  if (link.kind == LinkTarget::Kind::External) {
    app_runtime::open_with_system_shell(app, link.text, window.id());
    return;
  }
  // A snapshot's relative links would name files of the local disk.
  if (shown_place(e, app)) {
    e.set_status(kSnapshotLinkRefused, ea::StatusKind::Warning);
    cx.notify();
    return;
  }
  switch (link.kind) {
    case LinkTarget::Kind::Heading:
    case LinkTarget::Kind::External:
      return;
    case LinkTarget::Kind::Shell:
      app_runtime::open_with_system_shell(app, link.text, window.id());
      return;
    case LinkTarget::Kind::LocalFile:
      app_runtime::open_with_system_shell(app, link.path, window.id());
      return;
    case LinkTarget::Kind::MarkdownDocument: {
      std::error_code ec;
      // With an error code the test does not throw, and a path that cannot be examined counts as
      // missing.
      if (!std::filesystem::exists(link.path, ec)) {
        e.set_status(std::string(kMissingLinkedDocument) + link.path, ea::StatusKind::MissingLink);
        cx.notify();
        return;
      }
      NavigationRequest request;
      request.kind = NavigationKind::New;
      request.fragment = link.fragment;
      follow_link_with_prompt(e, link.path, std::move(request), window, cx);
      return;
    }
  }
}

// A step to a place in what the window already shows: whatever was on its
// way is overtaken, and only the reading position moves.
void navigate_in_place(EditorApp& e, NavigationRequest request, ui::Window& window, Ctx& cx) {
  // Read first, because completing the navigation changes the stacks and the reading position.
  request.current = current_history_entry(e, window, cx);
  cancel_repository_load(e, cx);
  ++e.document_generation;
  ++e.path_access_generation;
  ++e.dialog_generation;
  complete_navigation(e, request, window, cx);
}

// Opens a document for a followed link or a history step. When the path is the open document, only
// the position moves. Otherwise the request travels through the question about leaving, the access
// check and the load, and waits in pending_navigation until document_installed completes it, so
// the history changes only after the new document is in place.
void follow_link_with_prompt(EditorApp& e, std::string path, NavigationRequest request, ui::Window& window, Ctx& cx) {
  ui::App& app = cx.app();
  if (e.preparing_update) return;
  std::optional<std::string> open = saved_path(e, app);
  if (open && paths_name_same_file(path, *open)) {
    navigate_in_place(e, std::move(request), window, cx);
    return;
  }
  // The place being left is remembered for when the document is opened again.
  if (open)
    if (auto anchor = capture_anchor(e, window, app)) record_reading_position(app, *open, *anchor);
  auto action = [path, request](EditorApp& self, ui::Window& w, Ctx& c) mutable {
    NavigationRequest carried = request;
    // Read when the action runs, so a path the document gained in between, for example by being
    // saved, is the one recorded.
    carried.current = current_history_entry(self, w, c);
    return file_permissions::with_path_access(
        self, path, "Follow link",
        [carried](EditorApp& s, std::string usable, ui::Window& ww, Ctx& cc) {
          // Set before the load, since installing the document consumes it. The pair copies
          // usable, which the next line moves away.
          navigation_state(cc.app(), s.window_id).pending_navigation = std::pair(usable, carried);
          return file_lifecycle::load_document(s, std::move(usable), true, false, ww, cc);
        },
        w, c);
  };
  (void)file_lifecycle::leave_document(e, kFollowLinkQuestion, std::move(action), window, cx);
}

// ---- History -------------------------------------------------------------------------------

void complete_navigation(EditorApp& e, const NavigationRequest& request, ui::Window& window, Ctx& cx) {
  ui::App& app = cx.app();
  NavigationState& st = navigation_state(app, e.window_id);
  // The stacks move first; a Back step pops the entry that was returned to, and its anchor arrives
  // separately in request.target.
  st.history.complete(request);
  if (request.kind != NavigationKind::New) {
    st.pending_anchor = request.target;
    st.pending_scroll.reset();
    st.last_focused_block.reset();
    restore_anchor(e, window, cx);
  } else if (request.fragment) {
    // A fragment outranks the remembered reading position that document_installed may just have
    // put here.
    st.pending_anchor.reset();
    st.last_focused_block.reset();
    if (!go_to_heading(e, *request.fragment, window, cx)) (void)go_to_heading(e, "", window, cx);
  }
  if (request.kind != NavigationKind::New || !request.fragment) focus_document_view(e, window, cx);
  cx.notify();
}

namespace {

// Only looks at the newest entry of the chosen stack and starts going there. The entry is popped
// in complete_navigation, so a refused or failed load leaves the stacks alone and the same step
// can be tried again.
void navigate(EditorApp& e, bool back, ui::Window& window, Ctx& cx) {
  if (e.preparing_update) return;
  NavigationState& st = navigation_state(cx.app(), e.window_id);
  std::vector<HistoryEntry>& stack = back ? st.history.back : st.history.forward;
  if (stack.empty()) return;
  // A copy, so the entry outlives any change to the stack made by the calls below.
  HistoryEntry entry = stack.back();
  NavigationRequest request;
  request.kind = back ? NavigationKind::Back : NavigationKind::Forward;
  request.target = entry.anchor;
  if (!entry.repository) {
    follow_link_with_prompt(e, entry.path, std::move(request), window, cx);
    return;
  }
  std::optional<RepositoryPlace> shown = shown_place(e, cx.app());
  // Only the snapshot's identity counts; from_cache may differ without forcing a reload.
  if (shown && shown->snapshot == entry.repository->snapshot) {
    // The snapshot on screen: only the reading position moves.
    navigate_in_place(e, std::move(request), window, cx);
    return;
  }
  // Without a service that can reload, nothing happens and the entry stays on its stack.
  if (const RepositoryNavigation* r = repository(cx.app()); r && r->reload_place)
    r->reload_place(e, *entry.repository, std::move(request), window, cx);
}

}  // namespace

void navigate_back(EditorApp& e, ui::Window& window, Ctx& cx) { navigate(e, true, window, cx); }
void navigate_forward(EditorApp& e, ui::Window& window, Ctx& cx) { navigate(e, false, window, cx); }

// ---- Footnotes -------------------------------------------------------------------------------

void open_footnote_definition(EditorApp& e, std::string_view label, ui::Window& window, Ctx& cx) {
  ui::App& app = cx.app();
  const std::vector<nd::BlockData>& blocks = e.collect_block_contents(app);
  std::optional<nd::FootnoteReferenceNumber> found;
  for (nd::FootnoteReferenceNumber& ref : nd::number_footnotes(blocks))
    if (ref.label == label) {
      found = std::move(ref);
      break;
    }
  if (!found || !found->definition_block || *found->definition_block >= e.block_editors.size()) {
    e.set_status(kFootnoteUnavailable, ea::StatusKind::Warning);
    cx.notify();
    return;
  }
  FootnoteReturn& back = navigation_state(app, e.window_id).footnote_return;
  // The way back is stored before the focus moves to the definition, as focusing would replace the
  // block and offset read here. There is one slot per window, so following another footnote
  // overwrites it.
  back.active = e.focused_block && *e.focused_block < e.block_editors.size();
  back.definition_block = *found->definition_block;
  back.reference_block = e.focused_block.value_or(0);
  back.reference_offset = back.active ? e.block_editors[*e.focused_block].read(app).selection.start : 0;
  (void)reveal_folded_block(e, *found->definition_block, app);
  e.focus_block(*found->definition_block, window, cx);
  e.scroll_block_into_view(*found->definition_block, window, cx);
  e.set_status(kFootnoteOpened, ea::StatusKind::Neutral);
  cx.notify();
}

void return_to_footnote_reference(EditorApp& e, std::size_t definition_block, ui::Window& window, Ctx& cx) {
  ui::App& app = cx.app();
  FootnoteReturn& slot = navigation_state(app, e.window_id).footnote_return;
  FootnoteReturn back = slot;
  // The slot is used once: a second return for the same note goes to the first reference instead.
  slot.active = false;
  const std::vector<nd::BlockData>& blocks = e.collect_block_contents(app);
  std::vector<nd::FootnoteReferenceNumber> refs = nd::number_footnotes(blocks);
  if (back.active && back.definition_block == definition_block && back.reference_block < blocks.size()) {
    for (const nd::FootnoteReferenceNumber& r : refs) {
      // The blocks may have been edited since, so the stored offset must still lie inside a
      // reference to this definition. The end is exclusive: a reference from 10 to 14 accepts 13
      // but not 14.
      if (r.block == back.reference_block && r.range.start <= back.reference_offset &&
          back.reference_offset < r.range.end && r.definition_block == definition_block) {
        e.focus_block_at(back.reference_block, back.reference_offset, window, cx);
        e.scroll_block_into_view(back.reference_block, window, cx);
        e.set_status(kReturnedToReference, ea::StatusKind::Neutral);
        cx.notify();
        return;
      }
    }
  }
  for (const nd::FootnoteReferenceNumber& r : refs) {
    // A reference without a definition never equals the index and is skipped.
    if (r.definition_block != definition_block || r.block >= e.block_editors.size()) continue;
    e.focus_block_at(r.block, r.range.start, window, cx);
    e.scroll_block_into_view(r.block, window, cx);
    e.set_status(kReturnedToFirstReference, ea::StatusKind::Neutral);
    cx.notify();
    return;
  }
  e.set_status(kFootnoteWithoutReference, ea::StatusKind::Warning);
  cx.notify();
}

// ---- Source editor -----------------------------------------------------------------------------

void handle_source_editor_edit(EditorApp& e, const source_editor::MarkupEditorEvent& event, ui::Window& window,
                               Ctx& cx) {
  (void)window;
  using Ev = source_editor::MarkupEditorEvent;
  // An edit that was refused changed no text, so this branch only corrects or explains the edit
  // permission.
  if (std::holds_alternative<Ev::EditRefused>(event.value)) {
    // An editor open for edits whose host (the cached source) refused the
    // edit: the document may not be edited now, and the inputs learn so.
    if (!e.source_editor.read(cx.app()).read_only) {
      if (!e.ensure_editable(ea::kDocumentEditAction, kEditingDocumentSource, cx)) e.apply_edit_permission_to_inputs(cx);
      return;
    }
    if (!e.editing_enabled && !e.preparing_update) e.show_read_only_feedback(cx);
    return;
  }
  const auto* changed = std::get_if<Ev::Changed>(&event.value);
  if (!changed) return;
  // An edit of the editor showing the cached source was made there already:
  // the rest of the window takes it now (once for all the edits made since).
  if (e.finish_hosted_source_edits(cx)) return;
  ui::App& app = cx.app();
  // A hosted editor edits the cached source directly, so with nothing left to finish there is no
  // text to carry over.
  if (e.source_editor.read(app).hosted()) {
    if (e.markdown_source) e.note_source_editor_in_step(app);
    return;
  }
  if (!e.ensure_editable(ea::kDocumentEditAction, kEditingDocumentSource, cx)) {
    e.apply_edit_permission_to_inputs(cx);
    return;
  }
  const source_editor::MarkupEditor& editor = e.source_editor.read(app);
  // While the cached source is the text the editor held before this change,
  // the change alone says what the new text is: the whole text is neither
  // compared nor copied.
  const bool follows = editor.revision > 0 && e.source_editor_held_source_at(editor.revision - 1) &&
                       changed->start + changed->removed <= e.markdown_source->text().size();
  const bool same = follows ? e.markdown_source->text().compare(changed->start, changed->removed, changed->inserted) == 0
                            : e.markdown_source && e.markdown_source->text() == editor.text();
  if (same) {
    // The editor's revision has moved on although the text is equal; noting it lets the next
    // change take the short way again.
    if (follows) e.note_source_editor_in_step(app);
    return;
  }
  ++e.edit_generation;
  // Must come before the replacement, while the document is still as it was before the edit.
  e.record_undo_step(app);
  // The replacement drops every cache keyed by the document (and names the
  // block when only one block's text changed).
  if (follows) e.replace_document_range(changed->start, changed->removed, changed->inserted, editor.text(), cx);
  else e.replace_document_from_markdown(editor.text(), cx);
  // The cached source now holds the editor's text.
  e.note_source_editor_in_step(app);
  e.refresh_history_baseline(app);
  e.status_message.clear();
  cx.notify();
}

void subscribe_source_editor(EditorApp& e, Ctx& cx) {
  NavigationState& st = navigation_state(cx.app(), e.window_id);
  // The startup hook may run more than once for a window; a second subscription would handle each
  // change twice.
  if (st.source_subscribed) return;
  st.source_subscribed = true;
  e.subscriptions.push_back(cx.subscribe<source_editor::MarkupEditorEvent>(
      e.source_editor, [](EditorApp& self, const ui::Entity<source_editor::MarkupEditor>&,
                          const source_editor::MarkupEditorEvent& event, Ctx& c) {
        if (ui::Window* window = c.app().window(self.window_id)) handle_source_editor_edit(self, event, *window, c);
      }));
}

// ---- Review display ----------------------------------------------------------------------------

namespace {

std::string showing(std::size_t n, std::string_view noun) {
  // For "comment", a count of 1 gives "Showing 1 comment" and a count of 3 gives "Showing 3
  // comments".
  return "Showing " + std::to_string(n) + " " + std::string(noun) + (n == 1 ? "" : "s");
}

}  // namespace

void toggle_comment_visibility(EditorApp& e, Ctx& cx) {
  const std::size_t n = e.review_state.comments.size();
  bool& shown = e.review_state.comments_visible;
  if (n == 0) {
    // With nothing to show the flag is forced off, so a toggle made once there are comments turns
    // them on.
    shown = false;
    e.set_status(kNoComments, ea::StatusKind::Warning);
  } else {
    shown = !shown;
    e.set_status(shown ? showing(n, "comment") : std::string(kHidingComments), ea::StatusKind::Success);
  }
  ++e.layout_revision;
  cx.notify();
}

void toggle_tracked_change_visibility(EditorApp& e, Ctx& cx) {
  const std::size_t n = e.review_state.revisions.size();
  bool& shown = e.review_state.tracked_changes_visible;
  if (n == 0) {
    shown = false;
    e.set_status(kNoTrackedChanges, ea::StatusKind::Warning);
  } else {
    shown = !shown;
    e.set_status(shown ? showing(n, "tracked change") : std::string(kHidingTrackedChanges), ea::StatusKind::Success);
  }
  ++e.layout_revision;
  cx.notify();
}

// ---- Installation ----------------------------------------------------------------------------------

namespace {

void handle_reading_event(EditorApp& e, std::size_t block, const be::BlockEditorEvent& event, ui::Window& window,
                          Ctx& cx) {
  // Events of other kinds are left alone. The block index matters only for the footnote return,
  // where it names the definition.
  if (const auto* link = std::get_if<ev::OpenLink>(&event)) {
    follow_link(e, link->url, window, cx);
  } else if (const auto* note = std::get_if<ev::OpenFootnote>(&event)) {
    open_footnote_definition(e, note->label, window, cx);
  } else if (std::holds_alternative<ev::ReturnFromFootnote>(event)) {
    return_to_footnote_reference(e, block, window, cx);
  } else if (const auto* viewer = std::get_if<ev::OpenViewer>(&event)) {
    open_media_viewer(e, viewer->title, viewer->source, viewer->width, viewer->height, cx);
  }
}

void document_installed(EditorApp& e, ui::Window& window, Ctx& cx) {
  ui::App& app = cx.app();
  NavigationState& st = navigation_state(app, e.window_id);
  // Everything cleared here refers to blocks of the previous document and would point at the wrong
  // place in the new one.
  st.pending_anchor.reset();
  st.pending_scroll.reset();
  st.last_focused_block.reset();
  st.footnote_return = {};
  // The place the user last read this document.
  if (std::optional<std::string> path = saved_path(e, app)) {
    const PositionMap& positions = reading_positions(app);
    if (auto it = positions.find(position_key(*path)); it != positions.end()) st.pending_anchor = it->second;
  }
  std::optional<std::pair<std::string, NavigationRequest>> pending = std::move(st.pending_navigation);
  // A moved-from optional still holds a value, so it is reset by hand. The request is dropped even
  // when the paths do not match, which keeps a navigation that was overtaken from completing on a
  // later document.
  st.pending_navigation.reset();
  std::optional<std::string> installed = saved_path(e, app);
  // Completing can replace the remembered position set above with the link's heading or the
  // history entry's anchor.
  if (pending && installed && paths_name_same_file(pending->first, *installed)) {
    complete_navigation(e, pending->second, window, cx);
  } else if (st.pending_anchor) {
    restore_anchor(e, window, cx);
  }
  start_remember_loop(e, cx);
}

}  // namespace

// Replaces some hooks outright and wraps others, calling the earlier handler from inside its own.
// Hooks wrapped here must therefore be set before this runs, or they would overwrite the wrapper,
// and a second call would wrap them twice.
void install_navigation(ui::App& app) {
  if (!app.has_global<ea::EditorAppHooks>()) app.set_global(ea::EditorAppHooks{});
  ea::EditorAppHooks& h = app.global<ea::EditorAppHooks>();
  h.handle_reading_event = handle_reading_event;
  h.flow_hidden_blocks = [](const EditorApp& e, ui::App& a) { return editor_app_navigation::flow_hidden_blocks(e, a); };
  h.navigate_back = navigate_back;
  h.navigate_forward = navigate_forward;
  h.remember_reading_position = [](EditorApp& e, ui::Window& w, Ctx& cx) { remember_reading_position(e, w, cx); };
  // A repository snapshot stays read-only.
  auto unlock = h.request_edit_unlock;
  h.request_edit_unlock = [unlock](EditorApp& e, bool on, ui::Window& w, Ctx& cx) {
    // Only unlocking is refused; a request to lock still reaches the earlier handler.
    if (on && shown_place(e, cx.app())) {
      e.set_status(kSaveLocalCopyFirst, ea::StatusKind::Neutral);
      cx.notify();
      return;
    }
    if (unlock) unlock(e, on, w, cx);
    // The Source preview's blocks stay read-only even when unlocked.
    editor_modes::sync_block_editor_modes(e, cx);
  };
  auto moved = h.document_moved;
  h.document_moved = [moved](ui::App& a, const std::string& from, const std::string& to) {
    if (moved) moved(a, from, to);
    move_reading_positions(a, from, to);
  };
  auto installed = h.document_installed;
  h.document_installed = [installed](EditorApp& e, ui::Window& w, Ctx& cx) {
    if (installed) installed(e, w, cx);
    document_installed(e, w, cx);
  };
  install_reading_actions(app);
  auto open_startup = h.open_startup_document;
  h.open_startup_document = [open_startup](EditorApp& e, std::optional<std::string> path, ui::Window& w, Ctx& cx) {
    // Both are set up before the document opens, so they are already in place when its first
    // events arrive.
    subscribe_source_editor(e, cx);
    start_remember_loop(e, cx);
    if (open_startup) open_startup(e, std::move(path), w, cx);
  };
}

}  // namespace nuv::editor_app_navigation
