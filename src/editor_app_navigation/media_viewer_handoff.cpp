/*
 * Builds the request that opens an image or diagram in the viewer window. The saved document is
 * first compared with the disk, then the document and a local picture are listed with their
 * digests, and the window's current state is copied in before the installed opener gets the
 * request.
 */
#include "editor_app_navigation/media_viewer_handoff.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "block_editor/block_editor.h"
#include "block_editor/image_sources.h"
#include "editor_app_file_permissions/file_permissions.h"
#include "file_access/file_access.h"
#include "platform/crypto/crypto.h"
#include "platform/os/files.h"

namespace nuv::editor_app_navigation {

namespace ea = editor_app;

std::expected<std::array<std::uint8_t, 32>, std::string> hash_file(const std::string& path) {
  auto fd = platform::os::open_no_follow(path);
  if (!fd) return std::unexpected(fd.error().message);
  auto digest = platform::crypto::sha256_of_regular_file(fd->get());
  if (digest) return *digest;
  // This error is a value of its own, tested before the rest is read as errno.
  if (digest.error() == platform::crypto::kNotRegularFile) return std::unexpected(std::string(kNotARegularFile));
  return std::unexpected(platform::os::file_error_from_errno(digest.error()).message);
}

namespace {

// A picture that an image block downloaded from a web address is handed over
// as that address: the viewer downloads it again itself.
ui::ImageSource web_address_of(const EditorApp& e, ui::ImageSource source, ui::App& app) {
  using K = ui::ImageSource::Kind;
  // Only these two kinds are matched against the blocks; any other source is passed on as it is.
  if (source.kind != K::Bytes && source.kind != K::Svg) return source;
  for (const auto& handle : e.block_editors) {
    const block_editor::BlockEditor& b = handle.read(app);
    if (b.block_type.kind != nuv_document::BlockType::Kind::Image || !b.image().embedded_image) continue;
    const ui::ImageSource& shown = *b.image().embedded_image;
    const bool same = shown.kind == source.kind &&
                      (source.kind == K::Bytes ? shown.bytes == source.bytes : shown.text == source.text);
    const std::string& src = b.block_type.src();
    if (same && block_editor::is_http_url(src)) return ui::ImageSource::uri(src);
  }
  return source;
}

}  // namespace

void open_media_viewer(EditorApp& e, std::string title, ui::ImageSource source, float width, float height,
                       ui::Context<EditorApp>& cx) {
  ui::App& app = cx.app();
  MediaViewerRequest request;
  if (e.saved_markdown && e.saved_path) {
    // Stops before anything opens, because the digest below is taken from the text in memory and
    // describes the file only while both are equal.
    if (auto same = file_access::check_unchanged_on_disk(*e.saved_path, *e.saved_markdown); !same) {
      e.set_status(same.error().message, ea::StatusKind::Warning);
      cx.notify();
      return;
    }
    request.files.push_back({*e.saved_path, false, platform::crypto::sha256(*e.saved_markdown)});
  }
  // A picture that cannot be hashed is left off the list, and the viewer still opens. This has to
  // come before source is moved into the request.
  if (source.kind == ui::ImageSource::Kind::Path && !source.text.empty())
    if (auto digest = hash_file(source.text)) request.files.push_back({source.text, true, *digest});
  // Looked up after the disk check, so an outside change is reported even when no viewer is
  // installed.
  auto* opener = app.try_global<MediaViewerOpener>();
  if (!opener || !opener->open) return;
  request.owner = e.window_id;
  request.dark = e.dark_appearance;
  request.title = std::move(title);
  request.source = web_address_of(e, std::move(source), app);
  request.width = width;
  request.height = height;
  request.document_generation = e.document_generation;
  request.content_revision = e.content_revision;
  opener->open(app, std::move(request));
}

}  // namespace nuv::editor_app_navigation
