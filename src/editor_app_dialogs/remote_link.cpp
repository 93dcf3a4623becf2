// The repository-source banner and the open-link dialog.
#include "editor_app_dialogs/remote_link.h"

#include <chrono>
#include <ctime>
#include <map>

#include "app_runtime/system_shell.h"
#include "app_ui/app_ui.h"
#include "editor_app_dialogs/modal.h"
#include "editor_app_dialogs/onboarding.h"

namespace editor_app_dialogs {

using namespace detail;
using Ctx = ui::Context<EditorApp>;

namespace {

// One application-wide map holds the state of every window, keyed by window id. Map nodes do not
// move, so a reference to one window's state stays valid while entries for other windows are
// added.
struct RemoteStates {
  std::map<ui::WindowId, RemoteDocumentState> by_window;
};

// The slash depends on whether any text has been written yet, not on the position of the part. So
// {"docs", "a.md"} gives "docs/a.md", an empty list gives an empty string, and an empty first part
// leaves no leading slash.
std::string join(const std::vector<std::string>& parts) {
  std::string out;
  for (const auto& p : parts) {
    if (!out.empty()) out += '/';
    out += p;
  }
  return out;
}

// Changes only A to Z and involves no locale, so bytes above 127 in a branch name pass through
// unchanged.
char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// Pads but never cuts: 9 becomes "09", 10 stays "10".
std::string two(unsigned v) { return (v < 10 ? "0" : "") + std::to_string(v); }

}  // namespace

// Looking a state up also creates it: the first call sets the global, and the first call for a
// window adds a default entry with no source and no dialog. Callers therefore need no null check.
// They must keep the result as a reference, since changes to a copy would be lost.
RemoteDocumentState& remote_state(const EditorApp& e, ui::App& app) {
  if (!app.has_global<RemoteStates>()) app.set_global(RemoteStates{});
  return app.global<RemoteStates>().by_window[e.window_id];
}

std::string remote_title(const RepositoryLink& link) {
  return join(link.project_segments) + "/" + join(link.path_segments);
}

// Tells a link pinned to a commit from one that names a branch or tag. If the reference is the
// full commit, in either letter case, the label is "Commit 1a2b3c4d"; for a branch it is "main →
// 1a2b3c4d". A shortened commit as reference differs in length and so gets the arrow form.
std::string remote_version_label(const RepositoryLink& link, std::string_view commit) {
  // Taking a substring of a view clips at its end, so a commit of fewer than 8 characters is shown
  // whole.
  const std::string short_commit(commit.substr(0, 8));
  // The lengths must match before any character is read, because the loop indexes the reference by
  // positions in the commit. It ends at the first difference.
  bool same = link.reference.size() == commit.size();
  for (std::size_t i = 0; same && i < commit.size(); ++i) same = ascii_lower(link.reference[i]) == ascii_lower(commit[i]);
  if (same) return "Commit " + short_commit;
  return link.reference + " \u2192 " + short_commit;
}

std::string remote_fetch_time(std::int64_t unix_seconds) {
  // The first second of year -9999 and the last of year 9999.
  constexpr std::int64_t kFirst = -377705116800;
  constexpr std::int64_t kLast = 253402300799;
  // The limits apply to the UTC second, before the zone shift: 253402300799 is still converted,
  // 253402300800 gives an empty string. A failed conversion below gives the same empty result.
  if (unix_seconds < kFirst || unix_seconds > kLast) return {};
  // The user reads the time on the clock of their own time zone.
  const std::time_t t = static_cast<std::time_t>(unix_seconds);
  // The reentrant form fills this local value instead of a buffer shared with other callers in the
  // process.
  std::tm local{};
  if (::localtime_r(&t, &local) == nullptr) return {};
  // The C library counts years from 1900, so 125 stands for 2025.
  const long y = long(local.tm_year) + 1900;
  // The sign is set aside until the digits are padded, so that the zeros land behind it: -44
  // becomes "44", then "0044", then "-0044".
  std::string year = std::to_string(y < 0 ? -y : y);
  if (year.size() < 4) year.insert(0, 4 - year.size(), '0');
  if (y < 0) year.insert(0, "-");
  // Months count from 0 and need the added 1, so 11 prints as "12"; days already count from 1.
  return year + "-" + two(unsigned(local.tm_mon + 1)) + "-" + two(unsigned(local.tm_mday)) + " " +
         two(unsigned(local.tm_hour)) + ":" + two(unsigned(local.tm_min));
}

// Gives, for example, "Saved copy · main → 1a2b3c4d · Fetched 2025-03-07 09:05. Images stay
// online."
std::string remote_detail_line(const RemoteSnapshot& s, bool from_saved_copy) {
  return std::string(from_saved_copy ? "Saved copy" : "Repository copy") + " \u00b7 " +
         remote_version_label(s.link, s.commit) + " \u00b7 Fetched " + remote_fetch_time(s.fetched_at) +
         ". Images stay online.";
}

// Opening always starts afresh: a running load is given up and any earlier dialog is replaced by a
// new one. The shown document's source stays untouched, so its banner remains behind the dialog.
// While an update is being prepared the call does nothing.
void show_open_link_dialog(EditorApp& e, ui::Window& window, Ctx& cx) {
  if (e.preparing_update) return;
  // Onboarding is closed before the URL field takes the focus below, so the field has the last
  // word on where typing goes.
  close_onboarding(e, false, window, cx);
  ui::App& app = cx.app();
  RemoteDocumentState& st = remote_state(e, app);
  // Giving up a load takes both steps, here, on closing and in the banner's cancel. The count
  // moves past the one the load began under, and clearing the task is what makes the banner and
  // the dialog stop showing a load.
  ++st.load_generation;
  st.load_task.reset();
  const auto* service = app.try_global<RemoteDocumentService>();
  std::string prefill;
  // The prefilled address uses the reference as it was entered, such as a branch, and not the
  // resolved commit, so opening it again can reach a newer version. The function is tested too,
  // because calling an empty std::function throws.
  if (st.source && service && service->original_file_url)
    prefill = service->original_file_url(st.source->link, st.source->link.reference);
  RemoteLinkDialog dialog;
  dialog.url_input = app.new_entity<text_input::TextInput>([&](ui::Context<text_input::TextInput>& c) {
    text_input::TextInput input(c, "https://github.com/owner/repo/blob/main/README.md", prefill);
    // Taken once, as the field is created; the render function below does not set it again.
    input.dark = e.dark_appearance;
    input.accessibility = std::pair<std::string, std::string>{"remote-link-url", "Markdown URL"};
    return text_input::TextInput::with_option(std::move(input));
  });
  // Enter in the field does the same as the Open button: it asks for the repository version, not
  // the saved copy. The subscription is stored in the dialog and so goes away with it.
  dialog.url_input_subscription = cx.subscribe<text_input::TextInputEvent>(
      dialog.url_input, [](EditorApp& self, const ui::Entity<text_input::TextInput>&, const text_input::TextInputEvent& ev,
                           Ctx& c) {
        if (ev != text_input::TextInputEvent::Submitted) return;
        // The event brings no window, so it is looked up by id, and the submission is dropped if
        // the lookup finds none.
        if (ui::Window* w = c.app().window(self.window_id)) open_repository_link(self, false, *w, c);
      });
  // The three handles are made once per dialog and kept in its state. Handles made during
  // rendering would be new at each redraw, and the focus would be lost.
  dialog.saved_copy_focus = cx.focus_handle().tab_index(0).tab_stop(true);
  dialog.cancel_focus = cx.focus_handle().tab_index(0).tab_stop(true);
  dialog.open_focus = cx.focus_handle().tab_index(0).tab_stop(true);
  // The field must be read before the next line moves the dialog into the state, which leaves the
  // local object emptied.
  dialog.url_input.read(app).focus_handle.focus(window);
  st.dialog = std::move(dialog);
  // A message left from an earlier attempt would open the new dialog with an error and a "Retry"
  // button.
  st.link_error.reset();
  cx.notify();
}

// Serves Cancel, Escape and the cancelling of a load alike. The shown document is left as it was,
// since neither its source nor its saved-copy flag is touched.
void close_open_link_dialog(EditorApp& e, ui::Window& window, Ctx& cx) {
  RemoteDocumentState& st = remote_state(e, cx.app());
  ++st.load_generation;
  st.load_task.reset();
  st.dialog.reset();
  st.link_error.reset();
  // The focused control disappears with the dialog, so the focus is handed back to the editor.
  e.focus_handle.focus(window);
  cx.notify();
}

// Hands the typed address to the service as it stands, with no trimming or checking. The dialog
// stays open here; what happens to it and to the error text is decided by the service.
void open_repository_link(EditorApp& e, bool saved_copy, ui::Window& window, Ctx& cx) {
  RemoteDocumentState& st = remote_state(e, cx.app());
  // The dimmed buttons keep their handlers during a load, and Enter still submits, so this test is
  // what prevents a second load from starting beside the first.
  if (st.load_task || !st.dialog) return;
  auto* service = cx.app().try_global<RemoteDocumentService>();
  if (!service || !service->open_link) return;
  // The text is copied out first, because the service may reset the dialog that owns the field
  // while it works.
  std::string url = st.dialog->url_input.read(cx.app()).text;
  service->open_link(e, std::move(url), saved_copy, window, cx);
  cx.notify();
}

// Built from the state at each redraw; without a source there is no banner at all.
std::optional<ui::AnyElement> render_remote_source_banner(EditorApp& e, ui::Window& window, Ctx& cx,
                                                          const theme::InterfacePalette& p) {
  (void)window;
  const RemoteDocumentState& st = remote_state(e, cx.app());
  if (!st.source) return std::nullopt;
  const RemoteSnapshot& s = *st.source;
  const auto* service = cx.app().try_global<RemoteDocumentService>();
  // Uses the commit, unlike the dialog's prefilled address, so "Open original" leads to the
  // version on screen even after the branch has moved on.
  const std::string page = service && service->original_file_url ? service->original_file_url(s.link, s.commit) : "";
  // The handlers hold the editor weakly, so an element left from an earlier frame does not keep it
  // alive.
  auto weak = cx.weak_entity();
  // The same operation goes to the mouse handler and to the accessible button, so both routes act
  // alike. The visible text may end in an ellipsis that the spoken label leaves out.
  auto button = [&](std::string id, std::string text, std::string label, Op op) {
    auto el = dialog_button(ui::ElementId(id), p, false)
                  .on_click([weak, op](const ui::ClickEvent&, ui::Window& w, ui::App& app) { run(weak, op, w, app); })
                  .child(std::move(text));
    return access_button(std::move(el), id, std::move(label), weak, op);
  };
  const bool loading = st.load_task.has_value();
  const std::string refresh = loading ? "Cancel loading" : "Refresh";
  auto actions =
      ui::div()
          .flex_row()
          .flex_wrap()
          .flex_none()
          .max_w(ui::relative(1))
          .ml(ui::Length{})
          .justify_end()
          .gap(ui::px(8))
          .child(button("remote-refresh", refresh, refresh,
                        [](EditorApp& ed, ui::Window& w, Ctx& c) {
                          // The state is read again at the press, not taken from the drawn label.
                          // If the load ended after the last redraw, the press refreshes instead
                          // of cancelling nothing.
                          RemoteDocumentState& rs = remote_state(ed, c.app());
                          if (rs.load_task) {
                            ++rs.load_generation;
                            rs.load_task.reset();
                            c.notify();
                            return;
                          }
                          if (auto* sv = c.app().try_global<RemoteDocumentService>(); sv && sv->refresh) sv->refresh(ed, w, c);
                        }))
          .child(button("remote-save-copy", "Save local copy\u2026", "Save local copy",
                        [](EditorApp& ed, ui::Window& w, Ctx& c) {
                          if (auto* h = c.app().try_global<nuv::editor_app::EditorAppHooks>(); h && h->show_save_as_dialog)
                            h->show_save_as_dialog(ed, false, false, w, c);
                        }))
          .child(button("remote-original", "Open original", "Open original",
                        [page](EditorApp&, ui::Window& w, Ctx& c) { app_runtime::open_with_system_shell(c.app(), page, w.id()); }))
          .child(button("remote-copy-source", "Copy original Markdown", "Copy original Markdown",
                        [source = s.source](EditorApp&, ui::Window&, Ctx& c) {
                          // The handler shares ownership of the text, so it stays valid if a
                          // refresh replaces the snapshot. What is copied is the fetched Markdown,
                          // without edits made in the editor.
                          c.app().clipboard().write(ui::ClipboardItem::text(source ? *source : std::string()));
                        }))
          .child(button("remote-open-link", "Open link\u2026", "Open another Markdown link",
                        [](EditorApp& ed, ui::Window& w, Ctx& c) { show_open_link_dialog(ed, w, c); }));
  // The text column starts from 440 px and may shrink to nothing, while the row may wrap, so in a
  // narrow window the buttons move below the title instead of squeezing it.
  return ui::AnyElement(ui::div()
                            .id("remote-source-banner")
                            .flex_row()
                            .flex_wrap()
                            .items_center()
                            .gap_x(ui::px(16))
                            .gap_y(ui::px(6))
                            .w_full()
                            .flex_none()
                            .py(ui::px(8))
                            .px_(ui::px(12))
                            .bg(p[Slot::toolbar_bg])
                            .border_b(1)
                            .border_color(p[Slot::border])
                            .text_size(p.text_sizes[4])
                            .child(ui::div()
                                       .flex_col()
                                       .flex_grow(1)
                                       .flex_shrink(1)
                                       .flex_basis(ui::px(440))
                                       .min_w(ui::px(0))
                                       .gap(ui::px(2))
                                       .child(ui::div()
                                                  .id("remote-title")
                                                  .text_size(p.text_sizes[8])
                                                  .font_weight(600)
                                                  .text_color(p[Slot::text])
                                                  .child(remote_title(s.link)))
                                       .child(ui::div().id("remote-detail").text_color(p[Slot::text_muted]).child(
                                           remote_detail_line(s, st.from_saved_copy))))
                            .child(std::move(actions)));
}

std::optional<ui::AnyElement> render_open_link_dialog(EditorApp& e, ui::Window& window, Ctx& cx,
                                                      const theme::InterfacePalette& p) {
  (void)window;
  const RemoteDocumentState& st = remote_state(e, cx.app());
  if (!st.dialog) return std::nullopt;
  const RemoteLinkDialog& d = *st.dialog;
  const bool loading = st.load_task.has_value();
  auto weak = cx.weak_entity();
  // Gives a button its three ways in: accessibility, mouse and keyboard. Keys count only while
  // this very button has the focus, and a key that was used goes no further.
  auto control = [&](ui::Div el, std::string id, std::string label, ui::FocusHandle focus, Op op) {
    return access_button(std::move(el), std::move(id), std::move(label), weak, op)
        .track_focus(focus)
        .on_click([weak, op](const ui::ClickEvent&, ui::Window& w, ui::App& app) { run(weak, op, w, app); })
        .on_key_down([weak, op, focus](const ui::KeyDownEvent& k, ui::Window& w, ui::App& app) {
          // Other keys, Tab and Escape among them, are left to travel up to the backdrop, which
          // handles them for the whole dialog.
          if (!focus.is_focused(w) || !activates(k)) return;
          run(weak, op, w, app);
          app.stop_propagation();
        });
  };
  auto card =
      modal_card(p, 560)
          .id("remote-link-card")
          .gap(ui::px(14))
          .on_mouse_down(ui::MouseButton::Left,
                         [](const ui::MouseDownEvent&, ui::Window&, ui::App& app) { app.stop_propagation(); })
          .child(ui::div().text_size(p.text_sizes[9]).font_weight(700).child("Open Markdown link"))
          .child(ui::div().text_color(p[Slot::text_muted]).child("Read a public GitHub or GitLab file in Flow."))
          .child(ui::div()
                     .flex_col()
                     .gap(ui::px(6))
                     .child(ui::div().text_color(p[Slot::text_muted]).child("Markdown URL"))
                     .child(ui::div().id("remote-link-field").child(ui::view(d.url_input))))
          .child(ui::div().text_color(p[Slot::text_muted]).child(
              loading ? "Loading a fixed repository version\u2026 Your current document stays open."
                      : "Public .md or .markdown, up to 2 MiB. For branches with slashes, use a commit permalink."));
  // The error also turns the Open button into "Retry", which runs the same operation.
  if (st.link_error)
    card = std::move(card).child(ui::div().id("remote-link-error").text_color(p[Slot::text]).child(*st.link_error));
  // During a load the two opening buttons are only dimmed; open_repository_link ignores their
  // presses. Cancel keeps its full strength because it is the way to end the load.
  card = std::move(card).child(
      ui::div()
          .flex_row()
          .flex_wrap()
          .justify_end()
          .gap(ui::px(8))
          .child(control(dialog_button("remote-link-cached", p, false).opacity(loading ? 0.5f : 1.0f), "remote-link-cached",
                         "Open saved copy", d.saved_copy_focus,
                         [](EditorApp& ed, ui::Window& w, Ctx& c) { open_repository_link(ed, true, w, c); })
                     .child("Open saved copy"))
          .child(control(dialog_button("remote-link-cancel", p, false), "remote-link-cancel",
                         loading ? "Cancel loading" : "Cancel", d.cancel_focus,
                         [](EditorApp& ed, ui::Window& w, Ctx& c) { close_open_link_dialog(ed, w, c); })
                     .child(loading ? "Cancel loading" : "Cancel"))
          .child(control(primary_button("remote-link-open", p).opacity(loading ? 0.5f : 1.0f), "remote-link-open",
                         st.link_error ? "Retry" : "Open in Flow", d.open_focus,
                         [](EditorApp& ed, ui::Window& w, Ctx& c) { open_repository_link(ed, false, w, c); })
                     .child(st.link_error ? "Retry" : "Open in Flow")));
  // The order here is the Tab order and should match the order on screen. The handler below counts
  // with a fixed 4 and 3, so adding a stop means changing those numbers too.
  const std::array<ui::FocusHandle, 4> stops = {d.url_input.read(cx.app()).focus_handle, d.saved_copy_focus,
                                                d.cancel_focus, d.open_focus};
  return ui::AnyElement(modal_backdrop("remote-link-backdrop", p)
                            .on_key_down([weak, stops](const ui::KeyDownEvent& k, ui::Window& w, ui::App& app) {
                              // Keeps Tab inside the dialog, so the focus cannot wander to the
                              // editor behind it.
                              if (k.keystroke.key == "tab") {
                                std::optional<std::size_t> at;
                                for (std::size_t i = 0; i < stops.size(); ++i)
                                  if (stops[i].contains_focused(w)) at = i;
                                const bool back = k.keystroke.modifiers.shift;
                                // Adding 3 modulo 4 steps back by one without going below zero:
                                // from 0 it gives 3, and forward from 3 gives 0. If no stop has
                                // the focus, Tab goes to the URL field and Shift+Tab to the Open
                                // button.
                                const std::size_t next = at ? (*at + (back ? 3 : 1)) % 4 : (back ? 3 : 0);
                                stops[next].focus(w);
                              } else if (k.keystroke.key == "escape") {
                                run(weak, [](EditorApp& ed, ui::Window& ww, Ctx& c) { close_open_link_dialog(ed, ww, c); },
                                    w, app);
                              } else {
                                // Leaves before the call that stops the event, so keys the dialog
                                // does not use stay available to others.
                                return;
                              }
                              app.stop_propagation();
                            })
                            .child(std::move(card)));
}

}  // namespace editor_app_dialogs
