#include "editor_app_document_file/document_file.h"

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>

#include "app_state/trim.h"
#include "document_package/package.h"
#include "document_style/front_matter.h"
#include "document_style/library.h"
#include "editor_app_document_file/rebase.h"
#include "editor_app_document_file/style_association.h"
#include "editor_app_navigation/navigation.h"
#include "editor_app_file_lifecycle/file_lifecycle.h"
#include "editor_app_file_lifecycle/state_files.h"
#include "file_access/file_access.h"
#include "nuv_document/source_edit.h"
#include "nuv_document/state.h"
#include "platform/os/files.h"
#include "platform/unicode/unicode.h"

namespace nuv::editor_app::document_file {

namespace ds = document_style;
namespace fs = std::filesystem;
namespace be = block_editor;

namespace {

std::string trimmed(std::string_view s) { return std::string(app_state::trim_white_space(s)); }

std::string owner_not_kept(const file_access::ReplaceNotes& notes) {
  return std::string(kOwnerNotKeptStart) + notes.previous_owner + std::string(kOwnerNotKeptEnd);
}

std::string parent_folder(const std::string& path) {
  std::string parent = fs::path(path).parent_path().string();
  return parent.empty() ? std::string(".") : parent;
}

std::string canonical_or_same(const std::string& path) {
  auto c = platform::os::canonical_path(path);
  return c ? *c : path;
}

bool same_file(const std::string& a, const std::string& b) {
  if (a == b) return true;
  std::string ca = canonical_or_same(a), cb = canonical_or_same(b);
  auto pa = document_moves::split_path(ca, platform::os::native_path_flavor());
  auto pb = document_moves::split_path(cb, platform::os::native_path_flavor());
  return pa.root == pb.root && pa.names == pb.names;
}

EditorAppHooks* hooks(ui::App& app) { return app.try_global<EditorAppHooks>(); }

// The text of the document with its front matter rebuilt from the window's
// entries and, when asked, the style keys.
std::string markdown_with_style_metadata(EditorApp& e, std::string_view text, bool include_style) {
  nd::FrontMatter fm = ds::metadata_with_style(e.review_front_matter(), window_style(e), include_style);
  return nd::source_document::replace_front_matter(text, fm);
}

bool embedded_style_written(EditorApp& e, bool include_style) {
  nd::FrontMatter fm = ds::metadata_with_style(e.review_front_matter(), window_style(e), include_style);
  bool has_snapshot = std::any_of(fm.fields.begin(), fm.fields.end(),
                                  [](const nd::FrontMatterField& f) { return f.key == ds::kStyleSnapshotKey; });
  return has_snapshot && ds::style_from_front_matter(fm).has_value();
}

void set_document_name(EditorApp& e, const std::string& text, ui::App& app) {
  if (e.document_path(app) == text) return;
  e.document_path_input.update(app, [&](text_input::TextInput& t, ui::Context<text_input::TextInput>& c) {
    t.set_text(text, text_input::Placement::End, c);
  });
}

// Hands the rebased blocks to the block editors (only those that changed)
// and the new folder; the window's copy of the blocks follows.
void install_blocks(EditorApp& e, const std::vector<nd::BlockData>& before, const std::vector<nd::BlockData>& after,
                    const std::optional<std::string>& new_folder, bool folder_changed, ui::App& app) {
  if (after.empty() && !folder_changed) return;
  for (std::size_t i = 0; i < e.block_editors.size() && i < after.size(); ++i) {
    if (!(before[i] == after[i]))
      e.block_editors[i].update(app, [&](be::BlockEditor& b, ui::Context<be::BlockEditor>& c) {
        b.set_content(after[i], c);
      });
    if (folder_changed) e.set_block_document_folder(e.block_editors[i], new_folder, app);
  }
  if (before != after) e.collect_block_contents(app);
}

// The cached source becomes the written text (the parse follows lazily);
// `is_source` tells that the text written was the cached source itself.
void install_source(EditorApp& e, const std::string& text, bool rich, bool is_source) {
  nd::ParseMode mode = rich ? nd::kAlignedMode : nd::kExtendedMode;
  if (!e.markdown_source) {
    e.markdown_source.emplace(text, mode);
    return;
  }
  if (e.markdown_source->mode() != mode) e.markdown_source->set_mode(mode);
  if (!is_source && e.markdown_source->text() != text) e.markdown_source->assign(text);
}

// The cached source when it is the text for a target of this kind as it is
// (markdown_for_kind would copy it unchanged); none otherwise.
// In Source too, while the Source editor shows the cached source as it is.
const std::string* source_as_written(const EditorApp& e, bool target_rich, ui::App& app) {
  return e.source_as_markdown(target_rich, &app);
}

void refresh_recovery_after_save(EditorApp& e, ui::Window& window, ui::Context<EditorApp>& cx) {
  EditorAppHooks* h = hooks(cx.app());
  if (!h) return;
  if (has_unsaved_changes(e, cx.app())) {
    if (h->update_recovery_copy) h->update_recovery_copy(e, window, cx);
  } else if (h->discard_recovery_copy) {
    h->discard_recovery_copy(e, window, cx);
  }
}

struct Prepared {
  FolderChange change;
  std::optional<History> history;
  std::vector<nd::BlockData> blocks_before;
  std::vector<nd::BlockData> blocks;
  bool folder_changed = false;
};

// Steps shared by both branches: the folders, the rebased history and blocks.
std::expected<Prepared, std::string> prepare_rebase(EditorApp& e, const std::string& target, bool strip_alignment,
                                                    bool always_history, std::string_view history_error,
                                                    std::string_view links_error, ui::App& app) {
  Prepared p;
  std::optional<std::string> old_folder = e.document_folder(app);
  p.change.old_folder = canonical_or_same(old_folder && !old_folder->empty() ? *old_folder : std::string("."));
  p.change.new_folder = canonical_or_same(parent_folder(target));
  p.folder_changed = !p.change.same_folder();
  if (p.folder_changed || strip_alignment || always_history) {
    auto h = rebase_edit_history(e.history, p.change, strip_alignment);
    if (!h) return std::unexpected(std::string(history_error) + h.error());
    p.history = std::move(*h);
  }
  // Into the same folder without alignment to strip, the blocks stay as the
  // block editors hold them.
  if (!p.folder_changed && !strip_alignment) return p;
  p.blocks_before = e.collect_block_contents(app);
  p.blocks = p.blocks_before;
  if (strip_alignment) clear_text_alignment(p.blocks);
  if (auto r = rebase_links_for_new_location(p.blocks, p.change); !r)
    return std::unexpected(std::string(links_error) + r.error());
  return p;
}

// Whether the window shows a repository snapshot (its images are online).
bool shows_repository_snapshot(const EditorApp& e, ui::App& app) {
  if (!app.has_global<editor_app_navigation::RepositoryNavigation>()) return false;
  const auto& places = app.global<editor_app_navigation::RepositoryNavigation>();
  return places.shown_place && places.shown_place(e, app).has_value();
}

bool write_package_branch(EditorApp& e, const std::string& target, ui::Window& window, ui::Context<EditorApp>& cx) {
  ui::App& app = cx.app();
  if (shows_repository_snapshot(e, app)) {
    e.set_status(std::string(kSnapshotToPackage), StatusKind::Warning);
    cx.notify();
    return false;
  }
  bool verified = false;
  if (e.saved_path && same_file(*e.saved_path, target) && e.saved_file_bytes) {
    if (auto r = file_access::check_unchanged_on_disk(target, *e.saved_file_bytes); !r) {
      e.set_status(std::string(kSaveStopped) + r.error().message, StatusKind::Warning);
      cx.notify();
      return false;
    }
    if (!has_unsaved_changes(e, app)) {
      e.set_status("", StatusKind::Neutral);
      set_document_name(e, target, app);
      if (EditorAppHooks* h = hooks(app); h && h->discard_recovery_copy) h->discard_recovery_copy(e, window, cx);
      cx.notify();
      return true;
    }
    verified = true;
  }
  auto fail = [&](const std::string& text) {
    e.set_status(text, StatusKind::Failure);
    cx.notify();
    return false;
  };
  std::string text = markdown_with_style_metadata(e, e.markdown_for_kind(true, app), e.style_embedded);
  auto prepared = prepare_rebase(e, target, false, true, kSaveFailed, kSaveFailed, app);
  if (!prepared) return fail(prepared.error());
  auto rebased = rebase_links_in_source(text, prepared->change);
  if (!rebased) return fail(std::string(kSaveFailed) + rebased.error());
  if (auto made = file_access::create_folders(prepared->change.new_folder); !made)
    return fail(std::string(kSaveFailed) + made.error().message);
  const ds::DocumentStyle appearance = window_style(e);
  nuv_package::WriteOptions options;
  // Images of a package the window read are staged in its private folder.
  options.confirm_outside_folder = [](const std::string& path) {
    return fs::path(path).parent_path().filename().string().starts_with("nuv-images-");
  };
  auto archive = nuv_package::write_package(*rebased, appearance, prepared->change.new_folder, e.style_embedded, options);
  if (!archive) return fail(std::string(kSaveFailed) + archive.error());
  file_access::ReplaceNotes notes;
  auto written = verified ? file_access::save_checked(target, *archive, *e.saved_file_bytes, &notes)
                          : file_access::write_file_atomically(target, *archive, &notes);
  if (!written) return fail(std::string(kSaveFailed) + written.error().message);

  install_blocks(e, prepared->blocks_before, prepared->blocks, parent_folder(target), prepared->folder_changed, app);
  if (prepared->history) e.history = std::move(*prepared->history);
  install_source(e, *rebased, true, false);
  e.saved_markdown = std::move(*rebased);
  e.saved_file_bytes = std::move(*archive);
  e.chosen_disk_version.reset();
  e.saved_style_embedded = e.style_embedded ? 1 : 0;
  e.saved_path = target;
  e.saved_style = SavedStyle{e.document_font_family, e.role_overrides, e.base_font_size, e.style_preset};
  e.rich_document = true;
  e.unsaved_origin = false;
  set_document_name(e, target, app);
  if (e.view_mode == ViewMode::Source) e.sync_source_from_blocks(true, cx);
  e.invalidate_caches();
  file_lifecycle::record_saved_document(app, target);
  if (notes.owner_changed) e.set_status(owner_not_kept(notes), StatusKind::Warning);
  else e.set_status("", StatusKind::Neutral);
  if (EditorAppHooks* h = hooks(app); h && h->discard_recovery_copy) h->discard_recovery_copy(e, window, cx);
  cx.notify();
  return true;
}

}  // namespace

bool is_package_path(std::string_view path) { return nuv_package::is_package_path(path); }

bool has_rich_metadata(std::string_view markdown) {
  nd::FrontMatterSplit split = nd::split_front_matter(markdown);
  if (split.front_matter && !split.front_matter->empty()) return true;
  return nd::strip_alignment_comments(markdown) != markdown;
}

// The life cycle's own answer, so that saving and leaving agree on it.
bool has_unsaved_changes(EditorApp& e, ui::App& app) { return file_lifecycle::has_unsaved_changes(e, app); }

std::optional<std::string> record_style_association(EditorApp& e, const ds::DocumentStyle& appearance,
                                                    const std::string& target) {
  if (e.style_name == kDefaultStyleName && !appearance.is_default()) {
    std::string id = style_id_for_style(appearance);
    if (id == kDefaultStyleName) {
      auto folder = ds::app_data_folder();
      auto library = ds::load_user_styles(folder);
      if (!library) return library.error().message;
      auto stored = ds::save_user_style(*library, kImportedStyleName, appearance, folder);
      if (!stored) return stored.error().message;
      id = stored->id;
    }
    e.style_name = id;
  }
  if (auto r = save_style_association(target, e.style_name); !r) return r.error();
  return std::nullopt;
}

namespace {

// What a Markdown save needs once the file is written.
struct SavedText {
  std::string target;
  std::string path_text;
  bool target_rich = false;
  bool metadata_lost = false;
  bool rebuild_front_matter = false;
  bool include_style = false;
  ds::DocumentStyle appearance;
};

// How the text written stands to the cached source: a text built for the
// target, the source's buffer itself, or a copy of the source's pieces as
// they stood at `stamp`, made away from the UI thread.
struct WrittenFrom {
  enum Kind { Built, SourceBuffer, SourcePieces } kind = Built;
  const SharedText* pieces = nullptr;
  std::uint64_t stamp = 0;
};

// The window takes what was written: `written` becomes the saved baseline
// and, when it is the cached source's buffer, shares it; a copy of the
// source's pieces becomes the baseline they and the history rest on, the
// source keeping its own buffer. `prepared` (none for a write made away
// from the UI thread) brings the rebased history and blocks. Edits made
// since the text was taken stay: the cached source keeps them, and the
// document stays changed.
void take_saved_text(EditorApp& e, const SavedText& s, SharedString written, WrittenFrom from,
                     const file_access::ReplaceNotes& notes, std::optional<file_lifecycle::FileSignature> signature,
                     Prepared* prepared, ui::Window& window, ui::Context<EditorApp>& cx) {
  ui::App& app = cx.app();
  const bool was_rich = e.rich_document, was_embedded = e.style_embedded;
  const bool own_file = e.saved_path && same_file(*e.saved_path, s.target);
  // The file holds the saved text: a look for outside changes need not read it.
  file_lifecycle::note_saved_file(e, s.target, signature, app);
  // Whether the cached source still holds what was written, and in the
  // written buffer itself (not a copy of it taken since to edit).
  const bool wrote_source = from.kind != WrittenFrom::Built;
  bool source_holds = true, source_is_buffer = true;
  if (from.kind == WrittenFrom::SourceBuffer) {
    source_holds = e.markdown_source && e.markdown_source->holds_text_of(written.buffer());
    source_is_buffer = e.markdown_source && e.markdown_source->text_buffer() == written.buffer();
  } else if (from.kind == WrittenFrom::SourcePieces) {
    source_holds = e.markdown_source && e.markdown_source->stamp() == from.stamp;
    source_is_buffer = false;
  }
  if (from.kind == WrittenFrom::SourcePieces) e.rest_saved_on(*from.pieces, from.stamp, written.buffer());
  else e.saved_markdown = std::move(written);
  if (s.rebuild_front_matter) e.style_embedded = embedded_style_written(e, s.include_style);
  if (prepared) {
    if (prepared->history) e.history = std::move(*prepared->history);
    install_blocks(e, prepared->blocks_before, prepared->blocks, parent_folder(s.target), prepared->folder_changed,
                   app);
  }
  // A write of the source as it stands to its own file changes no block and
  // nothing they are shown with: only whether the window holds unsaved changes is asked again,
  // and the view keeps its rows and pages.
  if (prepared || !wrote_source || !own_file || s.target_rich != was_rich || e.style_embedded != was_embedded)
    e.invalidate_caches();
  else
    e.unsaved_changes_cache = 2;
  std::optional<std::string> association_error;
  if (!e.style_embedded) association_error = record_style_association(e, s.appearance, s.target);
  // A repository snapshot saved as Markdown is a local document from now on
  // (its online images stay online), open for editing.
  if (shows_repository_snapshot(e, app))
    if (EditorAppHooks* h = hooks(app); h && h->end_repository_snapshot) {
      h->end_repository_snapshot(e, app);
      if (h->request_edit_unlock) h->request_edit_unlock(e, true, window, cx);
    }
  e.unsaved_origin = false;
  e.saved_path = s.target;
  e.saved_file_bytes.reset();
  e.chosen_disk_version.reset();
  e.saved_style_embedded = 2;
  if (!association_error)
    e.saved_style = SavedStyle{e.document_font_family, e.role_overrides, e.base_font_size, e.style_preset};
  if (source_holds) install_source(e, *e.saved_markdown, s.target_rich, wrote_source);
  if (source_is_buffer) {
    e.share_source_as_saved();
    // The first edit after the save copies the shared text on the pool.
    e.prepare_first_edit(cx);
  }
  e.rich_document = s.target_rich;
  // A Source editor that shows the cached source as it is shows the text
  // written already: it is not read again.
  if (e.view_mode == ViewMode::Source && source_holds && !e.source_editor_holds_source(app))
    e.sync_source_from_blocks(true, cx);
  file_lifecycle::record_saved_document(app, s.target);
  std::optional<std::string> cleanup_error;
  if (e.style_embedded)
    if (auto r = ds::remove_sidecar_style(s.target); !r) cleanup_error = r.error().message;
  if (notes.owner_changed) e.set_status(owner_not_kept(notes), StatusKind::Warning);
  else if (association_error) e.set_status(std::string(kAssociationFailed) + *association_error, StatusKind::Warning);
  else if (cleanup_error) e.set_status(std::string(kStyleCleanupFailed) + *cleanup_error, StatusKind::Warning);
  else if (s.metadata_lost)
    e.set_status(std::string(kSavedCleanMarkdown) + s.path_text + std::string(kMetadataNotWritten),
                 StatusKind::Warning);
  else e.set_status("", StatusKind::Neutral);
  set_document_name(e, s.path_text, app);
  refresh_recovery_after_save(e, window, cx);
  cx.notify();
}

// A write running on the background pool: the text (or the pieces it is
// copied from) and the bytes the file must hold never change while they are
// shared, so the window goes on editing its own text while the file is
// checked and replaced. Its outcome is taken once, by whichever comes first: the
// window's turn after the write, or a later save, move or rename of the
// window, which waits for it.
struct BackgroundWrite {
  std::string target;
  // The bytes written: given, or copied into one buffer on the pool from the
  // cached source's pieces as they stood at `stamp`.
  std::shared_ptr<const std::string> text;
  std::optional<SharedText> pieces;
  std::uint64_t stamp = 0;
  std::shared_ptr<const std::string> expected;  // what the file must hold; none: no check
  SavedText saved;
  std::uint64_t document_generation = 0;

  std::mutex mutex;
  std::condition_variable finished;
  bool done = false;
  std::optional<std::string> stopped;  // the check's text: nothing was written
  std::expected<void, file_access::FileError> written;
  file_access::ReplaceNotes notes;
  std::optional<file_lifecycle::FileSignature> signature;  // of the file written

  // On the pool.
  void run() {
    if (pieces) text = std::make_shared<const std::string>(pieces->str());
    std::optional<std::string> stop;
    std::expected<void, file_access::FileError> result;
    file_access::ReplaceNotes n;
    std::optional<file_lifecycle::FileSignature> sign;
    if (expected) {
      if (auto same = file_access::check_unchanged_on_disk(target, *expected); !same) stop = same.error().message;
      // The verified write checks the file once more right before it replaces it.
      else result = file_access::save_checked(target, *text, *expected, &n);
    } else {
      result = file_access::write_file_atomically(target, *text, &n);
    }
    if (!stop && result) sign = file_lifecycle::file_signature(target);
    std::lock_guard lock(mutex);
    signature = sign;
    stopped = std::move(stop);
    written = std::move(result);
    notes = std::move(n);
    done = true;
    finished.notify_all();
  }
  void wait() {
    std::unique_lock lock(mutex);
    finished.wait(lock, [&] { return done; });
  }
};

// Lets go of `write` on the pool: the texts it still holds (the pieces it
// copied, the baseline it checked the file against) may be the last holds
// on buffers as large as the document, which take a while to hand back.
void let_go_on_pool(std::shared_ptr<BackgroundWrite> write, ui::BackgroundExecutor pool) {
  pool.spawn([write = std::move(write)]() mutable { write.reset(); }).detach();
}

// The write of each window not yet taken, and whether another Save was asked
// while it ran.
struct WritesAway {
  struct Pending {
    std::shared_ptr<BackgroundWrite> write;
    bool again = false;
  };
  std::map<ui::WindowId, Pending> windows;
};

WritesAway& writes_away(ui::App& app) {
  if (!app.has_global<WritesAway>()) app.set_global(WritesAway{});
  return app.global<WritesAway>();
}

// The window takes the outcome of `write`, unless another document was
// installed since.
void take_write(EditorApp& e, BackgroundWrite& write, ui::Window& window, ui::Context<EditorApp>& cx) {
  file_lifecycle::note_file_being_written(e, false, cx.app());
  if (e.document_generation != write.document_generation) return;
  if (write.stopped) {
    e.set_status(std::string(kSaveStopped) + *write.stopped, StatusKind::Warning);
    cx.notify();
    return;
  }
  if (!write.written) {
    e.set_status(std::string(kSaveFailed) + write.written.error().message, StatusKind::Failure);
    cx.notify();
    return;
  }
  const WrittenFrom from = write.pieces ? WrittenFrom{WrittenFrom::SourcePieces, &*write.pieces, write.stamp}
                                        : WrittenFrom{WrittenFrom::SourceBuffer};
  take_saved_text(e, write.saved, SharedString(write.text), from, write.notes, write.signature, nullptr, window, cx);
}

void save_document_now(EditorApp& e, ui::Window& window, ui::Context<EditorApp>& cx);

// Writes the cached source as it stands on the background pool. A text
// equal to the saved baseline is written from the baseline's buffer, and a
// short one from the source's buffer, which a key then copies in no time
// and the baseline shares once written. Any other is written from the
// source's pieces, which never change once made and cost a pointer a run to
// take, so that the source's own buffer is not shared and the next key
// changes it in place.
void start_background_save(EditorApp& e, SavedText saved, std::shared_ptr<const std::string> expected,
                           ui::Window& window, ui::Context<EditorApp>& cx) {
  constexpr std::size_t kShortText = std::size_t{1} << 20;
  auto write = std::make_shared<BackgroundWrite>();
  write->target = saved.target;
  const DocumentSource& source = *e.markdown_source;
  if (e.saved_markdown && source.holds_text_of(e.saved_markdown.buffer())) {
    write->text = e.saved_markdown.buffer();
  } else if (source.text().size() < kShortText) {
    write->text = source.text_buffer();
  } else {
    write->pieces = source.shared();
    write->stamp = source.stamp();
  }
  write->expected = std::move(expected);
  write->saved = std::move(saved);
  write->document_generation = e.document_generation;
  writes_away(cx.app()).windows[window.id()] = WritesAway::Pending{write, false};
  file_lifecycle::note_file_being_written(e, true, cx.app());
  cx.spawn([write, id = window.id()](ui::WeakEntity<EditorApp> weak, ui::AsyncApp async) mutable -> ui::Task<void> {
      auto job = async.background().spawn([write] { write->run(); });
      co_await std::move(job);
      (void)weak.update(async, [&](EditorApp& ed, ui::Context<EditorApp>& c) {
        WritesAway& away = writes_away(c.app());
        auto it = away.windows.find(id);
        if (it == away.windows.end() || it->second.write != write) return;  // taken already
        const bool again = it->second.again;
        away.windows.erase(it);
        ui::Window* w = c.app().window(id);
        if (!w || w->closed()) return;
        take_write(ed, *write, *w, c);
        if (again) save_document_now(ed, *w, c);
      });
      let_go_on_pool(std::move(write), async.background());
    }).detach();
}

}  // namespace

void settle_background_save(EditorApp& e, ui::Window& window, ui::Context<EditorApp>& cx) {
  WritesAway* away = cx.app().try_global<WritesAway>();
  if (!away) return;
  auto it = away->windows.find(window.id());
  if (it == away->windows.end()) return;
  std::shared_ptr<BackgroundWrite> write = std::move(it->second.write);
  away->windows.erase(it);
  write->wait();
  take_write(e, *write, window, cx);
  let_go_on_pool(std::move(write), cx.background());
}

namespace {

bool write_markdown(EditorApp& e, const std::string& target, bool embed_style, bool write_away, ui::Window& window,
                    ui::Context<EditorApp>& cx) {
  ui::App& app = cx.app();
  if (embed_style && !e.ensure_editable(kDocumentEditAction, kEmbeddingStyle, cx)) return false;
  if (!e.ensure_editable(kSaveAction, kSaving, cx)) return false;
  const std::string path_text = platform::unicode::sanitize_utf8(target);
  const bool target_rich = nd::is_native_document_path(target);
  if (embed_style && !target_rich) {
    e.set_status(kChooseRichName, StatusKind::Warning);
    cx.notify();
    return false;
  }
  // A generated contents region that nobody edited by hand is brought up to
  // date before the text is taken.
  if (auto* hooks = app.try_global<nuv::editor_app::EditorAppHooks>(); hooks && hooks->refresh_contents_region)
    hooks->refresh_contents_region(e, &window, cx);
  if (is_package_path(target)) return write_package_branch(e, target, window, cx);

  auto fail = [&](const std::string& text) {
    e.set_status(text, StatusKind::Failure);
    cx.notify();
    return false;
  };
  // 1. The file last loaded or saved must still hold what the window saw
  // (or the version of another program that the user chose to keep their
  // document over). Whatever keeps the check from passing stops the save.
  // When the file was gone as the user chose, nothing may be there now.
  const bool same_target = e.saved_path && same_file(*e.saved_path, target);
  const EditorApp::ChosenDiskVersion* choice = same_target ? e.standing_disk_choice() : nullptr;
  const bool create_only = choice && !choice->text;
  const std::string* expected = same_target ? e.expected_disk_text() : nullptr;
  auto stop = [&](std::string_view why) {
    e.set_status(std::string(kSaveStopped) + std::string(why), StatusKind::Warning);
    cx.notify();
    return false;
  };
  // The Save command's write of the cached source as it stands may go to the
  // background pool, and its check with it (step 11).
  const bool rebuild_front_matter = embed_style || (target_rich && !e.rich_document);
  const bool may_write_away = write_away && !choice && !rebuild_front_matter && source_as_written(e, target_rich, app);
  const bool check_away = may_write_away && expected;
  if (expected && !check_away)
    if (auto same = file_access::check_unchanged_on_disk(target, *expected); !same) return stop(same.error().message);
  if (std::error_code ec; create_only && fs::symlink_status(target, ec).type() != fs::file_type::not_found)
    return stop(file_access::kChangedOutside);
  // 2. What a plain target would lose.
  bool metadata_lost = false, strip_alignment = false;
  if (e.rich_document && !target_rich) {
    std::string rich_text = e.markdown_for_kind(true, app);
    metadata_lost = has_rich_metadata(rich_text);
    strip_alignment = nd::strip_alignment_comments(rich_text) != rich_text;
  }
  // 4. The text for the target's kind. The cached source is written as it
  // is, without a copy, unless a step below has to change it.
  const bool include_style = embed_style || e.style_embedded;
  const std::string* as_is = rebuild_front_matter ? nullptr : source_as_written(e, target_rich, app);
  std::optional<std::string> built;  // the text when it is not the cached source
  if (!as_is) {
    built = e.markdown_for_kind(target_rich, app);
    if (rebuild_front_matter) built = markdown_with_style_metadata(e, *built, include_style);
  }
  auto text = [&]() -> std::string_view { return built ? std::string_view(*built) : std::string_view(*as_is); };
  // 3, 5 to 8. Destinations for the new folder.
  auto prepared = prepare_rebase(e, target, strip_alignment, false, kCannotPreserveHistory, kCannotPreserveLinks, app);
  if (!prepared) return fail(prepared.error());
  if (prepared->folder_changed) {
    auto rebased = rebase_links_in_source(text(), prepared->change);
    if (!rebased) return fail(std::string(kCannotPreserveImagePaths) + rebased.error());
    built = std::move(*rebased);
  }
  // 9. Images staged before the first save go beside the target, the text names them there.
  std::optional<EditorAppHooks::StagedImagesCommit> staged;
  if (EditorAppHooks* h = hooks(app); h && h->commit_staged_images) {
    auto commit = h->commit_staged_images(e, app, text(), target);
    if (!commit) return fail(std::string(kSaveFailed) + commit.error());
    staged = std::move(*commit);
    if (staged && staged->text != text()) built = std::move(staged->text);
  }
  const bool away = may_write_away && !built && !staged && !prepared->history && prepared->blocks.empty() &&
                    !shows_repository_snapshot(e, app);
  if (check_away && !away)
    if (auto same = file_access::check_unchanged_on_disk(target, *expected); !same) {
      if (staged) staged->finish(false);
      return stop(same.error().message);
    }
  const ds::DocumentStyle appearance = window_style(e);
  SavedText saved{target, path_text, target_rich, metadata_lost, rebuild_front_matter, include_style, appearance};
  // 11. The write. The Save command's write of the cached source as it
  // stands goes to the background pool, which copies it out of the
  // source's pieces; the window takes the outcome when it is done.
  if (away) {
    start_background_save(e, std::move(saved), expected ? e.saved_markdown.buffer() : nullptr, window, cx);
    return true;
  }
  file_access::ReplaceNotes notes;
  // The verified write checks the file once more right before it replaces it.
  auto written = expected      ? file_access::save_checked(target, text(), *expected, &notes)
                 : create_only ? file_access::create_file_atomically(target, text(), &notes)
                               : file_access::write_file_atomically(target, text(), &notes);
  if (staged) staged->finish(written.has_value());
  if (!written) return fail(std::string(kSaveFailed) + written.error().message);

  // Success: the window takes what was written, held once: the cached
  // source becomes the written text and the baseline shares it.
  SharedString written_text = built ? SharedString(std::move(*built)) : SharedString(e.markdown_source->text_buffer());
  take_saved_text(e, saved, std::move(written_text), WrittenFrom{built ? WrittenFrom::Built : WrittenFrom::SourceBuffer},
                  notes, file_lifecycle::file_signature(target), &*prepared, window, cx);
  return true;
}

void save_document_now(EditorApp& e, ui::Window& window, ui::Context<EditorApp>& cx) {
  std::string name = trimmed(e.document_path(cx.app()));
  if (nd::state::is_untitled_document_name(name)) {
    show_save_as_dialog(e, false, false, window, cx);
    return;
  }
  if (!e.ensure_editable(kSaveAction, kSaving, cx)) return;
  // The path-access gate grants at once on this platform: the path as given.
  write_markdown(e, name, false, true, window, cx);
}

}  // namespace

bool write_document(EditorApp& e, const std::string& target, bool embed_style, ui::Window& window,
                    ui::Context<EditorApp>& cx) {
  // A write still running is taken first: this one is checked against what it wrote.
  settle_background_save(e, window, cx);
  return write_markdown(e, target, embed_style, false, window, cx);
}

void save_document(EditorApp& e, ui::Window& window, ui::Context<EditorApp>& cx) {
  // While the last Save is written, another waits for it and follows it.
  if (WritesAway* away = cx.app().try_global<WritesAway>())
    if (auto it = away->windows.find(window.id()); it != away->windows.end()) {
      it->second.again = true;
      return;
    }
  save_document_now(e, window, cx);
}

bool save_to_path_with_access(EditorApp& e, std::string path, std::string_view, ui::Window& window,
                              ui::Context<EditorApp>& cx, bool embed_style) {
  return write_document(e, path, embed_style, window, cx);
}

bool save_before_leaving(EditorApp& e, const std::string& target, ui::Window& window, ui::Context<EditorApp>& cx) {
  if (!write_document(e, target, false, window, cx)) return false;
  if (has_unsaved_changes(e, cx.app())) {
    if (EditorAppHooks* h = hooks(cx.app()); h && h->update_recovery_copy) h->update_recovery_copy(e, window, cx);
    e.set_status(kStyleStillUnsaved, StatusKind::Warning);
    cx.notify();
    return false;
  }
  return true;
}

void show_save_as_dialog(EditorApp& e, bool rich, bool embed_style, ui::Window& window, ui::Context<EditorApp>& cx) {
  ui::App& app = cx.app();
  if (!e.ensure_editable(kSaveAction, kSaving, cx)) return;
  const std::string name = trimmed(e.document_path(app));
  const std::string rich_text = e.markdown_for_kind(true, app);
  bool rich_proposal = rich || has_unsaved_changes(e, app);
  if (!rich_proposal && !is_package_path(name) && !nd::is_native_document_path(name))
    rich_proposal = has_rich_metadata(rich_text);
  ui::SaveFileOptions options;
  options.title = std::string(embed_style ? kSaveEmbeddedTitle : rich ? kSaveAsRichTitle : kSaveAsTitle);
  options.filters = {ui::FileFilter{std::string(kDocumentsFilter), {"md", "markdown", "nuvpack", "mdpack"}}};
  EditorAppHooks* h = hooks(app);
  if (auto imported = h && h->import_source_path ? h->import_source_path(e, app) : std::nullopt) {
    // An imported document starts beside its Word file.
    std::string folder = fs::path(*imported).parent_path().string();
    if (!folder.empty()) options.folder = folder;
  } else if (nd::state::is_untitled_document_name(name)) {
    options.folder = file_lifecycle::dialog_directory(e, app);
  } else {
    std::string folder = fs::path(name).parent_path().string();
    if (!folder.empty()) options.folder = folder;
  }
  options.name = file_lifecycle::suggested_file_name(e, rich_proposal, app);
  if (rich_proposal) {
    e.set_status(kRichProposalHint, StatusKind::Warning);
    cx.notify();
  }
  file_lifecycle::SaveSnapshot snapshot = file_lifecycle::capture_save_snapshot(e, app);
  snapshot.dialog_generation = e.dialog_generation;
  auto answer = app.dialogs().save_file(window.id(), std::move(options));
  cx.spawn([answer = std::move(answer), snapshot = std::move(snapshot), embed_style](
               ui::WeakEntity<EditorApp> self, ui::AsyncApp async) mutable -> ui::Task<void> {
       std::optional<std::string> path = co_await std::move(answer);
       if (!path) co_return;
       self.update(async, [&](EditorApp& w, ui::Context<EditorApp>& c) {
         ui::Window* win = c.app().window(w.window_id);
         if (!win) return;
         if (!file_lifecycle::confirm_document_unchanged(w, snapshot, *win, c)) return;
         save_to_path_with_access(w, std::move(*path), "Save As", *win, c, embed_style);
       });
     }).detach();
}

void install_document_file(ui::App& app) {
  if (!app.has_global<EditorAppHooks>()) app.set_global(EditorAppHooks{});
  EditorAppHooks& h = app.global<EditorAppHooks>();
  h.save_document = [](EditorApp& e, ui::Window& w, ui::Context<EditorApp>& cx) { save_document(e, w, cx); };
  h.show_save_as_dialog = [](EditorApp& e, bool rich, bool embedded, ui::Window& w, ui::Context<EditorApp>& cx) {
    show_save_as_dialog(e, rich, embedded, w, cx);
  };
  h.save_before_leaving = [](EditorApp& e, const std::string& target, ui::Window& w, ui::Context<EditorApp>& cx) {
    return save_before_leaving(e, target, w, cx);
  };
  h.has_unsaved_changes = [](EditorApp& e, ui::App& a) { return has_unsaved_changes(e, a); };
}

}  // namespace nuv::editor_app::document_file
