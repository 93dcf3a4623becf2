// The reviewed changes overlay: a card over the window with the state of the
// view (loading, the list of changes, the old/new cards of one change, a
// question, a failure) and its buttons. Every render refills the view's
// focus order with the buttons it draws, body first, footer after.
#include <functional>
#include <utility>

#include "editor_app_reviewed/reviewed.h"
#include "nuv_editor/source_editor.h"
#include "platform/os/paths.h"
#include "theme/kit_theme.h"
#include "zorrit_ui/button.h"

namespace version_compare {

namespace ui = platform::ui;
using theme::Slot;

// The index goes into the element id, so cards drawn side by side need different indexes. A
// highlighted section differs in border and background, not in layout.
ui::AnyElement render_section(std::size_t index, const CompareSection& section, float font_size,
                              const theme::InterfacePalette& p) {
  const std::string family = source_editor::resolve_font_family("Monospace");
  return ui::AnyElement(ui::div()
                            .id(ui::ElementId("version-compare-section", index))
                            .flex_col()
                            .gap(ui::px(4))
                            .p(ui::px(8))
                            .rounded(6)
                            .border(1)
                            .border_color(section.highlighted ? p[Slot::selected_border] : p[Slot::border])
                            .bg(section.highlighted ? p[Slot::selected_bg] : p[Slot::page_bg])
                            .font_family(family)
                            .text_size(font_size)
                            .child(ui::div().font_weight(700).child(section.title))
                            .child(ui::div().child(section.body)));
}

}  // namespace version_compare

namespace nuv::editor_app_reviewed {

using theme::Slot;
using Op = std::function<void(EditorApp&, ui::Window&, Ctx&)>;

namespace {

constexpr float kCardWidth = 720, kTallCard = 640, kShortCard = 340;
constexpr std::size_t kIdDigits = 12;

// Edited leaves the switch for the shared return, which also gives a value outside the enumeration
// a text.
std::string_view kind_text(rv::SectionChangeKind kind) {
  switch (kind) {
    case rv::SectionChangeKind::Added:
      return "Added";
    case rv::SectionChangeKind::Deleted:
      return "Deleted";
    case rv::SectionChangeKind::Edited:
      break;
  }
  return "Edited";
}

// When no file name can be taken from the path, the whole path is shown. The lossy conversion lets
// a name that is not valid UTF-8 still be drawn as text.
std::string file_name_of(std::string_view path) {
  auto name = platform::os::file_name(path, platform::os::native_path_flavor());
  return document_versions::utf8_lossy(name ? *name : path);
}

// Holds references that are good for one render call. Click handlers run later, so they must not
// capture the painter or its members; they get the editor, window and context passed in again.
struct Painter {
  EditorApp& e;
  ReviewedChangesView& view;
  ui::Window& window;
  Ctx& cx;
  const theme::InterfacePalette& p;
  zorrit_ui::theme::Theme kit;

  // A button that is also a stop of the overlay's Tab order. Its action
  // redraws and then gives the keyboard to the overlay while it is open.
  ui::AnyElement button(const std::string& id, std::string label, bool primary, Op op) {
    // The focus handle is kept in the view under the button's id and reused by later renders. A
    // new handle on each render would drop the keyboard focus from a button that is merely
    // redrawn, so ids must stay stable and differ between buttons.
    auto found = view.focus_handles.find(id);
    if (found == view.focus_handles.end()) found = view.focus_handles.emplace(id, cx.focus_handle()).first;
    // The order of calls to this method is the Tab order, so buttons have to be created in the
    // order in which they appear on the card.
    view.focus_order.push_back(id);
    auto weak = cx.weak_entity();
    return zorrit_ui::button::Button(ui::ElementId(id), std::move(label), kit)
        .variant(primary ? zorrit_ui::button::ButtonVariant::Primary : zorrit_ui::button::ButtonVariant::Secondary)
        .track_focus(found->second)
        .on_click([weak, op = std::move(op)](ui::Window& w, ui::App& a) {
          (void)weak.update(a, [&](EditorApp& ed, Ctx& c) {
            // The action runs first because it may close or replace the view. The view is
            // therefore looked up again afterwards, and focus moves only if one is still there;
            // the reference held by the painter could be stale by then.
            op(ed, w, c);
            c.notify();
            if (auto& v = reviewed_view(c.app(), ed.window_id)) v->focus.focus(w);
          });
        })
        .render(window, cx.app());
  }
  ui::Div text(std::string s, Slot color = Slot::text) const {
    return ui::div().text_color(p[color]).child(std::move(s));
  }
};

}  // namespace

// Gives a UTC time cut down to the minute. For example, 1700000000 is day 19675 with 80000 seconds
// left over, which becomes "2023-11-14 22:13 UTC".
std::string format_review_time(std::uint64_t seconds) {
  // 9999-12-31 23:59:59 UTC is the last moment that has a four-digit year.
  constexpr std::uint64_t kLast = 253402300799ull;
  // Checked before any arithmetic, so the year below fits its four digits and the conversion to a
  // signed day count cannot overflow.
  if (seconds > kLast) return "earlier";
  const std::int64_t days = static_cast<std::int64_t>(seconds / 86400);
  const std::uint64_t rest = seconds % 86400;
  // Civil date from days since 1970-01-01.
  const std::int64_t z = days + 719468;
  // The calendar repeats after 146097 days, or 400 years. Day 19675 gives z = 739143, which is era
  // 5 and day 8658 within it.
  const std::int64_t era = z / 146097;
  const std::int64_t doe = z - era * 146097;
  // The corrections take out the leap days before dividing by 365, which keeps the year of the era
  // within 0 to 399. Day 8658 gives (8658 - 5) / 365 = 23, and the next line leaves day 258 of
  // that year.
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Months are numbered from March = 0. Day 258 gives month 8, which is November, and day 14.
  const std::int64_t mp = (5 * doy + 2) / 153;
  const std::int64_t day = doy - (153 * mp + 2) / 5 + 1;
  const std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
  // January and February close the March-based year, so they belong to the next calendar year.
  const std::int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
  auto pad = [](std::int64_t v, std::size_t width) {
    std::string s = std::to_string(v);
    // Pads with zeros on the left and never shortens; the inner check keeps the unsigned
    // subtraction from wrapping when the text is already wide enough.
    return std::string(s.size() < width ? width - s.size() : 0, '0') + s;
  };
  return pad(year, 4) + "-" + pad(month, 2) + "-" + pad(day, 2) + " " + pad(std::int64_t(rest / 3600), 2) + ":" +
         pad(std::int64_t(rest % 3600 / 60), 2) + " UTC";
}

// Needs an existing view for this window and a comparison in it, since both are dereferenced
// unchecked. The outcome may be null, which is the case the tests on it below allow for.
ui::AnyElement render_reviewed_changes(EditorApp& e, ui::Window& window, Ctx& cx) {
  ReviewedChangesView& view = *reviewed_view(cx.app(), e.window_id);
  const theme::InterfacePalette& p = theme::palette_for(e.dark_appearance);
  const bool current = reviewed_view_is_current(view, e, cx.app());
  // Without this, ids from the last render would stay in the Tab order, including buttons no
  // longer drawn. The handles themselves are kept, so a button that comes back gets its old one.
  view.focus_order.clear();
  Painter pt{e, view, window, cx, p, theme::kit_theme(p)};
  const rv::BaselineLoad* outcome = view.outcome.get();
  const rv::SectionComparison& comparison = *view.comparison;

  // ---- Body ----
  ui::Div body = ui::div()
                     .id("reviewed-changes-body")
                     .flex_col()
                     .flex_1()
                     .min_h(ui::px(0))
                     .overflow_y_scroll()
                     .gap(ui::px(10));
  // The first matching state wins. A question replaces the rest of the content, and loading is
  // tested before the outcome so that an earlier result is not shown as if it were the new one.
  if (view.confirmation == Confirmation::Mark) {
    body = std::move(body).child(pt.text(std::string(kConfirmMark)));
  } else if (view.confirmation == Confirmation::Forget) {
    body = std::move(body).child(pt.text(std::string(kConfirmForget)));
  } else if (view.loading) {
    body = std::move(body).child(pt.text(std::string(kLoading), Slot::text_muted));
  } else if (outcome && !outcome->baseline) {
    // A missing baseline has two causes: a damaged record brings its own explanation, otherwise
    // nothing has been marked yet.
    body = std::move(body).child(pt.text(outcome->damaged ? *outcome->damaged : std::string(kNoBaseline)));
  } else if (outcome) {
    const rv::Baseline& baseline = *outcome->baseline;
    body = std::move(body).child(pt.text("Marked reviewed " + format_review_time(baseline.reviewed_at) + "\nReviewed " +
                                             baseline.content_id.substr(0, kIdDigits) + " \u00b7 Current " +
                                             view.content_id.substr(0, kIdDigits),
                                         Slot::text_muted));
    if (view.detail) {
      // The index is checked against the list before use; if it is out of range, the heading is
      // drawn with an empty label.
      const std::string label =
          view.detail_index < comparison.changes.size() ? comparison.changes[view.detail_index].label : "";
      body = std::move(body).child(ui::div().font_weight(700).child("Old/new: " + label));
      for (std::size_t i = 0; i < view.detail->size(); ++i)
        body = std::move(body).child(version_compare::render_section(i, (*view.detail)[i], p.text_sizes[3], p));
      body = std::move(body).child(ui::div().flex_row().child(pt.button(
          "reviewed-summary", "Back to sections", false,
          [](EditorApp& ed, ui::Window& w, Ctx& c) { back_to_reviewed_sections(ed, w, c); })));
    } else if (comparison.changes.empty()) {
      body = std::move(body).child(pt.text(std::string(kNoChanges)));
    } else {
      // The index ties a row to its element id, its button id and its change. The handler copies
      // it, because the click comes long after this loop has ended.
      for (std::size_t i = 0; i < comparison.changes.size(); ++i) {
        const rv::SectionChange& change = comparison.changes[i];
        // A pending row changes its label but keeps its button id, and with it the focus handle.
        const bool pending = view.pending_detail == i;
        body = std::move(body).child(
            ui::div()
                .id(ui::ElementId("reviewed-section", i))
                .flex_col()
                .flex_none()
                .gap(ui::px(4))
                .p(ui::px(8))
                .rounded(6)
                .bg(p[Slot::bg])
                .child(pt.text(std::string(kind_text(change.kind)) + " \u2014 " + change.label))
                .child(ui::div().flex_row().child(pt.button(
                    "reviewed-detail-" + std::to_string(i), pending ? "Loading old/new\u2026" : "Show old/new", false,
                    [i](EditorApp& ed, ui::Window& w, Ctx& c) { show_reviewed_detail(ed, i, w, c); }))));
      }
      if (comparison.omitted > 0)
        body = std::move(body).child(
            pt.text(std::to_string(comparison.omitted) + std::string(kOmittedSuffix), Slot::text_muted));
    }
  }
  // These two notices stand outside the chain above, so they can appear below any state, a
  // question or a failed load included.
  if (!current) body = std::move(body).child(pt.text(std::string(kFrozen), Slot::warning));
  if (view.message) body = std::move(body).child(pt.text(*view.message, Slot::error));

  // ---- Footer ----
  ui::Div footer = ui::div().flex_row().flex_wrap().flex_none().gap(ui::px(8));
  if (view.confirmation == Confirmation::None) {
    // An undamaged outcome without a baseline is enough here, which is how a document gets its
    // first reviewed version. While loading, or when the view is no longer current, the button is
    // left out.
    if (current && !view.loading && outcome && !outcome->damaged)
      footer = std::move(footer).child(pt.button("reviewed-mark", "Mark current version reviewed\u2026", true,
                                                 [](EditorApp& ed, ui::Window& w, Ctx& c) {
                                                   set_reviewed_confirmation(ed, Confirmation::Mark, w, c);
                                                 }));
    // Depends on the hash of the stored record and not on a readable baseline, so a damaged record
    // that has a hash can still be forgotten.
    if (current && !view.loading && outcome && outcome->record_sha256)
      footer = std::move(footer).child(pt.button("reviewed-forget", "Forget reviewed version\u2026", false,
                                                 [](EditorApp& ed, ui::Window& w, Ctx& c) {
                                                   set_reviewed_confirmation(ed, Confirmation::Forget, w, c);
                                                 }));
    footer = std::move(footer).child(pt.button(
        "reviewed-refresh", "Refresh", false, [](EditorApp& ed, ui::Window& w, Ctx& c) { show_reviewed_changes(ed, w, c); }));
    footer = std::move(footer).child(pt.button(
        "reviewed-close", "Close", false, [](EditorApp& ed, ui::Window& w, Ctx& c) { close_reviewed_changes(ed, w, c); }));
  } else {
    // If the view stops being current while the question is open, the next render drops this
    // button and leaves Cancel as the way on.
    if (current && outcome)
      footer = std::move(footer).child(
          pt.button("reviewed-confirm", view.confirmation == Confirmation::Mark ? "Mark reviewed" : "Forget reviewed version",
                    true, [](EditorApp& ed, ui::Window& w, Ctx& c) { mark_version_reviewed(ed, w, c); }));
    footer = std::move(footer).child(pt.button("reviewed-cancel", "Cancel", false, [](EditorApp& ed, ui::Window& w, Ctx& c) {
      set_reviewed_confirmation(ed, Confirmation::None, w, c);
    }));
  }

  // ---- Card and layer ----
  const bool tall = view.confirmation == Confirmation::None && !comparison.changes.empty() && !view.loading;
  // The height is fixed by state, so the card does not grow with the list: the body takes the
  // space left by title and footer and scrolls. The relative limits shrink the card in a small
  // window; at 600 pixels high, 0.86 allows 516 instead of 640.
  ui::Div card = ui::div()
                     .id("reviewed-changes-card")
                     .flex_col()
                     .gap(ui::px(12))
                     .w(ui::px(kCardWidth))
                     .max_w(ui::relative(0.94f))
                     .h(ui::px(tall ? kTallCard : kShortCard))
                     .max_h(ui::relative(0.86f))
                     .p(ui::px(20))
                     .rounded(10)
                     .bg(p[Slot::dialog_bg])
                     .text_color(p[Slot::text])
                     .on_mouse_down(ui::MouseButton::Left,
                                    [](const ui::MouseDownEvent&, ui::Window&, ui::App& a) { a.stop_propagation(); });
  for (const auto& s : p.shadows)
    card = std::move(card).shadow(ui::BoxShadow{s.color, {s.offset_x, s.offset_y}, s.blur_radius, s.spread_radius});
  card = std::move(card)
             .child(ui::div().font_weight(700).text_size(p.text_sizes[7]).child(std::string(kTitle)))
             .child(pt.text(file_name_of(view.path), Slot::text_muted))
             .child(std::move(body))
             .child(std::move(footer));

  // The key handler may be called after the editor entity is gone, so it holds a weak reference
  // and ignores a failed update.
  auto weak = cx.weak_entity();
  return ui::AnyElement(ui::div()
                            .id("reviewed-changes-overlay")
                            .absolute()
                            .top(ui::px(0))
                            .left(ui::px(0))
                            .right(ui::px(0))
                            .bottom(ui::px(0))
                            .size_full()
                            .bg(p[Slot::modal_backdrop])
                            .text_size(p.text_sizes[4])
                            .font_family(p.font_family)
                            .flex_col()
                            .items_center()
                            .justify_center()
                            .occlude()
                            .track_focus(view.focus)
                            .on_mouse_down(ui::MouseButton::Left,
                                           [](const ui::MouseDownEvent&, ui::Window&, ui::App& a) { a.stop_propagation(); })
                            .on_key_down([weak](const ui::KeyDownEvent& k, ui::Window& w, ui::App& a) {
                              const std::string& key = k.keystroke.key;
                              // Other keys return before propagation is stopped, so they go on to
                              // whatever else handles them.
                              if (key != "tab" && key != "escape") return;
                              (void)weak.update(a, [&](EditorApp& ed, Ctx& c) {
                                if (key == "tab") cycle_reviewed_focus(ed, k.keystroke.modifiers.shift, w, c);
                                else close_reviewed_changes(ed, w, c);
                              });
                              // Reached for Tab and Escape even if the update failed, so neither
                              // key also acts on a handler further out.
                              a.stop_propagation();
                            })
                            .child(std::move(card)));
}

}  // namespace nuv::editor_app_reviewed
