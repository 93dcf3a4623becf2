// Starts the editor the way the program does, opens a document with a
// picture, hands the picture to the media viewer as the image block's "Open
// viewer" does, and saves the viewer window once it has settled. The
// screenshot test compares it with a reviewed one.
//
//   media_viewer_snapshot --mode image --out FILE.png
#include <QtCore/QCoreApplication>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>

#include "app_runtime/main_window.h"
#include "app_state/settings.h"
#include "app_runtime/program.h"
#include "editor_app/editor_app.h"
#include "editor_app_navigation/media_viewer_handoff.h"
#include "editor_modes/window_modes.h"
#include "markdown_diff/markdown_diff.h"
#include "nuv/editor_program.h"
#include "nuv/qt_program.h"
#include "nuv/tests/window_picture.h"
#include "platform/image/image.h"
#include "platform/ui/qt/qt_platform.h"

namespace {

namespace ui = platform::ui;
using nuv::editor_app::EditorApp;

// A 480 x 300 picture: a diagonal blue-to-orange ramp with a dark frame and
// a light disc in the middle.
std::string picture() {
  constexpr std::uint32_t w = 480, h = 300;
  platform::image::Bitmap b;
  b.width = w;
  b.height = h;
  b.premultiplied = true;
  b.bgra.resize(std::size_t{w} * h * 4);
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x) {
      const float t = static_cast<float>(x + y) / static_cast<float>(w + h);
      std::uint8_t r = static_cast<std::uint8_t>(40 + 200 * t), g = static_cast<std::uint8_t>(90 + 60 * t),
                   bl = static_cast<std::uint8_t>(220 - 180 * t);
      const float dx = static_cast<float>(x) - w / 2.0f, dy = static_cast<float>(y) - h / 2.0f;
      if (dx * dx + dy * dy < 70.0f * 70.0f) r = g = bl = 245;
      if (x < 6 || y < 6 || x >= w - 6 || y >= h - 6) r = g = bl = 30;
      std::uint8_t* p = &b.bgra[(std::size_t{y} * w + x) * 4];
      p[0] = bl;
      p[1] = g;
      p[2] = r;
      p[3] = 255;
    }
  return *platform::image::encode_png(b);
}

}  // namespace

int main(int argc, char** argv) {
  const auto [mode, out] = nuv_program::testing::picture_args(argc, argv);
  if (mode != "image" || out.empty()) {
    std::fputs("usage: media_viewer_snapshot --mode image --out FILE.png\n", stderr);
    return 2;
  }
  // The fresh per-user folder of the run holds the documents shown.
  const std::optional<std::string> data = app_state::app_data_dir();
  const std::filesystem::path folder = data ? std::filesystem::path(*data) : std::filesystem::temp_directory_path();
  std::filesystem::create_directories(folder);
  const std::filesystem::path image = folder / "release-chart.png";
  const std::filesystem::path doc = folder / "release-notes.md";
  const std::string text = "# Release notes\n\n![Release chart](release-chart.png)\n";
  std::ofstream(image, std::ios::binary) << picture();
  std::ofstream(doc, std::ios::binary) << text;
  int status = 1;
  nuv_program::QtProgram program(argc, argv);
  program.check_for_updates = false;
  auto platform = program.platform([&](ui::App& app) {
    auto windows = app_runtime::main_windows(app);
    if (windows.empty()) {
      QCoreApplication::exit(3);
      return;
    }
    const ui::WindowId main = windows.front();
    (void)ui::WindowHandle<EditorApp>(main).update(app, [&](EditorApp& e, ui::Window& w, ui::Context<EditorApp>& cx) {
      e.install_document_text(doc.string(), text, cx);
      editor_modes::set_editor_mode(e, editor_modes::EditorMode::Pages, w, cx);
      nuv::editor_app_navigation::open_media_viewer(e, "Image viewer", ui::ImageSource::path(image.string()), 480,
                                                    300, cx);
    });
    ui::WindowId viewer = main;
    for (ui::WindowId other : app.window_ids())
      if (other != main) viewer = other;
    if (viewer == main) QCoreApplication::exit(3);
    nuv_program::testing::save_when_quiet(app, viewer, out, status, 5, 60000);
  });
  app_runtime::program_main({"nuv"}, markdown_diff::run_diff_command, platform,
                            nuv_program::register_application_listeners);
  return status;
}
