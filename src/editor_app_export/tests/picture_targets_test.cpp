// A picture that names something other than a regular file (a FIFO, a
// folder, a device, a socket, a dangling link): every view shows the
// picture's failure text and every export refuses, naming the picture and
// why, or goes on without it; nothing waits on the entry. The tests run
// under a time limit: a view or export that opened a FIFO for reading would
// wait for a writer that never comes.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "block_editor/image_sources.h"
#include "editor_app/tests/window.h"
#include "editor_app_export/export_app.h"
#include "editor_modes/window_modes.h"

namespace nuv::editor_app::testing {
namespace {

namespace ex = export_print;
namespace fs = std::filesystem;

// A picture loader that refuses what is not a regular file, as the
// program's does: so the views draw what the program would.
struct RegularFileLoader final : platform::ui::ImageLoader {
  std::expected<std::shared_ptr<const platform::ui::Bitmap>, std::string> load(const platform::ui::ImageSource& source,
                                                                                 platform::ui::Size) override {
    struct stat st {};
    if (::lstat(source.text.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::unexpected(std::string("no"));
    auto b = std::make_shared<platform::ui::Bitmap>();
    b->width = b->height = 1;
    b->bgra.assign(4, 0xC0);
    return b;
  }
};

class PictureTargets : public ::testing::Test, public WindowFixture {
 public:
  PictureTargets() {
    std::string pattern = (fs::temp_directory_path() / "nuv-picture-targets-XXXXXX").string();
    dir = ::mkdtemp(pattern.data());
    ex::install_export(app.app());
    editor_modes::install_mode_hooks(app.app());
    app.set_image_loader(std::make_shared<RegularFileLoader>());
    EXPECT_EQ(::mkfifo((dir / "fifo.png").c_str(), 0600), 0);
    fs::create_directory(dir / "folder.png");
    fs::create_symlink(dir / "gone.png", dir / "dangling.png");
    socket_fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string socket_path = (dir / "socket.png").string();
    std::strncpy(addr.sun_path, socket_path.c_str(), sizeof addr.sun_path - 1);
    EXPECT_EQ(::bind(socket_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  }
  ~PictureTargets() override {
    ::close(socket_fd);
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  // Opens a saved document showing one picture.
  void open_picture(const std::string& source, const std::string& name) {
    const std::string text = "Before\n\n![x](" + source + ")\n\nAfter\n";
    const std::string path = (dir / name).string();
    std::ofstream(path, std::ios::binary) << text;
    open(text, path);
    app.run_until_parked();
  }
  std::string status() const { return w().status_message; }
  fs::path dir;
  int socket_fd = -1;
};

struct Target {
  const char* name;
  std::string source;          // as written in the document
  std::string_view reason;     // the picture's failure text in the views
  bool refused_by_capture;     // every export stops before it builds anything
};

std::vector<Target> targets() {
  return {
      {"FIFO", "fifo.png", block_editor::kImageNotDecoded, true},
      {"folder", "folder.png", block_editor::kImageNotDecoded, true},
      {"device", "/dev/zero", block_editor::kImageNotDecoded, true},
      {"socket", "socket.png", block_editor::kImageNotDecoded, true},
      {"dangling link", "dangling.png", block_editor::kImageNotFound, false},
  };
}

TEST_F(PictureTargets, EveryViewShowsTheFailureText) {
  struct View {
    const char* name;
    editor_modes::EditorMode mode;
    bool preview;
  };
  const View views[] = {{"Pages", editor_modes::EditorMode::Pages, false},
                        {"Flow", editor_modes::EditorMode::Flow, false},
                        {"Source preview", editor_modes::EditorMode::Source, true}};
  int n = 0;
  for (const Target& t : targets()) {
    SCOPED_TRACE(t.name);
    open_picture(t.source, "view" + std::to_string(n++) + ".md");
    ASSERT_EQ(w().block_editors.size(), 3u);
    const std::string card = "image-fallback#" + std::to_string(w().block_editors.at(1).entity_id());
    for (const View& v : views) {
      SCOPED_TRACE(v.name);
      win->update([&](EditorApp& e, Window& window, Context<EditorApp>& cx) {
        editor_modes::set_editor_mode(e, v.mode, window, cx);
        if (e.source_preview_visible != v.preview) editor_modes::toggle_source_preview(e, window, cx);
      });
      app.run_until_parked();
      EXPECT_EQ(block(1).image().failure_reason, std::optional<std::string_view>(t.reason));
      EXPECT_FALSE(block(1).image().picture_file);
      EXPECT_TRUE(win->bounds(card)) << card;
      EXPECT_FALSE(win->bounds("image-body"));
    }
    win->update([&](EditorApp& e, Window& window, Context<EditorApp>& cx) {
      if (e.source_preview_visible) editor_modes::toggle_source_preview(e, window, cx);
      editor_modes::set_editor_mode(e, editor_modes::EditorMode::Pages, window, cx);
    });
  }
}

TEST_F(PictureTargets, EveryExportNamesThePictureAndWhy) {
  struct Export {
    const char* key;
    void (*command)(EditorApp&, Window&, Context<EditorApp>&);
  };
  const Export exports[] = {{"html", &ex::export_html}, {"pdf", &ex::export_pdf},   {"docx", &ex::export_docx},
                            {"epub", &ex::export_epub}, {"rtf", &ex::export_rtf},   {"nuvpack", &ex::export_package}};
  int n = 0;
  for (const Target& t : targets()) {
    SCOPED_TRACE(t.name);
    open_picture(t.source, "export" + std::to_string(n) + ".md");
    const std::string resolved = t.source.starts_with('/') ? t.source : (dir / t.source).string();
    for (const Export& x : exports) {
      SCOPED_TRACE(x.key);
      const std::string out = (dir / ("out" + std::to_string(n++) + "." + x.key)).string();
      app.dialogs().answer_save_file(out);
      // The limitation review and the review-marks question, when asked.
      for (int i = 0; i < 3; ++i) app.dialogs().answer_message(0);
      win->update([&](EditorApp& e, Window& window, Context<EditorApp>& cx) { x.command(e, window, cx); });
      app.run_until_parked();
      if (t.refused_by_capture) {
        EXPECT_EQ(status(), "Export failed: Cannot read " + resolved + ": Export requires a regular file");
        EXPECT_FALSE(fs::exists(out));
      } else {
        // A picture that is not there: refused with its name, or left out.
        const bool named = status().find(t.source) != std::string::npos;
        EXPECT_TRUE(named || status().starts_with("Exported")) << status();
      }
    }
  }
}

}  // namespace
}  // namespace nuv::editor_app::testing
