// The review panel (status line, page tabs, notices, the comments page and
// the tracked-changes page), the local feedback dialog, and the hooks that
// put them into the window.
#include <functional>
#include <utility>

#include "editor_app_navigation/navigation.h"
#include "editor_app_review/review_window.h"
#include "review/review_state.h"
#include "theme/kit_theme.h"
#include "zorrit_ui/button.h"

namespace nuv::editor_app_review {

namespace nd = nuv_document;
namespace ea = editor_app;
namespace lr = local_review;
using theme::Slot;
using theme::InterfacePalette;
using Kind = review::TrackedChangeKind;
using Op = std::function<void(EditorApp&, ui::Window&, Ctx&)>;

namespace {

// Text sizes of the scale: 9, 10 and 11 px steps.
float size9(const InterfacePalette& p) { return p.text_sizes[1]; }
float size10(const InterfacePalette& p) { return p.text_sizes[2]; }
float size11(const InterfacePalette& p) { return p.text_sizes[3]; }

// Holds what one render pass needs, mostly as references, so a Painter must not outlive the render
// call that made it. Click handlers run later; they take a copy of weak and get the editor, window
// and context afresh when they fire.
struct Painter {
  EditorApp& e;
  ui::Window& window;
  Ctx& cx;
  const InterfacePalette& p;
  zorrit_ui::theme::Theme kit;
  ui::WeakEntity<EditorApp> weak;

  // The operation reaches the editor through the weak handle, so a waiting click handler does not
  // keep the editor alive. weak is copied into a local first because using the member in the
  // lambda would capture this, and the Painter is gone by the time of a click.
  ui::AnyElement button(ui::ElementId id, std::string label, bool primary, Op op) const {
    auto weak_copy = weak;
    return zorrit_ui::button::Button(std::move(id), std::move(label), kit)
        .variant(primary ? zorrit_ui::button::ButtonVariant::Primary : zorrit_ui::button::ButtonVariant::Secondary)
        .on_click([weak_copy, op = std::move(op)](ui::Window& w, ui::App& a) {
          (void)weak_copy.update(a, [&](EditorApp& ed, Ctx& c) { op(ed, w, c); });
        })
        .render(window, cx.app());
  }
  ui::Div text(std::string s, float size, Slot color) const {
    return ui::div().text_size(size).text_color(p[color]).child(std::move(s));
  }
  // A comment's or a change's card.
  ui::Div card(ui::ElementId id) const {
    return ui::div()
        .id(std::move(id))
        .flex_col()
        .gap(ui::px(5))
        .rounded(6)
        .border(1)
        .border_color(p[Slot::border])
        .bg(p[Slot::page_bg])
        .p(ui::px(10));
  }
  // A row of buttons that wraps.
  ui::Div button_row() const { return ui::div().flex_row().flex_wrap().gap(ui::px(5)); }
};

// Adds a plain "s" for any count but one: 0 gives "0 pending changes" and 1 gives "1 pending
// change". The noun must form its plural that way.
std::string plural(std::size_t n, std::string_view noun) {
  std::string s = std::to_string(n) + " " + std::string(noun);
  if (n != 1) s += "s";
  return s;
}

// Cuts by UTF-8 characters, not bytes, so that no character is split. The lead byte gives the
// length: below 0x80 one byte, below 0xE0 two, below 0xF0 three, otherwise four. For "aéb" and two
// characters, i goes 0, 1, 3 and "aé" is returned. The text has to start on a character boundary.
std::string first_chars(std::string_view text, std::size_t chars) {
  std::size_t i = 0, count = 0;
  while (i < text.size() && count < chars) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    i += c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    ++count;
  }
  return std::string(text.substr(0, std::min(i, text.size())));
}

// The block the forms aim at, as the target lines show it.
std::optional<std::size_t> form_target(EditorApp& e, const ReviewWindowState& rs, bool editing) {
  // While a comment is edited the stored target wins, so that moving the focus in the document
  // does not change the block shown. Otherwise a cross-block selection gives its earlier block,
  // then comes the focused block, and the stored target is the last resort.
  if (editing && rs.comment_target_block) return rs.comment_target_block;
  if (e.cross_block_selection) return std::min(e.cross_block_selection->anchor_block, e.cross_block_selection->head_block);
  if (e.focused_block) return e.focused_block;
  return rs.comment_target_block;
}

// The comment gets a full-width box at least 96 px high, the author a low one. The text lives in
// the input entities, which the rich and the local form both show, so it carries over from one
// form to the other.
ui::Div field_box(const Painter& pt, const ui::Entity<text_input::TextInput>& input, bool comment) {
  ui::Div box = ui::div().rounded(4).border(1).border_color(pt.p[Slot::border]).bg(pt.p[Slot::page_bg]);
  if (comment) return std::move(box).id("review-comment-box").w_full().min_h(ui::px(96)).p(ui::px(7)).child(ui::view(input));
  return std::move(box).id("review-author-box").py(ui::px(5)).px_(ui::px(7)).child(ui::view(input));
}

ui::AnyElement rich_comments(const Painter& pt) {
  EditorApp& e = pt.e;
  ui::App& app = pt.cx.app();
  const ReviewWindowState& rs = review_window_state(app, e.window_id);
  const bool editing = rs.editing_comment.has_value();
  std::string target = "No target block selected";
  // The default line stays when no block is found, or when a block taken from the selection or the
  // focus lies past the last editor.
  if (auto b = form_target(e, rs, editing)) {
    if (editing && rs.comment_target_block) target = review_block_label(e, *b, app);
    else if (*b < e.block_editors.size()) target = review_block_label(e, *b, app);
  }
  ui::Div form = ui::div()
                     .id("review-comment-form")
                     .flex_col()
                     .gap(ui::px(7))
                     .rounded(6)
                     .border(1)
                     .border_color(pt.p[Slot::border])
                     .bg(pt.p[Slot::sidebar_bg])
                     .p(ui::px(10))
                     .child(pt.text(editing ? "EDIT COMMENT" : "NEW COMMENT", size10(pt.p), Slot::text_muted))
                     .child(pt.text(target, size10(pt.p), Slot::accent).id("review-comment-target"))
                     .child(field_box(pt, e.reviewer_input, false))
                     .child(field_box(pt, e.comment_input, true))
                     .child(pt.button_row().child(
                         pt.button("review-submit-comment", editing ? "Update" : "Add comment", true,
                                   [](EditorApp& ed, ui::Window& w, Ctx& c) { submit_review_comment(ed, w, c); })));
  // The builder is moved from by the call, so an optional child has to be assigned back to form.
  // page is extended the same way below.
  if (editing)
    form = std::move(form).child(pt.button("review-cancel-comment-edit", "Cancel edit", false,
                                           [](EditorApp& ed, ui::Window& w, Ctx& c) { cancel_comment_edit(ed, w, c); }));
  ui::Div page = ui::div().id("review-comments-page").flex_col().gap(ui::px(12)).w_full().child(std::move(form));
  // The button names what a click will do, not the present state: it reads "Hide on page" while
  // the comments are visible.
  page = std::move(page).child(
      ui::div()
          .flex_row()
          .items_center()
          .justify_between()
          .child(pt.text("COMMENT THREADS", size10(pt.p), Slot::text_muted))
          .child(pt.button("review-toggle-comment-overlay", e.review_state.comments_visible ? "Hide on page" : "Show on page",
                           false, [](EditorApp& ed, ui::Window&, Ctx& c) {
                             editor_app_navigation::toggle_comment_visibility(ed, c);
                           })));
  const auto& comments = e.review_state.comments;
  if (comments.empty())
    return std::move(page).child(ui::div().rounded(6).bg(pt.p[Slot::hover]).p(ui::px(12)).child(
        pt.text("No comments yet. Select a block and add a review note.", size11(pt.p), Slot::text_muted)));
  // The element ids and the edit and resolve handlers use the position i, not the comment itself.
  // It is valid for the list as drawn, so a change to the list needs a new frame before the next
  // click.
  for (std::size_t i = 0; i < comments.size(); ++i) {
    const auto& c = comments[i];
    const std::size_t block = static_cast<std::size_t>(c.block);
    page = std::move(page).child(
        pt.card(ui::ElementId("review-comment-card", i))
            .child(pt.text(review_block_label(e, block, app), size10(pt.p), Slot::accent))
            .child(pt.text(c.author, size11(pt.p), Slot::text).font_weight(600))
            .child(pt.text(c.text, size11(pt.p), Slot::text_muted))
            .child(ui::div()
                       .flex_row()
                       .gap(ui::px(5))
                       .child(pt.button(ui::ElementId("review-comment-go", i), "Go", false,
                                        [block](EditorApp& ed, ui::Window& w, Ctx& cx) { ed.focus_block(block, w, cx); }))
                       .child(pt.button(ui::ElementId("review-comment-edit", i), "Edit", false,
                                        [i](EditorApp& ed, ui::Window& w, Ctx& cx) { edit_review_comment(ed, i, w, cx); }))
                       .child(pt.button(ui::ElementId("review-comment-resolve", i), "Resolve", false,
                                        [i](EditorApp& ed, ui::Window& w, Ctx& cx) { resolve_review_comment(ed, i, w, cx); }))));
  }
  return page;
}

ui::AnyElement local_comments(const Painter& pt) {
  EditorApp& e = pt.e;
  ui::App& app = pt.cx.app();
  const ReviewWindowState& rs = review_window_state(app, e.window_id);
  const LocalFeedbackState& st = rs.local;
  const bool editing = st.editing_remark_id.has_value();
  ui::Div page = ui::div().id("local-feedback-page").flex_col().gap(ui::px(10)).w_full();
  // The error of the last failed load or save stays on the page until one succeeds or the window
  // turns to another document.
  if (st.last_error) page = std::move(page).child(pt.text(*st.last_error, size11(pt.p), Slot::warning).id("local-feedback-error"));
  page = std::move(page).child(
      pt.button_row()
          .child(pt.button("local-feedback-copy", "Copy feedback", false,
                           [](EditorApp& ed, ui::Window& w, Ctx& c) { copy_local_feedback(ed, w, c); }))
          .child(pt.button("local-feedback-save", "Save feedback\u2026", false,
                           [](EditorApp& ed, ui::Window& w, Ctx& c) { save_local_feedback_file(ed, w, c); }))
          .child(pt.button("local-feedback-reload", "Reload", false, [](EditorApp& ed, ui::Window&, Ctx& c) {
            // reload_local_feedback asks for a repaint when it fails but not when it succeeds, so
            // the handler does it here.
            reload_local_feedback(ed, c);
            c.notify();
          })));
  std::string target = "Select a passage in the document";
  // A draft has already fixed its passage, so its quote is shown, cut to kQuotePreviewChars
  // characters, in place of the block that the selection or focus points at now. Without a draft
  // the block label is used, and with no block in range the prompt stays.
  if (st.draft_remark) {
    target = "Quoted: " + first_chars(lr::remark_quote(*st.draft_remark), kQuotePreviewChars);
  } else if (auto b = form_target(e, rs, false); b && *b < e.block_editors.size()) {
    target = review_block_label(e, *b, app);
  }
  ui::Div form = ui::div()
                     .id("local-feedback-form")
                     .flex_col()
                     .gap(ui::px(7))
                     .child(pt.text(editing ? "EDIT LOCAL COMMENT" : "NEW LOCAL COMMENT", size10(pt.p), Slot::text_muted))
                     .child(pt.text(target, size10(pt.p), Slot::accent).id("local-feedback-target"))
                     .child(field_box(pt, e.reviewer_input, false))
                     .child(field_box(pt, e.comment_input, true))
                     .child(pt.button("local-feedback-submit", editing ? "Update comment" : "Add comment", true,
                                      [](EditorApp& ed, ui::Window& w, Ctx& c) { submit_review_comment(ed, w, c); }));
  if (editing)
    form = std::move(form).child(pt.button("local-feedback-cancel", "Cancel edit", false,
                                           [](EditorApp& ed, ui::Window&, Ctx& c) { cancel_local_edit(ed, c); }));
  page = std::move(page).child(std::move(form));
  if (st.remarks.empty())
    return std::move(page).child(pt.text(
        "No local comments yet. Select text and add a correction. Comments stay on this device; use Copy feedback to "
        "share them.",
        size11(pt.p), Slot::text_muted));
  // Cards and handlers are keyed by the remark's id instead of its position, so a click still
  // finds its remark if the list was reloaded or shortened in between. This needs ids that are
  // unique within the list.
  for (std::size_t i = 0; i < st.remarks.size(); ++i) {
    const lr::Remark& r = st.remarks[i];
    // A remark beyond the resolved list counts as unresolved.
    const bool at = i < st.resolved_blocks.size() && st.resolved_blocks[i].has_value();
    // The 0 is a filler for unresolved remarks, whose cards do not use block. With three remarks
    // and resolved blocks {2, none}, the first card leads to block 2, the second is unresolved,
    // and so is the third, which has no entry yet.
    const std::size_t block = at ? st.resolved_blocks[i].value_or(0) : 0;
    const std::string label = lr::remark_label(r);
    ui::Div actions = pt.button_row();
    const std::string id = r.id;
    // A remark with a found passage can be visited; one without can be tied to a new selection
    // instead. Edit and Resolve are offered in both cases.
    if (at) {
      actions = std::move(actions).child(pt.button("local-feedback-go:" + id, "Go to passage", false,
                                                   [block](EditorApp& ed, ui::Window& w, Ctx& c) { go_to_passage(ed, block, w, c); }));
    }
    else
      actions = std::move(actions).child(pt.button("local-feedback-attach:" + id, "Attach to selection", false,
                                                   [id](EditorApp& ed, ui::Window& w, Ctx& c) { attach_local_remark(ed, id, w, c); }));
    actions = std::move(actions)
                  .child(pt.button("local-feedback-edit:" + id, "Edit", false,
                                   [id](EditorApp& ed, ui::Window& w, Ctx& c) { edit_local_remark(ed, id, w, c); }))
                  .child(pt.button("local-feedback-resolve:" + id, "Resolve", false,
                                   [id](EditorApp& ed, ui::Window& w, Ctx& c) { resolve_local_remark(ed, id, w, c); }));
    page = std::move(page).child(
        ui::div()
            .id("local-feedback-card:" + id)
            .flex_col()
            .gap(ui::px(6))
            .rounded(6)
            .bg(pt.p[Slot::sidebar_bg])
            .p(ui::px(10))
            .child(at ? pt.text(label, size10(pt.p), Slot::accent)
                      : pt.text("Unresolved \u2014 " + label, size10(pt.p), Slot::warning))
            .child(pt.text(lr::remark_quote(r), size11(pt.p), Slot::text_muted))
            .child(pt.text(r.author + ": " + r.body, size11(pt.p), Slot::text))
            .child(std::move(actions)));
  }
  return page;
}

// The views point at string literals, which last for the whole program, so a KindTexts can be
// copied and returned freely. keep labels the accept button and restore the reject button.
struct KindTexts {
  std::string_view title;
  Slot color;
  std::string_view explanation, content_label, keep, restore;
};

// Modified leaves the switch and shares the final return with any value outside the enum, so there
// is a result for every input. Leaving out a default case lets compilers warn when a new kind is
// not handled.
KindTexts kind_texts(Kind kind) {
  switch (kind) {
    case Kind::Inserted:
      return {"ADDED", Slot::positive,
              "This block and everything typed into it are one pending addition. Its current content is shown below.",
              "ADDED CONTENT", "Keep block", "Remove block"};
    case Kind::Deleted:
      return {"DELETED", Slot::danger, "This block is no longer in the document. Its deleted content is shown below.",
              "DELETED CONTENT", "Keep deletion", "Restore block"};
    case Kind::Modified:
      break;
  }
  return {"EDITED", Slot::accent,
          "The current text is in the document. The version from before the first edit is shown below.",
          "ORIGINAL VERSION", "Keep current", "Restore original"};
}

ui::AnyElement tracked_changes(const Painter& pt) {
  EditorApp& e = pt.e;
  ui::App& app = pt.cx.app();
  const auto& changes = e.review_state.revisions;
  const bool tracking = e.review_state.tracking;
  const bool source = e.view_mode == ea::ViewMode::Source;
  // The starting values of chip, colours and label suit paused tracking, so the two paused
  // branches set just the explanation. That one has no starting text, so each branch has to supply
  // it.
  std::string_view chip = "PAUSED", explanation, label = "Start tracking";
  Slot chip_bg = Slot::hover, chip_text = Slot::text_muted;
  // Source has to be tested before plain tracking, or the narrower case would never be reached.
  // The chip keeps its muted colours here because tracking is switched on but records nothing in
  // Source.
  if (tracking && source) {
    chip = "PAUSED IN SOURCE";
    explanation =
        "Source edits are not tracked. Tracking resumes automatically in Pages or Flow. Existing pending changes are kept.";
    label = "Stop tracking";
  } else if (tracking) {
    chip = "ON";
    chip_bg = Slot::positive;
    chip_text = Slot::page_bg;
    explanation =
        "The first edit to each block stores its original version. Further typing in that block stays in the same pending "
        "change.";
    label = "Pause tracking";
  } else if (!changes.empty()) {
    explanation =
        "New edits are not being tracked. Existing pending changes are kept until you choose what to keep or restore.";
  } else {
    explanation =
        "Start tracking to capture new edits. Change cards on the page are optional and can stay hidden while you type.";
  }
  // The toggle button is drawn as primary while tracking is on, Source included, and as secondary
  // when it is off. The count line is shown even at zero, as "0 pending changes".
  ui::Div card =
      ui::div()
          .id("review-tracking-card")
          .flex_col()
          .gap(ui::px(7))
          .rounded(6)
          .border(1)
          .border_color(pt.p[Slot::border])
          .bg(pt.p[Slot::sidebar_bg])
          .p(ui::px(10))
          .child(ui::div()
                     .flex_row()
                     .items_center()
                     .justify_between()
                     .child(pt.text("TRACKING", size11(pt.p), Slot::text_muted))
                     .child(ui::div()
                                .id("review-tracking-chip")
                                .rounded(8)
                                .py(ui::px(2))
                                .px_(ui::px(7))
                                .bg(pt.p[chip_bg])
                                .text_color(pt.p[chip_text])
                                .child(std::string(chip))))
          .child(pt.text(std::string(explanation), size11(pt.p), Slot::text_muted))
          .child(pt.text(plural(changes.size(), "pending change"), size10(pt.p), Slot::accent).id("review-pending-count"))
          .child(pt.button_row()
                     .child(pt.button("review-toggle-tracking", std::string(label), tracking,
                                      [](EditorApp& ed, ui::Window& w, Ctx& c) { toggle_change_tracking(ed, w, c); }))
                     .child(pt.button("review-toggle-revision-overlay",
                                      e.review_state.tracked_changes_visible ? "Hide change cards" : "Show change cards",
                                      false, [](EditorApp& ed, ui::Window&, Ctx& c) {
                                        editor_app_navigation::toggle_tracked_change_visibility(ed, c);
                                      })));
  // "Keep all" accepts and "Restore all" rejects. The row is left out when nothing is pending,
  // since there would be nothing to act on.
  if (!changes.empty())
    card = std::move(card).child(
        pt.button_row()
            .child(pt.button("review-accept-all", "Keep all", false,
                             [](EditorApp& ed, ui::Window& w, Ctx& c) { accept_all_tracked_changes(ed, w, c); }))
            .child(pt.button("review-reject-all", "Restore all", false,
                             [](EditorApp& ed, ui::Window& w, Ctx& c) { reject_all_tracked_changes(ed, w, c); })));
  ui::Div page = ui::div().id("review-changes-page").flex_col().gap(ui::px(10)).w_full().child(std::move(card));
  if (changes.empty())
    return std::move(page).child(ui::div().rounded(6).bg(pt.p[Slot::hover]).p(ui::px(12)).child(
        pt.text("No pending changes. Enable tracking and edit a document block.", size11(pt.p), Slot::text_muted)));
  for (std::size_t i = 0; i < changes.size(); ++i) {
    const auto& c = changes[i];
    // The kind is converted by its numeric value, so the numbers of the stored kind and of Kind
    // have to agree for the right texts to appear.
    const Kind kind = static_cast<Kind>(static_cast<std::uint8_t>(c.kind));
    const KindTexts t = kind_texts(kind);
    const std::size_t block = static_cast<std::size_t>(c.block);
    // A deleted block is gone from the document, so its index may now belong to another block and
    // a label looked up by it could mislead. The old place is shown counted from one: index 4
    // gives "Former block 5". The Go button is left out for the same reason.
    const std::string place =
        kind == Kind::Deleted ? "Former block " + std::to_string(block + 1) : review_block_label(e, block, app);
    ui::Div actions = pt.button_row();
    if (kind != Kind::Deleted)
      actions = std::move(actions).child(pt.button(ui::ElementId("review-revision-go", i), "Go", false,
                                                   [block](EditorApp& ed, ui::Window& w, Ctx& cx) { ed.focus_block(block, w, cx); }));
    // Accepting is the primary button for each kind. For a deleted block it confirms the deletion,
    // while rejecting asks for the block back, as the labels from kind_texts say.
    actions = std::move(actions)
                  .child(pt.button(ui::ElementId("review-revision-accept", i), std::string(t.keep), true,
                                   [i](EditorApp& ed, ui::Window& w, Ctx& cx) { accept_tracked_change(ed, i, w, cx); }))
                  .child(pt.button(ui::ElementId("review-revision-reject", i), std::string(t.restore), false,
                                   [i](EditorApp& ed, ui::Window& w, Ctx& cx) { reject_tracked_change(ed, i, w, cx); }));
    page = std::move(page).child(
        pt.card(ui::ElementId("review-revision-card", i))
            .child(ui::div()
                       .flex_row()
                       .justify_between()
                       .text_size(size10(pt.p))
                       .child(ui::div().text_color(pt.p[t.color]).child(std::string(t.title)))
                       .child(ui::div().text_color(pt.p[Slot::text_muted]).child(c.extra ? *c.extra : "Unknown author")))
            .child(pt.text(place + " \u00b7 " + std::string(t.explanation), size10(pt.p), Slot::text_muted))
            .child(pt.text(std::string(t.content_label), size9(pt.p), t.color))
            .child(pt.text(review::tracked_change_label(c.text), size11(pt.p), Slot::text))
            .child(std::move(actions)));
  }
  return page;
}

// A click goes through set_review_panel_mode even when the tab is already selected, so it also
// reloads the local remarks and sets the status line again.
ui::AnyElement tab(const Painter& pt, review::ReviewPanelMode mode, bool selected, std::string label, std::string icon) {
  auto weak = pt.weak;
  const std::string id = mode == review::ReviewPanelMode::Comments ? "review-tab-comments" : "review-tab-changes";
  return ui::div()
      .id(id)
      .flex_row()
      .items_center()
      .justify_center()
      .gap(ui::px(6))
      .flex_1()
      .py(ui::px(5))
      .rounded(6)
      .border(1)
      .border_color(pt.p[selected ? Slot::selected_border : Slot::border])
      .bg(pt.p[selected ? Slot::selected_bg : Slot::page_bg])
      .text_color(pt.p[selected ? Slot::selected_text : Slot::text])
      .text_size(size11(pt.p))
      .cursor(ui::CursorStyle::PointingHand)
      .on_click([weak, mode](const ui::ClickEvent&, ui::Window& w, ui::App& a) {
        (void)weak.update(a, [&](EditorApp& ed, Ctx& c) { set_review_panel_mode(ed, mode, w, c); });
      })
      .child(ui::svg(std::move(icon)).size(ui::px(14)).text_color(pt.p[selected ? Slot::selected_text : Slot::text_muted]))
      .child(std::move(label));
}

}  // namespace

// Gives the comments page without the status line, tabs and notices that render_review_panel adds.
// A document that takes no local feedback gets the rich page, whether or not it is a rich
// document.
ui::AnyElement render_comment_panel(EditorApp& e, ui::Window& window, Ctx& cx, const InterfacePalette& p) {
  const Painter pt{e, window, cx, p, theme::kit_theme(p), cx.weak_entity()};
  return uses_local_feedback(e, cx.app()) ? local_comments(pt) : rich_comments(pt);
}

// Builds the panel from top to bottom: status line, tabs, at most one notice, a thin rule and the
// selected page. The side column and the local feedback dialog both use it, so it fills the width
// it is given instead of setting its own.
ui::AnyElement render_review_panel(EditorApp& e, ui::Window& window, Ctx& cx, const InterfacePalette& p) {
  ui::App& app = cx.app();
  const Painter pt{e, window, cx, p, theme::kit_theme(p), cx.weak_entity()};
  const ReviewWindowState& rs = review_window_state(app, e.window_id);
  const bool local = uses_local_feedback(e, app);
  const bool rich = is_rich_document(e, app);
  const bool comments_page = rs.panel_mode == review::ReviewPanelMode::Comments;
  // Local feedback leaves the Markdown file alone, so it works while editing is locked; the other
  // review data needs an unlocked document. An update in preparation stops both.
  const bool can_review = !e.preparing_update && (local || e.editing_enabled);
  std::string status;
  // The order matters: the update outranks the rest, and the local line holds for the comments
  // page alone. A locked plain Markdown file thus reads as local feedback under Comments and as
  // read-only under Changes, because tracked changes do need an unlocked document.
  if (e.preparing_update)
    status = "Read-only during update";
  else if (local && comments_page)
    status = "Local feedback \u2014 Markdown stays unchanged";
  else if (e.editing_enabled)
    status = rich ? "NUV rich review metadata" : "Read-only until saved as .nuv.md";
  else
    status = "Read-only \u2014 unlock the document to review";
  // The number on the tab has to come from the same list that the comments page draws, hence the
  // same choice by local as at the end.
  const std::size_t comment_count = local ? rs.local.remarks.size() : e.review_state.comments.size();
  ui::Div panel =
      ui::div()
          .id("review-panel")
          .flex_col()
          .gap(ui::px(12))
          .w_full()
          .text_color(p[Slot::text])
          .child(pt.text(status, size10(p), Slot::text_muted).id("review-status-line"))
          .child(ui::div()
                     .flex_row()
                     .w_full()
                     .items_center()
                     .gap(ui::px(6))
                     .child(tab(pt, review::ReviewPanelMode::Comments, comments_page,
                                "Comments (" + std::to_string(comment_count) + ")", "icons/material/chat_bubble.svg"))
                     .child(tab(pt, review::ReviewPanelMode::TrackedChanges, !comments_page,
                                "Changes (" + std::to_string(e.review_state.revisions.size()) + ")",
                                "icons/material/difference.svg")));
  auto notice = [&](Slot border) {
    return ui::div()
        .id("review-notice")
        .rounded(6)
        .p(ui::px(9))
        .border(1)
        .border_color(p[border])
        .text_size(size11(p))
        .text_color(p[Slot::text_muted]);
  };
  // A document that cannot be reviewed right now says so first. The offer to save as .nuv.md comes
  // second, for documents that are neither rich nor open to local feedback.
  if (!can_review) {
    panel = std::move(panel).child(notice(Slot::accent).child(
        e.preparing_update ? "Review data is preserved while the update is prepared."
                           : "Existing review data remains available. Unlock beside the filename to add, resolve, accept, "
                             "or reject review items."));
  } else if (!rich && !local) {
    panel = std::move(panel).child(
        notice(Slot::warning)
            .flex_col()
            .gap(ui::px(6))
            .child("Review metadata is stored only in .nuv.md; plain Markdown remains portable.")
            .child(pt.button("review-save-as-nuv", "Save As NUV Rich Markdown", true, [](EditorApp& ed, ui::Window& w, Ctx& c) {
              // The hooks and the dialog function in them can each be absent, in which case the
              // click does nothing.
              if (auto* h = c.app().try_global<ea::EditorAppHooks>(); h && h->show_save_as_dialog)
                h->show_save_as_dialog(ed, true, false, w, c);
            })));
  }
  panel = std::move(panel).child(ui::div().h(ui::px(1)).w_full().bg(p[Slot::border]));
  return std::move(panel).child(comments_page ? (local ? local_comments(pt) : rich_comments(pt)) : tracked_changes(pt));
}

// Returns nothing while the dialog is closed, so the caller can hand back the frame without an
// extra layer. Otherwise it gives a layer over the whole window with the same review panel inside
// that the side column shows.
std::optional<ui::AnyElement> render_local_feedback_dialog(EditorApp& e, ui::Window& window, Ctx& cx,
                                                           const InterfacePalette& p) {
  ReviewWindowState& rs = review_window_state(cx.app(), e.window_id);
  if (!rs.local.dialog_open) return std::nullopt;
  // The focus handle is made once and kept in the window state. A new handle on each frame would
  // not be the one that holds the focus.
  if (!rs.overlay_focus) rs.overlay_focus = cx.focus_handle();
  const ui::FocusHandle overlay_focus = *rs.overlay_focus;
  const Painter pt{e, window, cx, p, theme::kit_theme(p), cx.weak_entity()};
  auto weak = cx.weak_entity();
  // The width is 540 px, limited to 92% of the space: in a 500 px window it is 460 px. The
  // mouse-down handler keeps a press inside the dialog from going on to other handlers. The
  // scrolling part has a minimum height of 0 so that flex layout may shrink it below its content;
  // otherwise a long list would push past the height limit instead of scrolling.
  ui::Div dialog =
      ui::div()
          .id("local-feedback-dialog")
          .flex_col()
          .w(ui::px(540))
          .max_w(ui::relative(0.92f))
          .max_h(ui::relative(0.85f))
          .p(ui::px(16))
          .rounded(8)
          .gap(ui::px(12))
          .bg(p[Slot::page_bg])
          .text_color(p[Slot::text])
          .on_mouse_down(ui::MouseButton::Left, [](const ui::MouseDownEvent&, ui::Window&, ui::App& a) { a.stop_propagation(); })
          .child(ui::div()
                     .flex_row()
                     .items_center()
                     .justify_between()
                     .child(ui::div().font_weight(600).child("Local feedback"))
                     .child(pt.button("local-feedback-close", "Close", false, [](EditorApp& ed, ui::Window& w, Ctx& c) {
                       close_local_feedback_dialog(ed, w, c);
                     })))
          .child(ui::div()
                     .id("local-feedback-scroll")
                     .flex_col()
                     .flex_grow(1)
                     .flex_shrink(1)
                     .min_h(ui::px(0))
                     .overflow_y_scroll()
                     .child(render_review_panel(e, window, cx, p)));
  // Pinned to all four edges of the relative layer that install_review wraps around the frame, so
  // the dimming covers the whole window. An alpha of 96/255 is about 38% black, which leaves the
  // document visible behind the dialog.
  return ui::AnyElement(ui::div()
                            .id("local-feedback-overlay")
                            .absolute()
                            .top(ui::px(0))
                            .left(ui::px(0))
                            .right(ui::px(0))
                            .bottom(ui::px(0))
                            .bg(ui::hsla(0, 0, 0, 96.0f / 255.0f))
                            .flex_col()
                            .items_center()
                            .justify_center()
                            .track_focus(overlay_focus)
                            .on_key_down([weak](const ui::KeyDownEvent& k, ui::Window& w, ui::App& a) {
                              // Other keys return without being stopped, so typing in the fields
                              // goes on as usual. Escape closes the dialog and is then stopped, so
                              // that handlers further out do not act on it as well.
                              if (k.keystroke.key != "escape") return;
                              (void)weak.update(a, [&](EditorApp& ed, Ctx& c) { close_local_feedback_dialog(ed, w, c); });
                              a.stop_propagation();
                            })
                            .child(std::move(dialog)));
}

}  // namespace nuv::editor_app_review
