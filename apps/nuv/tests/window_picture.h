// For the picture programs: saves what a window of the real program shows
// once it has stopped drawing, and ends the program with the outcome.
#pragma once

#include <QtCore/QCoreApplication>
#include <QtCore/QTimer>
#include <QtGui/QImage>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/ui/qt/qt_platform.h"

namespace nuv_program::testing {

// Writes the document a picture shows into `folder` (a folder of the run's
// own) and returns its path: the window looks at its document's file while
// the picture waits, and a file that is not there would put "… cannot be
// refreshed" in the status bar of a picture taken after that look.
inline std::string document_on_disk(const std::filesystem::path& folder, std::string_view name,
                                    std::string_view text) {
  std::filesystem::create_directories(folder);
  const std::filesystem::path path = folder / name;
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
  return path.string();
}

// The `--mode NAME --out FILE.png` arguments every picture program takes.
struct PictureArgs {
  std::string mode;
  std::string out;
};

inline PictureArgs picture_args(int argc, char** argv) {
  PictureArgs args;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string_view key = argv[i];
    if (key == "--mode") args.mode = argv[i + 1];
    else if (key == "--out") args.out = argv[i + 1];
  }
  return args;
}

// Polls every 50 ms and runs `then` once the window is quiet: `quiet_polls`
// polls without a new frame, with nothing left to draw and no background job
// unfinished (a job that ends late on a busy machine would change the picture
// after it was taken). When the window goes, `status` becomes 4 and the
// program ends.
inline void when_quiet(platform::ui::App& app, platform::ui::WindowId id, int& status, std::function<void()> then,
                       int quiet_polls = 5) {
  auto* poll = new QTimer(QCoreApplication::instance());  // deleted once it has run `then`
  auto quiet = std::make_shared<int>(0);
  auto last_frame = std::make_shared<std::uint64_t>(0);
  QObject::connect(poll, &QTimer::timeout, [&app, id, poll, quiet, last_frame, &status, quiet_polls,
                                            then = std::move(then)] {
    platform::ui::Window* w = app.window(id);
    if (!w) {
      status = 4;
      return QCoreApplication::exit(4);
    }
    const std::uint64_t frame = w->frame_count();
    const bool idle = platform::ui::qt::unfinished_background_jobs(app) == 0;
    *quiet = (frame == *last_frame && !w->is_dirty() && frame > 0 && idle) ? *quiet + 1 : 0;
    *last_frame = frame;
    if (*quiet < quiet_polls) return;
    poll->stop();
    poll->deleteLater();
    then();
  });
  poll->start(50);
}

// Saves what the window shows once it is quiet (as when_quiet). `status`
// becomes 0 when the picture was saved, 5 when saving failed, 4 when the
// window went and 6 when it never settled within `deadline_ms`.
inline void save_when_quiet(platform::ui::App& app, platform::ui::WindowId id, const std::string& out, int& status,
                            int quiet_polls = 5, int deadline_ms = 60000) {
  when_quiet(
      app, id, status,
      [&app, id, &out, &status] {
        auto image = platform::ui::qt::grab_window(app, id);
        status = image && image->save(QString::fromStdString(out)) ? 0 : 5;
        QCoreApplication::exit(status);
      },
      quiet_polls);
  QTimer::singleShot(deadline_ms, [&status] {
    status = 6;
    QCoreApplication::exit(6);
  });
}

}  // namespace nuv_program::testing
