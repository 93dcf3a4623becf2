/*
 * Opens, shows, reuses and closes editor windows through function objects that the program stores
 * as app globals. The getters put an empty set there when none was stored, so a callback is tested
 * before it is called. The slot and the close handler keep window ids, not pointers; an id is
 * looked up again before use and may turn out stale. Closing takes two requests: the first is held
 * back and starts the editor's prompt, the second passes once close_main_window_now has recorded
 * the approval.
 */
#include "app_runtime/main_window.h"

#include <cstdio>
#include <set>

namespace app_runtime {

namespace {

struct MainWindowViewGlobal {
  MainWindowView view;
};

struct ApplicationControlGlobal {
  ApplicationControl control;
};

// Main windows whose close prompt was answered: their next close request is
// let through.
struct ApprovedCloses {
  std::set<ui::WindowId> windows;
};

// Flushes standard output first, so that when both streams end in the same place earlier output
// appears before this line.
void write_stderr_line(std::string_view prefix, std::string_view text) {
  std::fflush(stdout);
  std::fwrite(prefix.data(), 1, prefix.size(), stderr);
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
}

void activate_application(ui::App& app) {
  auto& control = application_control(app);
  if (control.activate) control.activate();
}

}  // namespace

std::string main_window_title() {
  std::string title(kProductName);
  title += " \u2014 v";
  title += kVersion;
  return title;
}

ui::WindowOptions main_window_options() {
  ui::WindowOptions options;
  options.title = main_window_title();
  options.bounds = ui::Bounds{{50, 50}, {1280, 850}};
  options.min_size = ui::Size{0, 0};
  options.decorations = false;
  return options;
}

void set_main_window_view(ui::App& app, MainWindowView view) { app.set_global(MainWindowViewGlobal{std::move(view)}); }

const MainWindowView& main_window_view(ui::App& app) {
  if (!app.has_global<MainWindowViewGlobal>()) app.set_global(MainWindowViewGlobal{});
  return app.global<MainWindowViewGlobal>().view;
}

void set_application_control(ui::App& app, ApplicationControl control) {
  app.set_global(ApplicationControlGlobal{std::move(control)});
}

ApplicationControl& application_control(ui::App& app) {
  if (!app.has_global<ApplicationControlGlobal>()) app.set_global(ApplicationControlGlobal{});
  return app.global<ApplicationControlGlobal>().control;
}

std::vector<ui::WindowId> main_windows(ui::App& app) {
  std::vector<ui::WindowId> out;
  const auto& view = main_window_view(app);
  if (!view.is_main) return out;
  for (ui::WindowId id : app.window_ids()) {
    ui::Window* w = app.window(id);
    if (w && !w->closed() && view.is_main(*w)) out.push_back(id);
  }
  return out;
}

std::optional<ui::WindowId> open_main_window(ui::App& app, std::optional<std::string> path) {
  const auto& view = main_window_view(app);
  if (!view.open) {
    write_stderr_line(kOpenFailedPrefix, "no editor view is available");
    return std::nullopt;
  }
  auto opened = view.open(app, main_window_options(), std::move(path));
  if (!opened) {
    write_stderr_line(kOpenFailedPrefix, opened.error());
    return std::nullopt;
  }
  install_close_handler(app, *opened);
  activate_application(app);
  return *opened;
}

void show_main_window(const MainWindowSlot& slot, ui::App& app) {
  activate_application(app);
  // The slot may still hold the id of a closed window. That case falls through and opens a new
  // one, whose id, or none on failure, replaces the old.
  if (slot->window) {
    ui::Window* w = app.window(*slot->window);
    if (w && !w->closed()) {
      w->activate();
      return;
    }
  }
  // Read the result first: the slot is not held while the window opens.
  auto opened = open_main_window(app, std::nullopt);
  slot->window = opened;
}

WindowResult open_in_main_window(ui::App& app, ui::WindowId window, std::string path) {
  ui::Window* w = app.window(window);
  const auto& view = main_window_view(app);
  if (!w || w->closed() || !view.is_main || !view.is_main(*w) || !view.open_path_with_prompt)
    return std::unexpected(ui::WindowGone{});
  activate_application(app);
  auto done = view.open_path_with_prompt(app, window, std::move(path));
  if (!done) return done;
  // Looks the window up again instead of using w: the prompt callback has run in between and may
  // have closed it.
  if (ui::Window* again = app.window(window); again && !again->closed()) again->activate();
  return {};
}

void open_main_window_with_document(ui::App& app, std::string path, const MainWindowSlot& slot) {
  auto opened = open_main_window(app, std::move(path));
  slot->window = opened;
}

void install_close_handler(ui::App& app, ui::WindowId window) {
  ui::Window* w = app.window(window);
  if (!w) return;
  w->on_should_close([window](ui::Window&, ui::App& a) {
    // erase returns the number of ids removed, so an approval is used up by the request it lets
    // through: with id 7 recorded, the first request gets 1 and closes, while another for the same
    // id would get 0 and prompt.
    if (auto* approved = a.try_global<ApprovedCloses>(); approved && approved->windows.erase(window)) return true;
    // The prompt runs after this request: it may close the window itself.
    a.defer([window](ui::App& later) {
      const auto& view = main_window_view(later);
      if (view.close_with_prompt) (void)view.close_with_prompt(later, window);
    });
    return false;
  });
}

void close_main_window_now(ui::App& app, ui::WindowId window) {
  if (!app.has_global<ApprovedCloses>()) app.set_global(ApprovedCloses{});
  // Recorded before the request is made, because the close handler looks for the id while
  // deciding.
  app.global<ApprovedCloses>().windows.insert(window);
  // A request that did not go through takes its approval back; otherwise the next ordinary close
  // would skip the prompt.
  if (!app.request_close(window)) app.global<ApprovedCloses>().windows.erase(window);
}

}  // namespace app_runtime
