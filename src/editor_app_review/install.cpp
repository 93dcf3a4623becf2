// Puts review into the window: the review column beside the document
// canvas, the local feedback dialog over the window, the command that
// opens it, and the per-frame upkeep (local feedback in step with the
// document, the author that tracked changes carry).
#include "editor_app_review/review_window.h"
#include "review/review_state.h"
#include "window_frame/canvas.h"
#include "window_frame/frame.h"

namespace nuv::editor_app_review {

namespace ea = editor_app;
using theme::Slot;

namespace {

// The review column is the right side panel: the page views leave its width
// free beside the document.
inline constexpr float kReviewColumnWidth = window_frame::kSidePanelWidth;

// The review column shows beside the canvas in Pages and Flow while the
// inspector is shown, for documents that carry review data.
bool shows_review_column(const EditorApp& e, ui::App& app) {
  if (!e.show_right_sidebar || e.focus_mode || e.view_mode == ea::ViewMode::Source) return false;
  // The inspector's Review tab holds the review panel when there is one.
  if (const auto* hooks = app.try_global<ea::EditorAppHooks>(); hooks && hooks->has_inspector) return false;
  return is_rich_document(e, app) || !e.review_state.comments.empty() || !e.review_state.revisions.empty();
}

}  // namespace

void install_review(ui::App& app) {
  if (!app.has_global<ea::EditorAppHooks>()) app.set_global(ea::EditorAppHooks{});
  auto& h = app.global<ea::EditorAppHooks>();
  h.open_local_feedback = [](EditorApp& e, ui::Window& w, Ctx& cx) { open_local_feedback(e, w, cx); };
  h.review_data_loaded = take_loaded_review_fields;
  h.right_panel_shown = [](const EditorApp& e, ui::App& a) { return shows_review_column(e, a); };
  auto previous = h.render_frame;
  h.render_frame = [previous](EditorApp& e, ui::AnyElement canvas, ui::Window& w, Ctx& cx) {
    ui::App& a = cx.app();
    sync_local_feedback(e, w, cx);
    const theme::InterfacePalette p = theme::palette_for(e.dark_appearance);
    if (shows_review_column(e, a)) {
      canvas = window_frame::document_beside_column(
          "document-with-review", std::move(canvas),
          ui::AnyElement(ui::div()
                         .id("review-column")
                         .flex_col()
                         .flex_none()
                         .w(ui::px(kReviewColumnWidth))
                         .h_full()
                         .overflow_y_scroll()
                         .p(ui::px(12))
                         .bg(p[Slot::sidebar_bg])
                         .border_l(1)
                         .border_color(p[Slot::border])
                         .child(render_review_panel(e, w, cx, p))));
    }
    ui::AnyElement frame = previous ? previous(e, std::move(canvas), w, cx)
                                    : ui::AnyElement(ui::div().flex_col().size_full().child(std::move(canvas)));
    if (e.reviewed_changes_open) return frame;
    auto dialog = render_local_feedback_dialog(e, w, cx, p);
    if (!dialog) return frame;
    return ui::AnyElement(ui::div()
                              .id("local-feedback-layer")
                              .relative()
                              .flex_col()
                              .size_full()
                              .child(std::move(frame))
                              .child(std::move(*dialog)));
  };
}

}  // namespace nuv::editor_app_review
