// Handing an image or diagram block over to the media viewer window: the
// files the viewer is to watch for outside changes (the document as the
// window last exchanged it with the disk, and a local image file) with the
// SHA-256 of their bytes. The viewer window installs the opener; without
// one nothing opens.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <vector>

#include "editor_app/editor_app.h"

namespace nuv::editor_app_navigation {

namespace ui = platform::ui;
using editor_app::EditorApp;

inline constexpr std::string_view kNotARegularFile = "Not a regular file";

struct ViewerFile {
  std::string path;
  bool image = false;  // the block's picture, not the document
  std::array<std::uint8_t, 32> digest{};
  bool operator==(const ViewerFile&) const = default;
};

struct MediaViewerRequest {
  ui::WindowId owner = 0;
  bool dark = false;
  std::string title;
  ui::ImageSource source;
  float width = 0, height = 0;
  std::vector<ViewerFile> files;
  std::uint64_t document_generation = 0;
  // The window's content revision when the viewer was asked for: the viewer
  // closes once the document moves on from it.
  std::uint64_t content_revision = 0;
};

// Installed by the media viewer as an application global.
struct MediaViewerOpener {
  std::function<void(ui::App&, MediaViewerRequest)> open;
};

// SHA-256 of a regular file's bytes read in 64 KiB pieces; folders and
// symbolic links are refused.
std::expected<std::array<std::uint8_t, 32>, std::string> hash_file(const std::string& path);

// Checks the document on disk, lists the files to watch and opens the viewer.
// A document changed outside the program is reported (warning) and no
// viewer opens.
void open_media_viewer(EditorApp& e, std::string title, ui::ImageSource source, float width, float height,
                       ui::Context<EditorApp>& cx);

}  // namespace nuv::editor_app_navigation
