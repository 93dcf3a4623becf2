// The update banners above the document: a release to install by hand, or an
// update the editor fetches and installs itself, each with its dismiss button.
#include "app_runtime/system_shell.h"
#include "app_ui/app_ui.h"
#include "editor_app_dialogs/modal.h"
#include "theme/kit_theme.h"
#include "zorrit_ui/progress.h"

namespace editor_app_dialogs {

using namespace detail;
using Ctx = ui::Context<EditorApp>;

// Follows the Semantic Versioning order, pre-release before build: 1.4.0 with pre-release "beta.2"
// and build "7" gives "1.4.0-beta.2+7". Empty parts leave out their separator too.
std::string version_text(const SemanticVersion& v) {
  std::string out = std::to_string(v.major) + "." + std::to_string(v.minor) + "." + std::to_string(v.patch);
  if (!v.pre_release.empty()) out += "-" + v.pre_release;
  if (!v.build.empty()) out += "+" + v.build;
  return out;
}

std::string update_status_text(const DirectUpdate& u) {
  // An absent release gives an empty version instead of being dereferenced. The banner returns
  // early without a release, so the texts it shows have a version to name.
  const std::string v = u.release ? version_text(u.release->version) : std::string();
  switch (u.phase) {
    case DirectUpdatePhase::UpToDate: return "NUV is up to date";
    case DirectUpdatePhase::Checking: return "Checking for verified updates\u2026";
    case DirectUpdatePhase::Available: return "NUV " + v + " is available";
    case DirectUpdatePhase::Downloading: return "Downloading NUV " + v + "\u2026";
    case DirectUpdatePhase::Verifying: return "Verifying the downloaded update\u2026";
    case DirectUpdatePhase::ReadyToInstall: return "NUV " + v + " is ready to install";
    case DirectUpdatePhase::PreparingRestart: return "Preparing to save documents and restart\u2026";
    case DirectUpdatePhase::Installing: return "Installing the update\u2026";
    case DirectUpdatePhase::Failed: return "Update could not be completed";
  }
  // Reached only by a value outside the listed phases. With no default case, compilers can warn
  // when a new phase is left out of the switch.
  return {};
}

namespace {

void dismiss_update_banner(ui::App& app) {
  auto& c = app.global<UpdateController>();
  // The controller keeps the flag when it runs (it clears it for another release).
  if (c.on_request) return c.on_request(UpdateRequest::DismissBanner);
  // Used only when no handler is set. The flag is shared by the whole application, so every window
  // has to be redrawn for its own banner to vanish; an id whose window is gone is skipped.
  c.banner_dismissed = true;
  for (ui::WindowId id : app.window_ids())
    if (ui::Window* w = app.window(id)) w->refresh();
}

ui::Div dismiss_button(EditorApp& e, Ctx& cx, const InterfacePalette& p) {
  DialogState& st = dialog_state(cx.app(), e.window_id);
  // Created once and kept in the window's dialog state, because this function runs again on each
  // render of the banner and a new handle each time would lose the keyboard focus.
  if (!st.dismiss_focus) st.dismiss_focus = cx.focus_handle().tab_index(0).tab_stop(true);
  const ui::FocusHandle focus = *st.dismiss_focus;
  // The style callbacks run after this function has returned, so they capture copies of the
  // colours and not the palette reference.
  const ui::Hsla hover = p[Slot::hover];
  const ui::Hsla text = p[Slot::text];
  auto el = ui::div()
                .id("update-banner:dismiss")
                .w(ui::px(28))
                .h(ui::px(28))
                .flex_none()
                .flex()
                .items_center()
                .justify_center()
                .cursor(ui::CursorStyle::PointingHand)
                .rounded(6)
                .text_size(p.text_sizes[11])
                .text_color(p[Slot::text_muted])
                .hover([hover, text](ui::Style& s) {
                  s.background = hover;
                  s.text.color = text;
                })
                .focus_style([hover](ui::Style& s) { s.background = hover; })
                .track_focus(focus)
                .on_mouse_up(ui::MouseButton::Left,
                             [](const ui::MouseUpEvent&, ui::Window&, ui::App& app) {
                               dismiss_update_banner(app);
                               // Keeps the click from also reaching handlers of the elements
                               // around the button.
                               app.stop_propagation();
                             })
                .on_key_down([focus](const ui::KeyDownEvent& k, ui::Window& w, ui::App& app) {
                  // Enter and space act like a click, but only while this button has the focus.
                  // Other keys return before stop_propagation and so remain available to other
                  // handlers.
                  if (!focus.is_focused(w)) return;
                  if (k.keystroke.key != "enter" && k.keystroke.key != "space") return;
                  dismiss_update_banner(app);
                  app.stop_propagation();
                })
                .child("\u00d7");
  return app_ui::tooltip_text(std::move(el), p, "Hide this update message");
}

// Frame shared by both banners. The row may wrap, so in a narrow window the buttons move below the
// text, while flex_none keeps the banner from being squashed by the document beneath it.
ui::Div banner_root(std::string id, float gap, const InterfacePalette& p) {
  return ui::div()
      .id(std::move(id))
      .flex_row()
      .flex_wrap()
      .items_center()
      .justify_between()
      .gap(ui::px(gap))
      .w_full()
      .flex_none()
      .py(ui::px(10))
      .px_(ui::px(16))
      .border_b(1)
      .border_color(p[Slot::accent])
      .bg(p[Slot::selected_bg]);
}

// The controller is looked up at click time, so a handler set after the button was drawn is still
// used. Without a handler the click does nothing.
ui::Div request_button(std::string id, std::string label, UpdateRequest request, const InterfacePalette& p) {
  return app_ui::identified_button(ui::ElementId(std::move(id)), p, false)
      .flex_none()
      .on_click([request](const ui::ClickEvent&, ui::Window&, ui::App& app) {
        auto& c = app.global<UpdateController>();
        if (c.on_request) c.on_request(request);
      })
      .child(std::move(label));
}

}  // namespace

// The phase's button and the auto-download switch.
ui::Div auto_download_control(const DirectUpdate& u, const UpdateController& c, const InterfacePalette& p) {
  auto row = ui::div().id("direct-update-actions").flex_row().items_center().gap(ui::px(7));
  using P = DirectUpdatePhase;
  // At most one phase button appears. A failed update offers the download again, but only if its
  // release is known; the checking, up-to-date, restarting and installing phases get no button
  // here.
  if ((u.phase == P::Available || u.phase == P::Failed) && u.release)
    row = std::move(row).child(request_button("direct-update:download", "Download update", UpdateRequest::Download, p));
  else if (u.phase == P::Downloading || u.phase == P::Verifying)
    row = std::move(row).child(request_button("direct-update:cancel", "Cancel download", UpdateRequest::Cancel, p));
  else if (u.phase == P::ReadyToInstall)
    row = std::move(row).child(
        request_button("direct-update:install", "Install and restart", UpdateRequest::InstallAndRestart, p));
  // The switch is left out when there is a reason the installer cannot run. Its label tells the
  // current setting while its click asks for the opposite: "Auto-download: on" sends
  // TurnAutoDownloadOff.
  if (!c.installer_unavailable_reason())
    row = std::move(row).child(request_button("direct-update:auto-download",
                                              c.auto_download ? "Auto-download: on" : "Auto-download: off",
                                              c.auto_download ? UpdateRequest::TurnAutoDownloadOff
                                                              : UpdateRequest::TurnAutoDownloadOn,
                                              p));
  return row;
}

// Chooses between the two banners by the kind of status: Available leads to the download page,
// Direct to the built-in update with its progress and actions. Returns nothing without a
// controller, after a dismissal, or for any other status, so the caller must handle an absent
// banner.
std::optional<ui::AnyElement> render_update_banner(EditorApp& e, ui::Window& window, Ctx& cx,
                                                   const InterfacePalette& p) {
  const auto* controller = cx.app().try_global<UpdateController>();
  // The flag hides both kinds of banner and, once set, every later phase too, until it is cleared.
  if (!controller || controller->banner_dismissed) return std::nullopt;
  if (const auto* available = std::get_if<UpdateStatus::Available>(&controller->status.value)) {
    // Copied because the click handler outlives this render, and the status it comes from may be
    // replaced before the click.
    const std::string url = available->release.download_page_url;
    // When present, the reason takes the place of the general hint in the second text line.
    const auto& reason = controller->installer_unavailable_reason();
    const ui::Hsla hover = p[Slot::accent_hover];
    // A zero basis with grow lets the text take whatever width the buttons leave; the minimum of
    // 260 makes the row wrap before the text gets too narrow to read.
    auto text = ui::div()
                    .flex_col()
                    .flex_grow(1)
                    .flex_shrink(1)
                    .flex_basis(ui::px(0))
                    .min_w(ui::px(260))
                    .gap(ui::px(2))
                    .child(ui::div().text_size(p.text_sizes[5]).font_weight(600).text_color(p[Slot::text]).child(
                        "NUV " + version_text(available->release.version) + " is available"))
                    .child(ui::div().text_size(p.text_sizes[4]).text_color(p[Slot::text_muted]).child(
                        "Manual installation required. " +
                        (reason ? *reason : std::string("Open the download page to install this update."))));
    auto download = ui::div()
                        .id("update-available-banner:download")
                        .flex_none()
                        .cursor(ui::CursorStyle::PointingHand)
                        .rounded(6)
                        .bg(p[Slot::accent])
                        .hover([hover](ui::Style& s) { s.background = hover; })
                        .py(ui::px(7))
                        .px_(ui::px(12))
                        .text_size(p.text_sizes[4])
                        .font_weight(600)
                        .text_color(p[Slot::on_accent])
                        .on_mouse_up(ui::MouseButton::Left,
                                     [url](const ui::MouseUpEvent&, ui::Window& w, ui::App& app) {
                                       app_runtime::open_with_system_shell(app, url, w.id());
                                     })
                        .child("Open download page");
    return ui::AnyElement(banner_root("update-available-banner", 12, p)
                              .child(std::move(text))
                              .child(ui::div()
                                         .flex_row()
                                         .flex_none()
                                         .items_center()
                                         .gap(ui::px(8))
                                         .child(std::move(download))
                                         .child(dismiss_button(e, cx, p))));
  }
  const auto* direct = std::get_if<UpdateStatus::Direct>(&controller->status.value);
  // Also guarantees that the release is present for the rest of the function, which reads its
  // package size without another check.
  if (!direct || !direct->update.release) return std::nullopt;
  // Refers into the controller's status, so it is good for this render only; no callback below may
  // capture it.
  const DirectUpdate& u = direct->update;
  auto text = ui::div()
                  .flex_col()
                  .flex_grow(1)
                  .flex_shrink(1)
                  .flex_basis(ui::px(0))
                  .min_w(ui::px(240))
                  .gap(ui::px(8))
                  .text_size(13)
                  .text_color(p[Slot::text])
                  .child(ui::div().child(update_status_text(u)));
  if (u.phase == DirectUpdatePhase::Downloading) {
    auto bar = zorrit_ui::progress::ProgressBar("update-banner-progress", theme::kit_theme(p)).label("Downloading update");
    // A size of 0 cannot be divided by, so the bar then gets no value. Otherwise the share is
    // worked out in double and capped: 30 of 120 bytes gives 0.25, and a count above the package
    // size stays at 1.
    if (u.release->package_size != 0)
      bar = std::move(bar).value(std::min(1.0f, float(double(u.downloaded) / double(u.release->package_size))));
    text = std::move(text).child(std::move(bar).render(window, cx.app()));
  }
  if (u.detail) text = std::move(text).child(ui::div().text_size(12).text_color(p[Slot::text_muted]).child(*u.detail));
  // The discard button is tied to the exact wording of the detail, so whoever sets the detail must
  // use this same constant. An absent detail compares unequal and adds no button.
  if (u.detail == kUnfinishedSessionText)
    text = std::move(text).child(ui::div().flex_row().child(request_button(
        "direct-update:discard-session", std::string(kDiscardUnfinishedLabel), UpdateRequest::DiscardUnfinishedSession, p)));
  auto actions = ui::div().flex_row().flex_none().items_center().gap(ui::px(8)).child(auto_download_control(u, *controller, p));
  // The banner can be hidden only while it waits for the user's decision; during a download, a
  // check or an installation, and after a failure, it has no dismiss button.
  if (u.phase == DirectUpdatePhase::Available || u.phase == DirectUpdatePhase::ReadyToInstall)
    actions = std::move(actions).child(dismiss_button(e, cx, p));
  return ui::AnyElement(banner_root("direct-update-banner", 10, p).child(std::move(text)).child(std::move(actions)));
}

}  // namespace editor_app_dialogs
