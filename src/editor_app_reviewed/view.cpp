// The reviewed changes view: opening and refreshing it, its background load,
// marking and forgetting, the old/new cards of one change, closing, focus,
// and the hooks that put it into the window.
#include <algorithm>
#include <utility>

#include "editor_app_file_permissions/file_permissions.h"
#include "editor_app_navigation/reading_actions.h"
#include "editor_app_reviewed/reviewed.h"
#include "nuv_editor/line_diff.h"
#include "platform/os/paths.h"

namespace nuv::editor_app_reviewed {

namespace ea = editor_app;
namespace dv = document_versions;

namespace {

// Kept as a global of the app. The operations hold references into the map while they work, and a
// std::map keeps those valid when another window adds its entry.
struct WindowViews {
  std::map<ui::WindowId, std::optional<ReviewedChangesView>> by_window;
};

// Folds A to Z only, whatever the locale; other bytes must match exactly. The length check comes
// first because the loop indexes both strings by the length of the first.
bool ascii_iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// A local Markdown document: ".md" or ".markdown" in any letter case (a
// rich ".nuv.md" document included, packages not).
bool is_markdown_path(std::string_view path) {
  // Only the last extension counts, so "notes.nuv.md" is judged by "md". A path without an
  // extension is refused.
  auto extension = platform::os::path_extension(path, platform::os::native_path_flavor());
  return extension && (ascii_iequals(*extension, "md") || ascii_iequals(*extension, "markdown"));
}

void focus_view(EditorApp& e, ui::Window& window, ui::App& app) {
  if (auto& view = reviewed_view(app, e.window_id)) view->focus.focus(window);
}

void focus_editor(EditorApp& e, ui::Window& window, ui::App& app) {
  // Source mode has an editor with a focus handle of its own; focusing the root there would leave
  // typing without its target.
  if (e.view_mode == ea::ViewMode::Source) e.source_editor.read(app).focus_handle().focus(window);
  else e.focus_handle.focus(window);
}

}  // namespace

// The index operator creates an empty entry for a window seen for the first time, so callers get a
// reference in any case and test the optional, not the lookup.
std::optional<ReviewedChangesView>& reviewed_view(ui::App& app, ui::WindowId window) {
  if (!app.has_global<WindowViews>()) app.set_global(WindowViews{});
  return app.global<WindowViews>().by_window[window];
}

// ---- Background bodies ----------------------------------------------------------------

namespace reviewed {

// Runs off the UI thread and so works on its arguments and the store alone. An error means the
// record could not be read; a missing or damaged record is a success without a baseline.
std::expected<LoadedComparison, std::string> load_comparison(const std::string& document_path,
                                                             std::string_view current, bool rich) {
  auto folder = rv::store_dir();
  if (!folder) return std::unexpected(folder.error());
  LoadedComparison result;
  {
    // The inner block ends the lock before the comparison, so a long document does not keep other
    // users of the store waiting.
    std::lock_guard guard(rv::store_lock());
    auto load = rv::load_baseline(*folder, document_path);
    if (!load) return std::unexpected(load.error());
    result.load = std::move(*load);
  }
  // Without a baseline the comparison stays empty rather than listing the whole document as added.
  if (result.load.baseline) result.comparison = rv::compare_sections(result.load.baseline->source, current, rich);
  return result;
}

Cards old_new_cards(std::string_view reviewed_text, std::string_view current_text) {
  auto version = [](dv::VersionSource source, std::string_view text) {
    return dv::DocumentVersion{std::string(text), dv::content_fingerprint(text), std::move(source)};
  };
  Cards cards = version_compare::compare_sections(
      version(dv::VersionSource{dv::VersionSource::SavedBaseline{"reviewed"}}, reviewed_text),
      version(dv::VersionSource{dv::VersionSource::Memory{"current"}}, current_text));
  // The header comes first, so one edit gives two cards and leaves one. Equal texts leave the "No
  // changes" card.
  if (!cards.empty()) cards.erase(cards.begin());
  return cards;
}

}  // namespace reviewed

// ---- Tasks -------------------------------------------------------------------------------

namespace {

// The flows take what they need as parameters, which live in their frames.
ui::Task<void> load_task(ui::WeakEntity<EditorApp> weak, ui::AsyncApp async, RequestToken request,
                         std::shared_ptr<const std::string> source, std::string path, bool rich) {
  // The job is kept in a variable before it is awaited: GCC 12 mishandles
  // temporaries inside an await expression.
  auto job = async.background().spawn([source, path, rich] { return reviewed::load_comparison(path, *source, rich); });
  // While this waits, the view may be closed or refreshed and the document edited. Nothing seen
  // before the wait can be relied on, which is why apply_reviewed_load checks the token and the
  // document again.
  std::expected<reviewed::LoadedComparison, std::string> result = co_await std::move(job);
  (void)weak.update(async, [&](EditorApp& ed, Ctx& c) { apply_reviewed_load(ed, request, std::move(result), c); });
}

ui::Task<void> detail_task(ui::WeakEntity<EditorApp> weak, ui::AsyncApp async, ReviewedChangesView snapshot,
                           std::size_t index, std::string old_text, std::string new_text) {
  // The job owns both texts, because the comparison they came from can be replaced by a refresh
  // while it runs.
  auto job = async.background().spawn([old_text = std::move(old_text), new_text = std::move(new_text)] {
    return reviewed::old_new_cards(old_text, new_text);
  });
  Cards cards = co_await std::move(job);
  (void)weak.update(async, [&](EditorApp& ed, Ctx& c) { apply_reviewed_detail(ed, std::move(cards), snapshot, index, c); });
}

}  // namespace

// ---- Operations -------------------------------------------------------------------------

bool reviewed_view_is_current(const ReviewedChangesView& view, EditorApp& e, ui::App& app) {
  // Compares the cheap things first: the path, then the change counter, and the full text last.
  // The text still matters when the counter is equal, and a view without a source is never
  // current.
  const auto path = file_permissions::saved_document_path(e, app);
  if (!path || !platform::os::paths_equal(*path, view.path, platform::os::native_path_flavor())) return false;
  if (e.document_generation != view.generation) return false;
  return view.source && e.document_markdown(app) == *view.source;
}

// Opens, refreshes and reopens after a store. The refusals return before the view is touched, so
// one that is already open stays as it was. Otherwise the view is replaced whole, which drops its
// question, message and detail and makes results still under way stale.
void show_reviewed_changes(EditorApp& e, ui::Window& window, Ctx& cx) {
  ui::App& app = cx.app();
  const auto path = file_permissions::saved_document_path(e, app);
  if (!path || !e.saved_path || !is_markdown_path(*path)) {
    e.set_status(kSaveLocalMarkdown, ea::StatusKind::Neutral);
    cx.notify();
    return;
  }
  std::string text = e.document_markdown(app);
  // Counts bytes, and a text of exactly the limit is accepted.
  if (text.size() > rv::kMaxSourceBytes) {
    e.set_status(kTooLargeToCompare, ea::StatusKind::Warning);
    cx.notify();
    return;
  }
  ReviewedChangesView view;
  view.path = *path;
  view.content_id = rv::sha256_hex(text);
  view.source = std::make_shared<const std::string>(std::move(text));
  view.generation = e.document_generation;
  // The address is the identity and the number is not read. A running task holds its token, so the
  // address cannot come back for a newer request while that task could still deliver.
  view.request = std::make_shared<const int>(0);
  // Empty instead of null, so it can be read while loading and after a failed load.
  view.comparison = std::make_shared<const rv::SectionComparison>();
  view.focus = cx.focus_handle();
  // These copies must be made before the view is moved into its slot below.
  const RequestToken request = view.request;
  const std::shared_ptr<const std::string> source = view.source;
  const std::string load_path = view.path;
  const bool rich = e.rich_document;
  reviewed_view(app, e.window_id) = std::move(view);
  e.reviewed_changes_open = true;

  editor_app_navigation::close_reading_actions(e, window, cx);
  // Comes after close_reading_actions, so the overlay has the focus even if that call moves it.
  focus_view(e, window, app);
  // Nothing keeps a handle to cancel the load; an outdated one runs to its end and is then dropped
  // by its token.
  cx.spawn([request, source, load_path, rich](ui::WeakEntity<EditorApp> weak, ui::AsyncApp async) {
      return load_task(std::move(weak), std::move(async), request, source, load_path, rich);
    })
      .detach();
  cx.notify();
}

void apply_reviewed_load(EditorApp& e, const RequestToken& request,
                         std::expected<reviewed::LoadedComparison, std::string> result, Ctx& cx) {
  auto& view = reviewed_view(cx.app(), e.window_id);
  // Must precede any change to the view: an old result may not clear the loading state of a newer
  // request.
  if (!view || view->request != request) return;
  const bool current = reviewed_view_is_current(*view, e, cx.app());
  // Cleared on the stale and failed paths too, or the overlay would go on waiting for a result
  // that has already come. Those paths leave the outcome empty, which blocks marking.
  view->loading = false;
  if (!current) {
    view->message = std::string(kChangedWhileLoading);
  } else if (!result) {
    view->message = std::move(result.error());
  } else {
    view->outcome = std::make_shared<const rv::BaselineLoad>(std::move(result->load));
    view->comparison = std::make_shared<const rv::SectionComparison>(std::move(result->comparison));
  }
  cx.notify();
}

// Carries out whichever question is open, marking or forgetting, and does nothing without one.
// Refusals go into the view's message, since the overlay covers the window.
void mark_version_reviewed(EditorApp& e, ui::Window& window, Ctx& cx) {
  ui::App& app = cx.app();
  auto& view = reviewed_view(app, e.window_id);
  if (!view || view->confirmation == Confirmation::None) return;
  if (!reviewed_view_is_current(*view, e, app)) {
    view->message = std::string(kChangedBeforeStore);
    cx.notify();
    return;
  }
  // Only a prepared update stops marking; the reading lock does not.
  if (e.preparing_update && !e.ensure_editable(ea::kReviewAction, kMarkingLabel, cx)) {
    // Shows in the overlay what the refusal wrote to the status line.
    view->message = e.status_message;
    cx.notify();
    return;
  }
  // Still loading, or the load failed: the state of the record is unknown, so there is nothing to
  // base a change on.
  if (!view->outcome) return;
  auto folder = rv::store_dir();
  if (!folder) {
    view->confirmation = Confirmation::None;
    view->message = folder.error();
    cx.notify();
    return;
  }
  const bool mark = view->confirmation == Confirmation::Mark;
  // Passing the loaded outcome lets the store refuse when the record has changed since. The text
  // is the view's snapshot, which the check above found equal to the document; no text means
  // forget.
  auto saved = rv::save_baseline(*folder, view->path, *view->outcome,
                                 mark ? std::optional<std::string_view>(*view->source) : std::nullopt);
  if (!saved) {
    view->confirmation = Confirmation::None;
    view->message = saved.error();
    cx.notify();
    return;
  }
  e.set_status(mark ? kMarked : kForgotten, ea::StatusKind::Success);
  // Overwrites the slot that `view` refers to, so the old view must not be read after this call.
  // The new load shows what the store now holds.
  show_reviewed_changes(e, window, cx);
}

void show_reviewed_detail(EditorApp& e, std::size_t index, ui::Window& window, Ctx& cx) {
  (void)window;
  auto& view = reviewed_view(cx.app(), e.window_id);
  // The index comes from a button and is checked against the comparison held now. A stale view
  // makes this return without a message.
  if (!view || !reviewed_view_is_current(*view, e, cx.app()) || !view->comparison ||
      index >= view->comparison->changes.size())
    return;
  std::string old_text = view->comparison->changes[index].old_text;
  std::string new_text = view->comparison->changes[index].new_text;
  view->detail.reset();
  // Remembers the latest request: after asking for change 0 and then 3, the cards of 0 find 3
  // pending and are dropped.
  view->pending_detail = index;
  // The task keeps what the guard needs of the view, not its focus state.
  ReviewedChangesView snapshot;
  snapshot.path = view->path;
  snapshot.source = view->source;
  snapshot.generation = view->generation;
  snapshot.request = view->request;
  cx.spawn([snapshot = std::move(snapshot), index, old_text = std::move(old_text), new_text = std::move(new_text)](
               ui::WeakEntity<EditorApp> weak, ui::AsyncApp async) {
      return detail_task(std::move(weak), std::move(async), snapshot, index, old_text, new_text);
    })
      .detach();
  cx.notify();
}

void apply_reviewed_detail(EditorApp& e, Cards cards, const ReviewedChangesView& snapshot, std::size_t index,
                           Ctx& cx) {
  auto& view = reviewed_view(cx.app(), e.window_id);
  // An empty optional differs from any index, so a second result for the same change is dropped
  // once the first has been applied.
  if (!view || view->request != snapshot.request || view->pending_detail != index) return;
  // Cleared whether or not the cards are used, so a refusal does not leave the detail pending.
  view->pending_detail.reset();
  if (reviewed_view_is_current(snapshot, e, cx.app())) {
    view->detail_index = index;
    view->detail = std::make_shared<const Cards>(std::move(cards));
  } else {
    view->message = std::string(kChangedBeforeDetail);
  }
  cx.notify();
}

void close_reviewed_changes(EditorApp& e, ui::Window& window, Ctx& cx) {
  ui::App& app = cx.app();
  auto& view = reviewed_view(app, e.window_id);
  // Closes one layer at a time: an open question first, and the view itself on the next call.
  if (view && view->confirmation != Confirmation::None) {
    view->confirmation = Confirmation::None;
    view->focus.focus(window);
  } else {
    // Also drops the view's token, so a load that finishes later finds no view to change.
    view.reset();
    e.reviewed_changes_open = false;
    focus_editor(e, window, app);
  }
  cx.notify();
}

void cycle_reviewed_focus(EditorApp& e, bool backwards, ui::Window& window, Ctx& cx) {
  auto& view = reviewed_view(cx.app(), e.window_id);
  if (!view || view->focus_order.empty()) return;
  const std::size_t n = view->focus_order.size();
  // Stays empty when the focus is on the overlay itself or outside the listed controls; stepping
  // then starts at the first control, or at the last when going backwards.
  std::optional<std::size_t> at;
  for (std::size_t i = 0; i < n; ++i) {
    auto handle = view->focus_handles.find(view->focus_order[i]);
    if (handle != view->focus_handles.end() && handle->second.is_focused(window)) at = i;
  }
  // Adding n before subtracting keeps the unsigned index from wrapping below zero. With n = 5,
  // forward from 4 gives 0 and backwards from 0 gives 4.
  const std::size_t target = at ? (backwards ? (*at + n - 1) % n : (*at + 1) % n) : (backwards ? n - 1 : 0);
  auto handle = view->focus_handles.find(view->focus_order[target]);
  if (handle != view->focus_handles.end()) handle->second.focus(window);
  cx.notify();
}

void set_reviewed_confirmation(EditorApp& e, Confirmation confirmation, ui::Window& window, Ctx& cx) {
  (void)window;
  // Only changes the question; the record is touched when mark_version_reviewed runs. None serves
  // as cancel.
  if (auto& view = reviewed_view(cx.app(), e.window_id)) view->confirmation = confirmation;
  cx.notify();
}

void back_to_reviewed_sections(EditorApp& e, ui::Window& window, Ctx& cx) {
  (void)window;
  // The comparison is kept, so the list returns without another load.
  if (auto& view = reviewed_view(cx.app(), e.window_id)) view->detail.reset();
  cx.notify();
}

// ---- Installation -------------------------------------------------------------------

void install_reviewed_changes(ui::App& app) {
  // Existing hooks are kept and extended below, so other features that use them go on working.
  if (!app.has_global<ea::EditorAppHooks>()) app.set_global(ea::EditorAppHooks{});
  auto& h = app.global<ea::EditorAppHooks>();
  h.show_reviewed_changes = [](EditorApp& e, ui::Window& w, Ctx& cx) { show_reviewed_changes(e, w, cx); };
  // The window's first key hook (capture phase, at the root, before every
  // other key handler of the window): while the view is open it takes Tab
  // and Escape wherever the focus is.
  auto keys = h.handle_onboarding_key;
  h.handle_onboarding_key = [keys](EditorApp& e, const ui::KeyDownEvent& event, ui::Window& w, Ctx& cx) {
    const std::string& key = event.keystroke.key;
    if (!reviewed_view(cx.app(), e.window_id) || (key != "tab" && key != "escape")) {
      // Other keys, and every key while the view is closed, go to the hook that was installed
      // before, if there is one.
      if (keys) keys(e, event, w, cx);
      return;
    }
    if (key == "tab") cycle_reviewed_focus(e, event.keystroke.modifiers.shift, w, cx);
    else close_reviewed_changes(e, w, cx);
    // Keeps the editor below from acting on the same Tab or Escape.
    cx.stop_propagation();
  };
  auto previous = h.render_frame;
  h.render_frame = [previous](EditorApp& e, ui::AnyElement canvas, ui::Window& w, Ctx& cx) {
    // The earlier hook builds its frame first, so this overlay wraps it and lies on top of what it
    // drew.
    ui::AnyElement frame = previous ? previous(e, std::move(canvas), w, cx)
                                    : ui::AnyElement(ui::div().flex_col().size_full().child(std::move(canvas)));
    if (!reviewed_view(cx.app(), e.window_id)) {
      // Brings the editor's flag back in line with the view on each frame that has none.
      e.reviewed_changes_open = false;
      return frame;
    }
    return ui::AnyElement(ui::div()
                              .id("reviewed-changes-layer")
                              .relative()
                              .flex_col()
                              .size_full()
                              .child(std::move(frame))
                              .child(render_reviewed_changes(e, w, cx)));
  };
}

}  // namespace nuv::editor_app_reviewed
