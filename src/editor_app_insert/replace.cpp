// Replacing the picture of an image block by a local file: the file dialog,
// the checks that the block and the document are still what the dialog was
// opened for, and the rewrite of the one image destination in the source.
#include <algorithm>

#include "block_editor/image_sources.h"
#include "document_style/front_matter.h"
#include "editor_app/window_style.h"
#include "editor_app_file_permissions/file_permissions.h"
#include "editor_app_insert/insert.h"
#include "export/image_sources.h"
#include "nuv_document/destinations.h"
#include "nuv_document/lib.h"
#include "nuv_document/source_edit.h"

namespace image_replacement {

namespace ea = nuv::editor_app;
namespace be = block_editor;
namespace nd = nuv_document;
namespace fl = nuv::file_lifecycle;
using ea::StatusKind;
using C = ui::Context<EditorApp>;

namespace {

constexpr std::string_view kReplacing = "Replacing an image";
constexpr std::string_view kNotReplaced = "Image was not replaced: ";
constexpr std::string_view kAmbiguous = "Image source is ambiguous; replace its link in Source";

// Decodes one UTF-8 character at `i` (invalid bytes count as one).
char32_t next_char(std::string_view s, std::size_t& i) {
  // The lead byte's top bits give the length: 0xC3 >> 5 is 6, so two bytes, and 0xE2 >> 4 is 14,
  // so three. The caller must pass i below s.size(), since s[i] is read unchecked.
  const auto b = static_cast<unsigned char>(s[i]);
  std::size_t n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 1;
  // A sequence cut short by the end of the text is read as a single byte, which keeps the loop
  // below within s. A final 0xE2, for example, comes back as the value 0xE2.
  if (i + n > s.size()) n = 1;
  char32_t c = n == 1 ? b : n == 2 ? (b & 0x1F) : n == 3 ? (b & 0x0F) : (b & 0x07);
  for (std::size_t k = 1; k < n; ++k) c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  i += n;
  return c;
}

// '%' belongs to the set so that a literal percent sign in a file name survives decoding:
// "100%.png" becomes "100%25.png". Text that is already encoded would therefore be encoded a
// second time. Slashes and colons are not in the set, so the shape of a path is kept.
bool encoded(char32_t c) {
  if ((c >= 9 && c <= 13) || c == ' ' || c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
      c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000)
    return true;
  return c == '"' || c == '#' || c == '%' || c == '\'' || c == '(' || c == ')' || c == '<' || c == '>' ||
         c == '?' || c == '\\';
}

// Blocks can be added, removed or moved while the file dialog is open, so a request names its
// block by entity id and the index is looked up again when needed.
std::optional<std::size_t> index_of(const EditorApp& e, ui::EntityId editor) {
  for (std::size_t i = 0; i < e.block_editors.size(); ++i)
    if (e.block_editors[i].entity_id() == editor) return i;
  return std::nullopt;
}

// The request still applies: same document (else the guard says so), the
// block is still listed, editable and an image with the same source.
bool replacement_valid(EditorApp& e, const ImageReplacementRequest& request, ui::Window& window, C& cx) {
  if (!fl::confirm_document_unchanged(e, request.guard, window, cx)) return false;
  const auto i = index_of(e, request.editor);
  if (!i || !e.editing_enabled) return false;
  const be::BlockEditor& b = e.block_editors[*i].read(cx.app());
  // Comparing the source catches an image whose destination was edited in the meantime; the
  // request is then dropped without a status message.
  return !b.read_only && b.block_type.kind == nd::BlockType::Kind::Image && b.block_type.src() == request.source;
}

}  // namespace

// A kept character is copied with its original bytes, and an encoded one becomes one %XX group per
// UTF-8 byte: a space gives "%20", U+3000 gives "%E3%80%80".
std::string encode_link_destination(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t start = i;
    const char32_t c = next_char(text, i);
    if (!encoded(c)) {
      out.append(text.substr(start, i - start));
      continue;
    }
    // next_char has moved i past the character, so start to i covers its bytes.
    for (std::size_t k = start; k < i; ++k) {
      const auto b = static_cast<unsigned char>(text[k]);
      out += '%';
      out += kHex[b >> 4];
      out += kHex[b & 15];
    }
  }
  return out;
}

void begin_image_replacement(EditorApp& e, std::size_t block, ui::Window& window, C& cx) {
  if (!e.ensure_editable(ea::kDocumentEditAction, kReplacing, cx)) return;
  ui::App& app = cx.app();
  if (block >= e.block_editors.size()) return;
  const be::BlockEditor& b = e.block_editors[block].read(app);
  if (b.read_only || b.block_type.kind != nd::BlockType::Kind::Image) return;
  // The source is recorded now because replacement_valid later compares it with what the block
  // then holds.
  ImageReplacementRequest request{fl::capture_save_snapshot(e, app), e.block_editors[block].entity_id(),
                                  b.block_type.src()};
  request.guard.dialog_generation = e.dialog_generation;
  ui::OpenFilesOptions options;
  options.title = "Replace image";
  options.filters = {{std::string(insert_tools::kImageFilterName), {"png", "jpg", "jpeg", "gif", "webp", "svg"}}};
  if (auto folder = e.document_folder(app)) options.folder = *folder;
  auto dialog = app.dialogs().open_files(window.id(), std::move(options));
  // The coroutine outlives this call, so it takes the request and the dialog by move. The window
  // is kept by id and the editor by a weak handle, because either may be gone when the user
  // answers.
  cx.spawn([id = window.id(), request = std::move(request), dialog = std::move(dialog)](
               ui::WeakEntity<EditorApp> weak, ui::AsyncApp async) mutable -> ui::Task<void> {
      std::optional<std::vector<std::string>> chosen = co_await std::move(dialog);
      std::optional<std::string> picked;
      // Just the first chosen file counts. A cancelled dialog or an empty list leaves picked
      // empty, and on_replacement_image_picked then returns without a message.
      if (chosen && !chosen->empty()) picked = chosen->front();
      (void)weak.update(async, [&](EditorApp& ed, C& c) {
        ui::Window* w = c.app().window(id);
        if (!w || w->closed()) return;
        on_replacement_image_picked(ed, request, std::move(picked), *w, c);
      });
    }).detach();
}

void on_replacement_image_picked(EditorApp& e, const ImageReplacementRequest& request,
                                 std::optional<std::string> picked, ui::Window& window, C& cx) {
  if (!picked) return;
  // Checked before access to the path is requested; replace_image_source repeats the check once it
  // has a usable path.
  if (!replacement_valid(e, request, window, cx)) return;
  nuv::file_permissions::with_path_access(
      e, std::move(*picked), "Replace image",
      [&](EditorApp& ed, std::string usable, ui::Window& w, C& c) {
        replace_image_source(ed, request, usable, w, c);
        return true;
      },
      window, cx);
}

void replace_image_source(EditorApp& e, const ImageReplacementRequest& request, const std::string& picked,
                          ui::Window& window, C& cx) {
  ui::App& app = cx.app();
  if (!replacement_valid(e, request, window, cx)) return;
  // The file must be a readable image.
  if (auto loaded = export_print::load_export_image(encode_link_destination(picked), std::nullopt); !loaded) {
    e.set_status(std::string(kNotReplaced) + loaded.error(), StatusKind::Failure);
    cx.notify();
    return;
  }
  // replacement_valid has found this editor above, so the optional holds an index.
  const std::size_t index = *index_of(e, request.editor);
  const std::string markdown = e.document_markdown(app);
  // The rewrite addresses the image by its block index, so the parsed text must yield the same
  // blocks as the window shows. If one window block were read back as two, the indexes after it
  // would shift and another image could be meant.
  const nd::ParsedDocument parsed = nd::parse_markdown(markdown, e.rich_document);
  const std::vector<nd::BlockData> blocks = e.collect_block_contents(app);
  const bool same = parsed.blocks.size() == blocks.size() &&
                    std::ranges::equal(parsed.blocks, blocks, [](const nd::BlockData& a, const nd::BlockData& b) {
                      return a.block_type == b.block_type && a.text == b.text && a.ranges == b.ranges &&
                             a.alignment == b.alignment;
                    });
  if (!same) {
    e.set_status(kAmbiguous, StatusKind::Warning);
    cx.notify();
    return;
  }
  // The path is made relative first and encoded afterwards: "img/My Cat.png" ends up as
  // "img/My%20Cat.png".
  const std::string destination = encode_link_destination(insert_tools::relative_link_path(e, app, picked));
  auto rewritten = nd::destinations::replace_image_source(markdown, index, request.source, destination,
                                                          static_cast<nd::ParseMode>(e.rich_document ? 2 : 1));
  if (!rewritten) {
    e.set_status(std::string(kNotReplaced) + rewritten.error(), StatusKind::Warning);
    cx.notify();
    return;
  }
  const std::filesystem::path picked_path(picked);
  // The picked file is read from disk again, not from the picture cache.
  app.image_cache().forget(ui::ImageSource::path(picked));
  // Nothing in the text changes here, so no undo step is recorded.
  if (*rewritten == markdown) {
    // Already this file: only the picture is read again.
    e.block_editors[index].update(app, [&](be::BlockEditor& b, ui::Context<be::BlockEditor>& c) {
      b.reload_image_if_showing(picked_path, c);
    });
    e.granted_image_paths.push_back(picked);
    e.mark_changed();
    e.focus_block(index, window, cx);
    cx.notify();
    return;
  }
  // Recorded before the document is replaced, so that the step holds the old content, and after
  // the checks that can fail, so that a refused replacement leaves no undo step behind.
  e.record_undo_step(app);
  e.granted_image_paths.push_back(picked);
  ++e.edit_generation;
  // Copied before the whole document is replaced and put back right after, so the review blocks
  // are the earlier ones when track_edited_blocks handles the image block.
  const auto review_blocks = e.review_state.blocks;
  e.replace_document_from_markdown(std::move(*rewritten), cx);
  e.review_state.blocks = review_blocks;
  const std::vector<nd::BlockData>& now = e.collect_block_contents(app);
  if (index < now.size()) e.track_edited_blocks(index, now[index], cx);
  // A rich document carries its style and review data in its front matter,
  // written again from the window's.
  if (e.rich_document && e.markdown_source) {
    // Built after the review blocks are restored and the edit is tracked, so the front matter
    // reflects the review state as it stands then.
    const nd::FrontMatter fm =
        document_style::metadata_with_style(e.review_front_matter(), ea::window_style(e), e.style_embedded);
    e.markdown_source->assign(nd::source_document::replace_front_matter(e.markdown_source->text(), fm));
  }
  e.mark_changed();
  // The blocks are collected afresh because those gathered before the replacement still hold the
  // old destination.
  e.set_history_current_from_blocks(e.collect_block_contents(app));
  if (index < e.block_editors.size()) e.focus_block(index, window, cx);
  cx.notify();
}

}  // namespace image_replacement
