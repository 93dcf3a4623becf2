// The commands' entry points: the window's hooks, the handlers the root
// element gets for the formatting actions and the contents dialog's keys, the
// dialog drawn over the window, and the 100 ms spelling revision check.
#include <chrono>
#include <map>
#include <set>

#include "editor_app_commands/commands.h"
#include "editor_app_dialogs/dialogs.h"
#include "editor_app_dialogs/remote_link.h"
#include "spellcheck/spellcheck.h"

namespace editor_app_commands {

namespace ea = nuv::editor_app;
namespace be = block_editor;
using ea::EditorAppHooks;

namespace {

using Ctx = ui::Context<EditorApp>;

struct SpellingTasks {
  std::set<ui::WindowId> started;
};

// The viewport size each window was last drawn at (dropped with the
// window's spelling task, which ends with the window).
struct DrawnSizes {
  std::map<ui::WindowId, ui::Size> sizes;
};

void start_spelling_task(EditorApp& e, Ctx& cx) {
  if (!cx.app().has_global<SpellingTasks>()) cx.app().set_global(SpellingTasks{});
  if (!cx.app().global<SpellingTasks>().started.insert(e.window_id).second) return;
  const ui::WindowId id = e.window_id;
  cx.spawn([id](ui::WeakEntity<EditorApp> self, ui::AsyncApp async) -> ui::Task<void> {
      std::uint64_t seen = spellcheck::generation();
      for (;;) {
        co_await async.timer(std::chrono::milliseconds(100));
        auto ticked = self.update(async, [&seen](EditorApp& ed, Ctx& c) {
          check_spelling_revision(ed, seen, c);
          return true;
        });
        if (!ticked || !*ticked) break;
      }
      (void)async.update([id](ui::App& app) {
        if (auto* all = app.try_global<SpellingTasks>()) all->started.erase(id);
        if (auto* drawn = app.try_global<DrawnSizes>()) drawn->sizes.erase(id);
      });
    }).detach();
}

// The display under the window and the system appearance, read on every
// frame: when the display's measurements changed (the window moved to another
// monitor) the physical page scale is worked out again, and while the theme
// follows the system a change of its appearance turns the window dark or
// light. Both are applied on the next frame, outside the render.
std::optional<ea::DisplayMetrics> measured_display(ui::Window& window) {
  const ui::DisplayInfo d = window.display();
  if (!(d.size_px.width > 0) || !(d.size_mm.width > 0)) return std::nullopt;
  return ea::DisplayMetrics{d.size_px.width, d.size_mm.width};
}

bool same_metrics(const std::optional<ea::DisplayMetrics>& a, const std::optional<ea::DisplayMetrics>& b) {
  if (a.has_value() != b.has_value()) return false;
  return !a || (a->width_px == b->width_px && a->width_mm == b->width_mm);
}

bool wants_dark(const EditorApp& e, ui::Window& window) {
  return e.theme_mode == 0 ? window.appearance() == ui::Appearance::Dark : e.dark_appearance;
}

// A window drawn at a new size (resized, or moved to another display) keeps
// the place at the top of its view through the new layout.
void watch_size(EditorApp& e, ui::Window& window, Ctx& cx) {
  if (!cx.app().has_global<DrawnSizes>()) cx.app().set_global(DrawnSizes{});
  const ui::Size now = window.viewport_size();
  auto& sizes = cx.app().global<DrawnSizes>().sizes;
  auto [at, first] = sizes.try_emplace(e.window_id, now);
  if (first || (at->second.width == now.width && at->second.height == now.height)) return;
  at->second = now;
  if (auto* hooks = cx.app().try_global<ea::EditorAppHooks>(); hooks && hooks->remember_reading_position)
    hooks->remember_reading_position(e, window, cx);
}

void watch_display_and_appearance(EditorApp& e, ui::Window& window, Ctx& cx) {
  if (same_metrics(measured_display(window), e.display_metrics) && wants_dark(e, window) == e.dark_appearance) return;
  auto weak = cx.weak_entity();
  window.on_next_frame([weak](ui::Window& w, ui::App& app) {
    weak.update(app, [&](EditorApp& ed, Ctx& c) {
      if (auto m = measured_display(w); !same_metrics(m, ed.display_metrics)) {
        ed.display_metrics = m;
        page_zoom_for_paper(ed, c);
      }
      if (const bool dark = wants_dark(ed, w); dark != ed.dark_appearance) set_dark_appearance(ed, dark, c);
    });
  });
}

// A capture-phase handler that runs a formatting command and stops the
// action, so the block editor's own plain handling (no edit gate, no toggle
// of a bullet item back to a paragraph) does not run as well.
template <class A, class F>
ui::Div format_action(ui::Div root, ui::WeakEntity<EditorApp> weak, F command) {
  return std::move(root).capture_action<A>([weak, command](const A&, ui::Window& window, ui::App& app) {
    weak.update(app, [&](EditorApp& e, Ctx& cx) { command(e, window, cx); });
    app.stop_propagation();
  });
}

template <class A>
ui::Div kind_action(ui::Div root, ui::WeakEntity<EditorApp> weak, nd::BlockType type) {
  return format_action<A>(std::move(root), weak, [type](EditorApp& e, ui::Window& w, Ctx& cx) { set_block_type(e, type, w, cx); });
}

template <class A>
ui::Div style_action(ui::Div root, ui::WeakEntity<EditorApp> weak, nd::InlineStyle::Kind style) {
  return format_action<A>(std::move(root), weak, [style](EditorApp& e, ui::Window& w, Ctx& cx) {
    toggle_inline_style(e, nd::InlineStyle::of(style), w, cx);
  });
}

ui::Div attach_root_actions(EditorApp& e, ui::Div root, Ctx& cx) {
  (void)e;
  auto weak = cx.weak_entity();
  using S = nd::InlineStyle::Kind;
  root = std::move(root).capture_key_down([weak](const ui::KeyDownEvent& event, ui::Window& window, ui::App& app) {
    weak.update(app, [&](EditorApp& ed, Ctx& c) { handle_contents_key(ed, event, window, c); });
  });
  root = style_action<be::ToggleBold>(std::move(root), weak, S::Bold);
  root = style_action<be::ToggleItalic>(std::move(root), weak, S::Italic);
  root = style_action<be::ToggleCode>(std::move(root), weak, S::Code);
  root = style_action<be::ToggleStrikethrough>(std::move(root), weak, S::Strikethrough);
  root = kind_action<be::SetParagraph>(std::move(root), weak, nd::BlockType::paragraph());
  root = kind_action<be::SetHeading1>(std::move(root), weak, nd::BlockType::heading(1));
  root = kind_action<be::SetHeading2>(std::move(root), weak, nd::BlockType::heading(2));
  root = kind_action<be::SetHeading3>(std::move(root), weak, nd::BlockType::heading(3));
  root = kind_action<be::SetHeading4>(std::move(root), weak, nd::BlockType::heading(4));
  root = kind_action<be::SetHeading5>(std::move(root), weak, nd::BlockType::heading(5));
  root = kind_action<be::SetHeading6>(std::move(root), weak, nd::BlockType::heading(6));
  root = kind_action<be::SetBlockquote>(std::move(root), weak, nd::BlockType::blockquote());
  root = kind_action<be::SetBulletList>(std::move(root), weak, nd::BlockType::bullet_list(0));
  root = kind_action<be::SetOrderedList>(std::move(root), weak, nd::BlockType::ordered_list(0, 1));
  root = kind_action<be::SetTaskList>(std::move(root), weak, nd::BlockType::task_list(0, std::nullopt, false));
  return root;
}

}  // namespace

void install_commands(ui::App& app) {
  if (!app.has_global<EditorAppHooks>()) app.set_global(EditorAppHooks{});
  EditorAppHooks& h = app.global<EditorAppHooks>();
  h.attach_root_actions = attach_root_actions;
  h.change_list_indentation = change_list_indentation;
  h.refresh_contents_region = refresh_contents_region;
  h.open_contents_dialog = open_contents_dialog;
  h.request_edit_unlock = request_edit_unlock;
  h.change_mermaid_layout_policy = change_mermaid_layout_policy;
  // The contents dialog is drawn over whatever draws the window.
  auto frame = h.render_frame;
  h.render_frame = [frame](EditorApp& e, ui::AnyElement canvas, ui::Window& w, Ctx& cx) -> ui::AnyElement {
    start_spelling_task(e, cx);
    watch_size(e, w, cx);
    watch_display_and_appearance(e, w, cx);
    ui::AnyElement inner = frame ? frame(e, std::move(canvas), w, cx) : std::move(canvas);
    const auto& dialog = contents_dialog(e, cx.app());
    if (!dialog) return inner;
    // The open-link and diagram export dialogs come first; this one shows once they close.
    if (editor_app_dialogs::remote_state(e, cx.app()).dialog ||
        editor_app_dialogs::dialog_state(cx.app(), e.window_id).diagram_export)
      return inner;
    return ui::div().relative().size_full().child(std::move(inner)).child(render_contents_dialog(e, *dialog, w, cx));
  };
}

}  // namespace editor_app_commands
