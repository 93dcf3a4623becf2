// Moving an entry of the workspace (a document or a folder) and renaming the
// open document, with the open document's links, history and saved state
// rebased before anything on disk changes.
#include <filesystem>

#include "app_state/trim.h"
#include "editor_app_document_file/document_file.h"
#include "editor_app_document_file/rebase.h"
#include "editor_app_file_lifecycle/state_files.h"
#include "file_access/file_access.h"
#include "file_panel/moves.h"
#include "local_review/local_review.h"
#include "nuv_document/state.h"
#include "platform/os/files.h"
#include "reviewed_version/reviewed_version.h"

namespace nuv::editor_app::document_file {

namespace fs = std::filesystem;
namespace be = block_editor;
namespace dm = document_moves;

namespace {

// Falls back to the path as given when it cannot be made canonical, so callers get a path either
// way and need no error branch.
std::string canonical_or_same(const std::string& path) {
  auto c = platform::os::canonical_path(path);
  return c ? *c : path;
}

// The open document's state as it will be after the move, worked out while nothing on disk has
// changed. `markdown` is the current text and `baseline` the last saved text, both with links
// rewritten. move_entry takes the parts into the window only once the disk move has succeeded.
struct MovedDocument {
  std::string new_path;
  std::string markdown;
  std::string baseline;
  History history;
  std::vector<nd::BlockData> blocks;
};

// Checks the file on disk against the window's saved state, then rewrites text, baseline, history
// and blocks with one MoveContext. Results go into a separate struct, so an error at any step lets
// move_entry refuse with the window's document still as it was.
std::expected<MovedDocument, std::string> prepare_moved_document(EditorApp& e, const std::string& document,
                                                                 const std::string& source,
                                                                 const std::string& destination, bool folder,
                                                                 ui::App& app) {
  if (!e.review_state.revisions.empty()) return std::unexpected(std::string(kTrackedChangesBlockMove));
  MovedDocument m;
  m.new_path = dm::rebase_path(document, source, destination);
  // With the file's bytes at hand, those are compared with the disk, and saved_markdown must still
  // exist because the baseline below is made from it. Without them, the text on disk must equal
  // saved_markdown exactly.
  if (e.saved_file_bytes) {
    if (auto r = file_access::check_unchanged_on_disk(document, *e.saved_file_bytes); !r)
      return std::unexpected(r.error().message);
    if (!e.saved_markdown) return std::unexpected(std::string(kMissingPackageSnapshot));
  } else {
    auto text = platform::os::read_file(document);
    if (!text) return std::unexpected(text.error().message);
    if (!e.saved_markdown || *text != *e.saved_markdown) return std::unexpected(std::string(kChangedOutsideReopen));
  }
  MoveContext move{document, m.new_path, source, destination, folder};
  const std::string current = e.document_markdown(app);
  auto markdown = rebase_source_for_move(current, move);
  if (!markdown) return std::unexpected(markdown.error());
  // The saved text gets the same rewrite as the current one. If only the current text were
  // rewritten, a document without edits would differ from its baseline after the move and count as
  // changed.
  auto baseline = rebase_source_for_move(*e.saved_markdown, move);
  if (!baseline) return std::unexpected(baseline.error());
  auto history = rebase_history_for_move(e.history, move);
  if (!history) return std::unexpected(history.error());
  // Links between entries inside the folder keep their text when the folder moves, so a changed
  // text means a link leads outside. Moving /w/a to /w/x/a would turn ../pic.png in /w/a/d.md into
  // ../../pic.png and is refused here, while img.png passes.
  if (folder && (*markdown != current || *baseline != *e.saved_markdown))
    return std::unexpected(std::string(kLinksOutsideFolder));
  m.blocks = e.collect_block_contents(app);
  if (auto r = rebase_links_in_blocks(m.blocks, move); !r) return std::unexpected(r.error());
  m.markdown = std::move(*markdown);
  m.baseline = std::move(*baseline);
  m.history = std::move(*history);
  return m;
}

}  // namespace

// Runs in two halves around dm::move_document. Before it, each problem ends in refuse() and
// nothing on disk has moved; after it the move stands, and records that could not follow only add
// a warning, with true still returned.
bool move_entry(EditorApp& e, const std::string& source, const std::string& destination, ui::Window& window,
                ui::Context<EditorApp>& cx) {
  ui::App& app = cx.app();
  // A save still being written lands first: the move takes the file it wrote.
  settle_background_save(e, window, cx);
  auto refuse = [&](std::string_view reason) {
    e.set_status(std::string(kCannotMove) + std::string(reason), StatusKind::Failure);
    cx.notify();
    return false;
  };
  std::error_code ec;
  // symlink_status looks at the link itself, so a symlink whose target is gone can still be moved,
  // and one at the destination still blocks the move. The error_code overload keeps a file system
  // error from throwing.
  if (!fs::exists(fs::symlink_status(source, ec))) return refuse(platform::os::file_error_from_errno(ENOENT).message);
  if (fs::exists(fs::symlink_status(destination, ec))) return refuse(dm::kDestinationExists);
  // The entry on disk: a folder only when nothing inside needs rewriting, a
  // document with its links rewritten for the destination, open or not.
  auto plan = dm::check_movable(source, destination);
  if (!plan) return refuse(plan.error().message);
  const bool folder = fs::is_directory(fs::symlink_status(source, ec));

  std::optional<MovedDocument> moved;
  const std::string name(app_state::trim_white_space(e.document_path(app)));
  if (!nd::state::is_untitled_document_name(name)) {
    // Both sides are made canonical before the comparison, so a document opened through a
    // symlinked folder is still recognized as lying under the source. The test goes by whole
    // components: /w/a holds /w/a/d.md but not /w/ab/d.md. A source that is the document itself
    // must match too, as rename_document_to relies on it.
    const std::string document = canonical_or_same(name);
    const std::string from = canonical_or_same(source);
    if (dm::is_component_prefix(from, document, platform::os::native_path_flavor())) {
      // The destination does not exist yet, so its parent folder is made canonical and the last
      // name appended. If /link points to /w, /link/b.md becomes /w/b.md.
      const std::string to = (fs::path(canonical_or_same(fs::path(destination).parent_path().string())) /
                              fs::path(destination).filename())
                                 .string();
      auto prepared = prepare_moved_document(e, document, from, to, folder, app);
      if (!prepared) return refuse(prepared.error());
      moved = std::move(*prepared);
    }
  }
  // Per-document records are keyed by the canonical path, known only before the move.
  const std::string moved_from = canonical_or_same(source);
  // Copied out first because the plan is moved from on the next line; the saved bytes are updated
  // from it further down.
  const std::optional<std::string> written = plan->rewritten_text;
  if (auto r = dm::move_document(std::move(*plan)); !r) return refuse(r.error().message);
  const std::string moved_to = (fs::path(canonical_or_same(fs::path(destination).parent_path().string())) /
                                fs::path(destination).filename())
                                   .string();
  if (auto* hooks = app.try_global<EditorAppHooks>(); hooks && hooks->document_moved)
    hooks->document_moved(app, moved_from, moved_to);

  // A store that cannot be located and a baseline that cannot be moved end in the same warning.
  // Refusing is no longer possible here, since the entry already has its new place.
  std::optional<std::string> reviewed_warning;
  auto reviewed_store = reviewed_version::store_dir();
  auto reviewed_moved = reviewed_store ? reviewed_version::move_baseline(*reviewed_store, moved_from, moved_to)
                                       : std::expected<void, std::string>(std::unexpected(reviewed_store.error()));
  if (!reviewed_moved) reviewed_warning = std::string(kReviewedCouldNotFollow) + reviewed_moved.error();

  std::optional<std::string> feedback_warning;
  if (auto store = local_review::store_path())
    if (auto r = local_review::move_feedback(*store, source, destination); !r)
      feedback_warning = "Document moved; local feedback could not follow: " + r.error();

  // Set only when the open document is the entry or lies under it; moving another entry leaves the
  // window's path, text and history alone.
  if (moved) {
    e.document_path_input.update(app, [&](text_input::TextInput& t, ui::Context<text_input::TextInput>& c) {
      t.set_text(moved->new_path, text_input::Placement::End, c);
    });
    file_lifecycle::record_opened_document(app, moved->new_path);
    e.saved_path = moved->new_path;
    e.saved_markdown = moved->baseline;
    // The bytes on disk are now the rewritten ones: the next save and the
    // external-change check compare against them.
    if (written && e.saved_file_bytes) e.saved_file_bytes = *written;
    // Assigned only when a link really changed, so a move that rewrites nothing leaves the source
    // buffer untouched.
    if (e.markdown_source && e.markdown_source->text() != moved->markdown) e.markdown_source->assign(moved->markdown);
    e.history = std::move(moved->history);
    const std::optional<std::string> folder_of_document = fs::path(moved->new_path).parent_path().string();
    // Pairs editors and prepared blocks by index and stops at the shorter list, so neither is read
    // past its end.
    for (std::size_t i = 0; i < e.block_editors.size() && i < moved->blocks.size(); ++i) {
      e.block_editors[i].update(app, [&](be::BlockEditor& b, ui::Context<be::BlockEditor>& c) {
        b.set_content(moved->blocks[i], c);
      });
      e.set_block_document_folder(e.block_editors[i], folder_of_document, app);
    }
    e.collect_block_contents(app);
    // In source view the text editor shows the whole Markdown, so it needs the rewritten text as
    // well as the block editors.
    if (e.view_mode == ViewMode::Source) e.set_source_editor_text(moved->markdown, true, app);
    e.invalidate_caches();
    e.resnapshot_review_blocks(app);
  }
  // Success is set first and the warnings after it, so a move whose records stayed behind ends on
  // the warning.
  e.set_status(std::string(kMovedTo) + destination + std::string(kLinksUnchanged), StatusKind::Success);
  if (reviewed_warning) e.set_status(*reviewed_warning, StatusKind::Warning);
  if (feedback_warning) e.set_status(*feedback_warning, StatusKind::Warning);
  (void)window;
  cx.notify();
  return true;
}

// An untitled document has no file to rename, so the user is asked to save first. Otherwise the
// edit gate decides, and its answer is returned as it is.
bool begin_rename(EditorApp& e, ui::Context<EditorApp>& cx) {
  const std::string name(app_state::trim_white_space(e.document_path(cx.app())));
  if (nd::state::is_untitled_document_name(name)) {
    e.set_status(kSaveBeforeRenaming, StatusKind::Neutral);
    cx.notify();
    return false;
  }
  return e.ensure_editable(kDocumentEditAction, kRenaming, cx);
}

// Checks the new name and leaves the rest to move_entry, so a rename rewrites links, history and
// saved state the same way as a move. The path is read after the pending save has settled, so it
// is the one that holds at that moment.
bool rename_document_to(EditorApp& e, std::string_view new_name, ui::Window& window, ui::Context<EditorApp>& cx) {
  if (!begin_rename(e, cx)) return false;
  settle_background_save(e, window, cx);
  const std::string name(app_state::trim_white_space(e.document_path(cx.app())));
  auto refuse = [&](std::string_view reason) {
    e.set_status(std::string(kCannotMove) + std::string(reason), StatusKind::Failure);
    cx.notify();
    return false;
  };
  // Keeps the document in its folder: "notes.md" passes, while "", "..", and "sub/notes.md" are
  // refused. A NUL byte would end the path early in system calls.
  if (new_name.empty() || new_name == "." || new_name == ".." || new_name.find('/') != std::string_view::npos ||
      new_name.find('\0') != std::string_view::npos)
    return refuse(kSingleName);
  const fs::path target = fs::path(name).parent_path() / std::string(new_name);
  std::error_code ec;
  // Tested here to give the rename its own message before move_entry's check. Entering the present
  // name also ends here, because that file exists.
  if (fs::exists(fs::symlink_status(target, ec))) return refuse(kRenameExists);
  return move_entry(e, name, target.string(), window, cx);
}

}  // namespace nuv::editor_app::document_file
