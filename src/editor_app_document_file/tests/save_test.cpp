// Saving through the window: the bytes written, the checks before a write,
// write faults, Save As with its dialog and link rebasing, packages, the
// style association, and moving or renaming the open document.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include "app_state/recent_files.h"
#include "document_package/package.h"
#include "document_style/library.h"
#include "file_access/file_access.h"
#include "editor_app/hooks.h"
#include "editor_app/tests/window.h"
#include "app_runtime/key_map.h"
#include "editor_app_commands/commands.h"
#include "editor_app_selection/selection.h"
#include "editor_app_document_file/document_file.h"
#include "editor_app_document_file/rebase.h"
#include "editor_app_navigation/navigation.h"
#include "editor_app_document_file/style_association.h"
#include "editor_app/window_style.h"
#include "editor_app_file_lifecycle/file_lifecycle.h"
#include "nuv_document/lib.h"
#include "nuv_document/table_of_contents.h"
#include "reviewed_version/reviewed_version.h"
#include "save_versions.h"

namespace nuv::editor_app::testing {
namespace {

namespace df = document_file;
namespace fs = std::filesystem;
using Kind = nd::BlockType::Kind;

std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}
void write_all(const fs::path& path, std::string_view text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}
std::string with_crlf(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (fs::temp_directory_path() / "nuv-save-test-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
    ::chmod(path_.c_str(), 0755);
  }
  ~TempFolder() {
    std::error_code ec;
    fs::permissions(path_, fs::perms::all, ec);
    fs::remove_all(path_, ec);
  }
  fs::path operator/(std::string_view name) const { return fs::path(path_) / name; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

class SaveFixture : public WindowFixture {
 public:
  bool save_to(const std::string& target, bool embed = false) {
    bool saved = false;
    win->update([&](EditorApp& e, Window& window, Context<EditorApp>& cx) {
      saved = df::write_document(e, target, embed, window, cx);
    });
    return saved;
  }
  void save() {
    win->update([&](EditorApp& e, Window& window, Context<EditorApp>& cx) { df::save_document(e, window, cx); });
    app.run_until_parked();
  }
  bool unsaved() {
    bool u = false;
    win->update([&](EditorApp& e, Window&, Context<EditorApp>& cx) { u = df::has_unsaved_changes(e, cx.app()); });
    return u;
  }
  void open_file(const fs::path& path) { open(read_all(path), path.string()); }
  std::size_t first_paragraph() const {
    for (std::size_t i = 0; i < block_count(); ++i)
      if (block(i).block_data().block_type.kind == Kind::Paragraph && !block(i).block_data().text.empty()) return i;
    return block_count();
  }
  const std::string& status() const { return w().status_message; }
};

// The real documents of the edit pipeline's tests: the document model's
// samples and the Markdown files of installed packages.
std::vector<fs::path> real_documents(std::size_t limit) {
  std::vector<fs::path> paths;
  for (const char* dir : {NUV_SOURCE_DIR "/libs/nuv_document/tests/data", "/usr/share/doc"}) {
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
      if (!it->is_regular_file(ec)) continue;
      std::string ext = it->path().extension().string();
      if ((ext == ".md" || ext == ".markdown") && it->file_size(ec) < 32 * 1024) paths.push_back(it->path());
    }
  }
  std::sort(paths.begin(), paths.end());
  if (paths.size() > limit) paths.resize(limit);
  return paths;
}

// A document longer than the Save command writes from the source's own
// buffer: "First", many paragraphs, "Second".
std::string long_document_text() {
  std::string text = "First\n\n";
  for (int k = 0; text.size() < (std::size_t{3} << 19); ++k)
    text += "Paragraph " + std::to_string(k) + " of plain prose, long enough to fill a line or two.\n\n";
  return text + "Second\n";
}

// ---- The bytes a save writes --------------------------------------------------

TEST(SaveDocument, OneEditedParagraphIsTheOnlyDifferenceInEveryRealDocument) {
  TempFolder tmp;
  std::size_t checked = 0;
  for (const fs::path& source : real_documents(60)) {
    for (bool crlf : {false, true}) {
      const std::string original = crlf ? with_crlf(read_all(source)) : read_all(source);
      const fs::path file = tmp / (std::to_string(checked) + ".md");
      write_all(file, original);
      SaveFixture f;
      f.open_file(file);
      const std::size_t p = f.first_paragraph();
      if (p == f.block_count()) continue;
      const nd::ParsedDocument parsed = nd::parse_markdown_with_mode(original, nd::kExtendedMode);
      ASSERT_LT(p, parsed.block_sources.size()) << source;
      const nd::BlockSourceRange range = parsed.block_sources[p];
      f.type(p, 0, "Saved ");
      f.save();
      const std::string written = read_all(file);
      SCOPED_TRACE(source.string() + (crlf ? " (CRLF)" : " (LF)"));
      ASSERT_TRUE(f.status().empty()) << f.status();
      EXPECT_EQ(written, f.source());
      // Everything before and after the paragraph's source is unchanged.
      const std::string tail = original.substr(range.end);
      ASSERT_GE(written.size(), range.start + tail.size());
      EXPECT_EQ(written.substr(0, range.start), original.substr(0, range.start));
      EXPECT_TRUE(written.ends_with(tail));
      EXPECT_NE(written, original);
      EXPECT_FALSE(f.unsaved());
      ++checked;
    }
  }
  EXPECT_GT(checked, 20u);
}

// After a save the window holds its text once: the cached source and the
// history view the saved text and the text opened goes, while undo still
// leads back to the opened bytes and the next save writes the typing exactly.
TEST(SaveDocument, AfterASaveTheWindowHoldsItsTextOnce) {
  TempFolder tmp;
  std::string original;
  for (int k = 0; original.size() < 256 * 1024; ++k)
    original += "Paragraph " + std::to_string(k) + " of plain prose to type in.\r\n\r\n";
  const fs::path file = tmp / "doc.md";
  write_all(file, original);
  SaveFixture f;
  f.open_file(file);
  const std::weak_ptr<const std::string> opened = f.w().markdown_source->text_buffer();
  const std::size_t n = f.block_count();
  f.type(n / 4, 0, "Typed ");
  f.type(n / 2, 3, "x");
  f.edit(3 * n / 4, [](be::BlockEditor& e, Context<be::BlockEditor>& c, Window& window) {
    e.selection = {0, 10};
    e.replace_text_in_range(std::nullopt, "", window, c);
  });
  f.save();
  ASSERT_TRUE(f.status().empty()) << f.status();
  const std::string saved = f.source();
  ASSERT_NE(saved, original);
  EXPECT_EQ(read_all(file), saved);
  EXPECT_TRUE(opened.expired());
  // The source's pieces view its text; beside it the history holds only the
  // bytes deleted since and the small pieces typed.
  const DocumentSource& now = *f.w().markdown_source;
  EXPECT_EQ(now.text_buffer(), f.w().saved_markdown.buffer());
  EXPECT_EQ(now.shared().unshared_bytes(SharedText(now.text_buffer())), 0u);
  std::vector<const SharedText*> history;
  for (const auto& s : f.w().history.undo_stack()) history.push_back(&*s.source);
  ASSERT_FALSE(history.empty());
  EXPECT_LT(SharedText::distinct_bytes(history, now.shared()), std::size_t{2048});

  while (!f.w().history.undo_stack().empty()) f.undo();
  EXPECT_EQ(f.source(), original);
  EXPECT_TRUE(f.unsaved());
  while (!f.w().history.redo_stack().empty()) f.redo();
  EXPECT_EQ(f.source(), saved);
  EXPECT_FALSE(f.unsaved());
  f.type(1, 0, "More ");
  EXPECT_TRUE(f.unsaved());
  EXPECT_EQ(*f.w().saved_markdown, saved);
  f.save();
  ASSERT_TRUE(f.status().empty()) << f.status();
  EXPECT_EQ(read_all(file), f.source());
  EXPECT_NE(f.source(), saved);
  while (!f.w().history.undo_stack().empty()) f.undo();
  EXPECT_EQ(f.source(), original);
}

TEST(SaveDocument, SavingAnUnchangedDocumentLeavesTheFileAlone) {
  TempFolder tmp;
  const fs::path file = tmp / "a.md";
  write_all(file, "Text  \r\n\r\n[x]: <a b.png>\r\n");
  SaveFixture f;
  f.open_file(file);
  struct stat before {};
  ::stat(file.c_str(), &before);
  f.save();
  struct stat after {};
  ::stat(file.c_str(), &after);
  EXPECT_EQ(before.st_ino, after.st_ino);
  EXPECT_TRUE(f.status().empty());
  EXPECT_FALSE(f.unsaved());
}

// A saved document becomes the last opened one and the first of the recent
// documents; the window's turn that saves leaves both files to the
// background pool, and a package, the Save command's write away and Save As
// record theirs too.
TEST(SaveDocument, TheSavedDocumentIsRecordedInTheStateFilesAwayFromTheWindow) {
  TempFolder tmp;
  SaveFixture f;
  auto canonical = [](const fs::path& p) { return app_state::canonical_path(p.string()); };
  auto recent = [] { return app_state::read_recent_files(*app_state::recent_files_path()); };
  const fs::path a = tmp / "a.md", b = tmp / "b.md", pack = tmp / "c.nuvpack";
  write_all(a, "Text\n");
  f.open_file(a);
  f.type(0, 0, "More ");
  bool saved = false, recorded_in_turn = true;
  f.win->update([&](EditorApp& e, Window& w, Context<EditorApp>& cx) {
    saved = df::write_document(e, a.string(), false, w, cx);
    recorded_in_turn = fs::exists(*app_state::last_opened_path_file()) || fs::exists(*app_state::recent_files_path());
  });
  ASSERT_TRUE(saved) << f.status();
  EXPECT_EQ(read_all(a), "More Text\n");
  EXPECT_FALSE(recorded_in_turn);
  EXPECT_EQ(app_state::read_last_opened_path(), canonical(a));
  EXPECT_EQ(recent(), (std::vector<std::string>{canonical(a)}));

  f.type(0, 0, "Again ");
  ASSERT_TRUE(f.save_to(b.string())) << f.status();
  EXPECT_EQ(app_state::read_last_opened_path(), canonical(b));
  EXPECT_EQ(recent(), (std::vector<std::string>{canonical(b), canonical(a)}));

  f.open_file(a);
  f.type(0, 0, "Third ");
  f.save();  // the Save command, written on the pool
  EXPECT_EQ(read_all(a), "Third More Text\n");
  EXPECT_EQ(app_state::read_last_opened_path(), canonical(a));
  EXPECT_EQ(recent(), (std::vector<std::string>{canonical(a), canonical(b)}));

  ASSERT_TRUE(f.save_to(pack.string())) << f.status();
  EXPECT_EQ(app_state::read_last_opened_path(), canonical(pack));
  EXPECT_EQ(recent(), (std::vector<std::string>{canonical(pack), canonical(a), canonical(b)}));
}

// A contents region that nobody edited by hand is brought up to date in the
// file, however the text came to hold it (typed, completed by one key or
// pasted in Flow or in Source, brought back by an undo, read again from
// disk) or to lose it, and a document without one is written as it stands:
// the file is the text with its region rebuilt from the headings.
TEST(SaveDocument, TheContentsRegionIsUpToDateInTheFileHoweverItCame) {
  namespace toc = nd::table_of_contents;
  const std::string body = "# Guide\n\n## Alpha\n\nText.\n\n## Beta\n\nMore.\n";
  // A region generated while the second heading read "Old": unedited, and
  // out of date with the headings.
  const std::string stale = [&] {
    std::string old = body;
    old.replace(old.find("Beta"), 4, "Old");
    auto built = toc::update_contents_region(old, 2, false, nd::kExtendedMode);
    EXPECT_TRUE(built) << built.error();
    const std::size_t start = built->source.find("<!-- toc"), end = built->source.find("<!-- /toc -->") + 14;
    return built->source.substr(start, end - start);
  }();
  const std::string with_region = "# Guide\n\n" + stale + "\n" + body.substr(9);
  ASSERT_NE(stale.find("(#old)"), std::string::npos);
  // The text as the window holds it, with its region rebuilt.
  auto refreshed = [](const std::string& text) {
    auto found = toc::find_contents_region(text);
    if (!found || !*found || (*found)->edited) return text;
    auto built = toc::update_contents_region(text, (*found)->depth, false, nd::kExtendedMode);
    return built ? built->source : text;
  };
  using Step = std::function<void(SaveFixture&)>;
  auto in_source = [](SaveFixture& f) {
    f.win->update([](EditorApp& e, Window&, Context<EditorApp>& cx) {
      e.view_mode = ViewMode::Source;
      e.sync_source_from_blocks(false, cx);
    });
  };
  // An edit of the Source editor, which the window then takes as it takes
  // the editor's change.
  auto in_source_editor = [](SaveFixture& f, std::function<void(source_editor::MarkupEditor&,
                                                                Context<source_editor::MarkupEditor>&)> edit) {
    f.win->update([&](EditorApp& e, Window&, Context<EditorApp>& cx) {
      e.source_editor.update(cx.app(), [&](source_editor::MarkupEditor& s, Context<source_editor::MarkupEditor>& c) {
        edit(s, c);
      });
      e.finish_hosted_source_edits(cx);
    });
    f.app.run_until_parked();
  };
  // The first `from` replaced by `to` in the Source editor, as typed there.
  auto source_edit = [&](SaveFixture& f, std::string_view from, std::string_view to) {
    const std::size_t at = f.source().find(from);
    ASSERT_NE(at, std::string::npos) << from;
    in_source_editor(f, [&](source_editor::MarkupEditor& s, Context<source_editor::MarkupEditor>& c) {
      s.replace_byte_range(at, at + from.size(), to, c);
    });
  };
  // `typed` at the start of the block that reads `text`, in Flow.
  auto type_into = [](SaveFixture& f, std::string_view text, std::string_view typed) {
    for (std::size_t i = 0; i < f.block_count(); ++i)
      if (f.block(i).block_data().text == text) return f.type(i, 0, std::string(typed));
    ADD_FAILURE() << "no block reads " << text;
  };
  // "<!-- toc depth2 hash=..." and "<!-- /toc --": no marker at all.
  const std::string broken = [&] {
    std::string b = with_region;
    b.erase(b.find("depth=") + 5, 1);
    b.erase(b.find("<!-- /toc -->") + 12, 1);
    return b;
  }();
  struct Case {
    const char* name;
    std::string on_disk;
    Step steps;
    bool region;  // the file holds one, listing "Beta"
  };
  const std::vector<Case> cases = {
      {"nothing", body, [&](SaveFixture& f) { type_into(f, "Text.", "New "); }, false},
      {"a heading renamed in Flow below a region", with_region, [&](SaveFixture& f) { type_into(f, "Beta", "Beta"); },
       true},
      {"typed whole in Source", body,
       [&](SaveFixture& f) {
         in_source(f);
         source_edit(f, "## Alpha", stale + "\n## Alpha");
       },
       true},
      {"its markers completed key by key in Source", broken,
       [&](SaveFixture& f) {
         in_source(f);
         source_edit(f, "depth2", "depth=2");
         source_edit(f, "/toc --\n", "/toc -->\n");
       },
       true},
      {"its closing marker broken by one key in Source", with_region,
       [&](SaveFixture& f) {
         in_source(f);
         source_edit(f, "/toc", "/ toc");
       },
       false},
      // Flow keeps no HTML comment of a paste.
      {"pasted in Flow", body,
       [&](SaveFixture& f) {
         f.app.clipboard().write(ClipboardItem::text(stale + "\n\n"));
         std::size_t alpha = 0;
         while (f.block(alpha).block_data().text != "Alpha") ++alpha;
         f.focus_block(alpha);
         f.edit(alpha, [](be::BlockEditor& b, Context<be::BlockEditor>& c, Window&) { b.set_caret(0, c); });
         f.win->keystrokes("ctrl-v");
         f.app.run_until_parked();
       },
       false},
      {"pasted in Source", body,
       [&](SaveFixture& f) {
         in_source(f);
         f.app.clipboard().write(ClipboardItem::text(stale + "\n\n"));
         const std::size_t at = f.source().find("## Alpha");
         in_source_editor(f, [&](source_editor::MarkupEditor& s, Context<source_editor::MarkupEditor>& c) {
           s.select_range(at, at, c);
           s.paste(c);
         });
       },
       true},
      {"taken away in Source, then brought back by an undo", with_region,
       [&](SaveFixture& f) {
         in_source(f);
         source_edit(f, stale + "\n", "");
         ASSERT_EQ(f.source().find("<!--"), std::string::npos);
         f.undo();
         f.app.run_until_parked();
       },
       true},
      {"read again from disk", body,
       [&](SaveFixture& f) {
         ASSERT_TRUE(f.w().saved_path);
         const std::string path = *f.w().saved_path;
         write_all(path, with_region);
         f.win->update([&](EditorApp& e, Window& w, Context<EditorApp>& cx) {
           file_lifecycle::load_document(e, path, false, false, w, cx);
         });
         f.app.run_until_parked();
         // A document opened from disk opens for reading.
         f.win->update([](EditorApp& e, Window& w, Context<EditorApp>& cx) {
           editor_app_commands::request_edit_unlock(e, true, w, cx);
         });
         type_into(f, "Text.", "New ");
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder tmp;
    const fs::path file = tmp / "guide.md";
    write_all(file, c.on_disk);
    SaveFixture f;
    // The window's commands bring the region up to date before a save.
    if (!f.app.app().has_global<EditorAppHooks>()) f.app.app().set_global(EditorAppHooks{});
    f.app.app().global<EditorAppHooks>().refresh_contents_region = editor_app_commands::refresh_contents_region;
    selection::install_selection(f.app.app());
    app_runtime::install_key_map(f.app.app());
    f.open_file(file);
    c.steps(f);
    f.app.run_until_parked();
    const std::string text = f.source();
    f.save();
    EXPECT_EQ(f.status(), "");
    const std::string written = read_all(file);
    EXPECT_EQ(written, refreshed(text));
    if (c.region) {
      EXPECT_NE(written.find("(#beta"), std::string::npos) << written;
      EXPECT_EQ(written.find("(#old)"), std::string::npos) << written;
    } else {
      EXPECT_EQ(written, text);
    }
  }
}

// ---- Checks and faults ----------------------------------------------------------

TEST(SaveDocument, AFileChangedOrRemovedOutsideIsNotOverwritten) {
  struct Case {
    const char* name;
    void (*change)(const fs::path&);
    std::string_view message;
  };
  const Case cases[] = {
      {"edited", [](const fs::path& p) { write_all(p, "Other program\n"); }, file_access::kChangedOutside},
      {"deleted", [](const fs::path& p) { fs::remove(p); }, file_access::kMovedOrDeleted},
      {"folder removed", [](const fs::path& p) { fs::remove_all(p.parent_path()); }, file_access::kMovedOrDeleted},
      // A file the check cannot read stops the save the same way.
      {"replaced by a folder",
       [](const fs::path& p) {
         fs::remove(p);
         fs::create_directory(p);
       },
       "Cannot check the current file before saving: Is a directory. Your edits are still open."},
      {"replaced by a pipe",
       [](const fs::path& p) {
         fs::remove(p);
         ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0);
       },
       "Cannot check the current file before saving: not a regular file. Your edits are still open."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder tmp;
    fs::create_directory(tmp / "docs");
    const fs::path file = tmp / "docs" / "a.md";
    write_all(file, "First\n\nSecond\n");
    SaveFixture f;
    f.open_file(file);
    f.type(0, 0, "Edited ");
    c.change(file);
    auto what_is_there = [&] {
      return fs::is_regular_file(file) ? read_all(file) : fs::exists(file) ? std::string("<other>") : std::string("<none>");
    };
    const std::string on_disk = what_is_there();
    f.save();
    EXPECT_EQ(f.status(), std::string(df::kSaveStopped) + std::string(c.message));
    EXPECT_EQ(f.w().status_kind, static_cast<std::uint8_t>(StatusKind::Warning));
    EXPECT_EQ(what_is_there(), on_disk);
    EXPECT_TRUE(f.unsaved());
  }
}

// The Save command checks and writes the file on the background pool: the
// window goes on meanwhile, and what is typed then stays in the window,
// which stays changed until it is saved too. So in Source, where the text
// is typed in the Source editor.
TEST(SaveDocument, TheSaveCommandWritesAwayAndKeepsWhatIsTypedMeanwhile) {
  enum class Then { Nothing, Type, TypeAndSave, TypeAndSaveHere };
  struct Case {
    const char* name;
    Then then;
    bool unsaved;  // once the window is idle
  };
  const Case cases[] = {
      {"nothing typed", Then::Nothing, false},
      {"a key typed while it writes", Then::Type, true},
      {"a key and a second Save while it writes", Then::TypeAndSave, false},
      {"a key and a save to the same file while it writes", Then::TypeAndSaveHere, false},
  };
  // A short document, whose source's buffer the write shares, and a long
  // one, written from the source's pieces.
  const std::string long_text = long_document_text();
  for (const bool long_document : {false, true})
  for (const bool source : {false, true})
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (source ? " (Source)" : "") + (long_document ? " (long)" : ""));
    TempFolder tmp;
    const fs::path file = tmp / "a.md";
    const std::string original = long_document ? long_text : "First\n\nSecond\n";
    write_all(file, original);
    SaveFixture f;
    f.open_file(file);
    // A key in the first block, or at the start of the Source editor's text.
    auto type_at_start = [&](std::string_view typed) {
      if (!source) {
        f.w().block_editors.at(0).update(f.app.app(), [&](be::BlockEditor& b, Context<be::BlockEditor>& bc) {
          b.selection = {0, 0};
          b.replace_text_in_range(std::nullopt, std::string(typed), f.win->window(), bc);
        });
        return;
      }
      f.win->handle().update(f.app.app(), [&](EditorApp& e, Window&, Context<EditorApp>& cx) {
        e.source_text_host(cx)->replace(0, 0, typed);
        e.finish_hosted_source_edits(cx);
      });
    };
    if (source)
      f.win->update([](EditorApp& e, Window&, Context<EditorApp>& cx) {
        e.view_mode = ViewMode::Source;
        e.sync_source_from_blocks(false, cx);
      });
    type_at_start("Edited ");
    f.app.run_until_parked();
    const std::string at_save = f.source();
    // The Save command alone, its turn not followed by the pool's work.
    auto save_command = [&] {
      f.win->handle().update(f.app.app(),
                             [&](EditorApp& e, Window& window, Context<EditorApp>& cx) { df::save_document(e, window, cx); });
    };
    const std::uint64_t layout = f.w().layout_revision;
    save_command();
    // The command's own turn leaves the file as it was.
    EXPECT_EQ(read_all(file), original);
    EXPECT_TRUE(f.unsaved());
    // A key reaches the document before the write is done.
    auto type_now = [&] { type_at_start("Now "); };
    bool saved_here = true;
    switch (c.then) {
      case Then::Nothing:
        break;
      case Then::Type:
        type_now();
        break;
      case Then::TypeAndSave:
        type_now();
        save_command();
        break;
      case Then::TypeAndSaveHere:
        type_now();
        f.win->handle().update(f.app.app(), [&](EditorApp& e, Window& window, Context<EditorApp>& cx) {
          saved_here = df::write_document(e, file.string(), false, window, cx);
        });
        break;
    }
    f.app.run_until_parked();
    EXPECT_TRUE(saved_here);
    EXPECT_EQ(f.status(), "");
    EXPECT_EQ(f.unsaved(), c.unsaved);
    EXPECT_EQ(read_all(file), c.then == Then::Nothing || c.then == Then::Type ? at_save : f.source());
    // The text written as it stood changes nothing the view is laid out from.
    if (c.then == Then::Nothing) {
      EXPECT_EQ(f.w().layout_revision, layout);
    }
    if (c.then != Then::Nothing) {
      EXPECT_NE(f.source(), at_save);
    }
    // The baseline is what the file holds; the source's pieces and the
    // history view it, beside the few bytes typed since and the short
    // buffers they keep (no earlier whole text stays held for them).
    EXPECT_EQ(*f.w().saved_markdown, read_all(file));
    std::vector<const SharedText*> texts{&f.w().markdown_source->shared()};
    for (const auto& s : f.w().history.undo_stack())
      if (s.source) texts.push_back(&*s.source);
    EXPECT_LT(SharedText::distinct_bytes(texts, SharedText(f.w().saved_markdown.buffer())), std::size_t{2048});
    if (c.then == Then::Type) {
      // Undoing the key brings back the text saved, and the window is clean.
      f.undo();
      EXPECT_EQ(f.source(), at_save);
      EXPECT_FALSE(f.unsaved());
      f.redo();
      EXPECT_TRUE(f.unsaved());
      // The next Save writes what was typed.
      f.save();
      EXPECT_EQ(read_all(file), f.source());
      EXPECT_FALSE(f.unsaved());
    }
    // The Source editor shows the text the window holds.
    if (source) {
      EXPECT_EQ(f.w().source_editor.read(f.app.app()).text(), f.source());
    }
  }
}

// The exit status of a probe child that cannot run the probe at all (the
// user it became may not enter the build folder, say).
constexpr int kProbeUnreachable = 77;

// Runs the probe in a child with `limit` applied between fork and exec.
std::pair<int, std::string> run_probe(const std::vector<std::string>& args, void (*limit)()) {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return {-1, ""};
  pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(pipe_fds[1], 1);
    ::close(pipe_fds[0]);
    if (limit) limit();
    std::vector<char*> argv;
    std::string probe = NUV_SAVE_PROBE;
    if (::access(probe.c_str(), X_OK) != 0) ::_exit(kProbeUnreachable);
    argv.push_back(probe.data());
    std::vector<std::string> copy = args;
    for (auto& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(probe.c_str(), argv.data());
    std::perror("execv");
    ::_exit(errno == EACCES ? kProbeUnreachable : 127);
  }
  ::close(pipe_fds[1]);
  std::string out;
  char buf[512];
  for (ssize_t n; (n = ::read(pipe_fds[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<std::size_t>(n));
  ::close(pipe_fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

TEST(SaveDocument, WriteFaultsLeaveTheOldFileAndSayWhy) {
  struct Case {
    const char* name;
    void (*limit)();
    bool read_only_folder;
  };
  const Case cases[] = {
      {"disk full (file size limit)",
       [] {
         ::signal(SIGXFSZ, SIG_IGN);
         rlimit r{64 * 1024, 64 * 1024};
         ::setrlimit(RLIMIT_FSIZE, &r);
       },
       false},
      {"read-only folder",
       [] {
         if (::getuid() == 0) {
           (void)::setgid(65534);
           (void)::setuid(65534);
         }
       },
       true},
  };
  std::vector<std::string> unreachable;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder tmp;
    const fs::path file = tmp / "big.md";
    const std::string original = "# Title\n\nOld paragraph.\n\nTail.\n";
    write_all(file, original);
    ::chmod(file.c_str(), 0644);
    if (c.read_only_folder) ::chmod(tmp.path().c_str(), 0555);
    auto [code, status] = run_probe({"save", file.string(), "200000"}, c.limit);
    if (code == kProbeUnreachable) {
      unreachable.push_back(c.name);
      continue;
    }
    EXPECT_EQ(code, 1) << status;
    EXPECT_TRUE(status.starts_with(df::kSaveFailed)) << status;
    EXPECT_GT(status.size(), df::kSaveFailed.size());
    EXPECT_EQ(read_all(file), original);
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(tmp.path())) left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"big.md"});
  }
  if (!unreachable.empty())
    GTEST_SKIP() << "the save probe cannot be run by the user of case \"" << unreachable.front()
                 << "\" (the build folder is closed to that user)";
}

// The Save command's write refused by the system (a file size limit stands
// for a full disk) leaves the old file and no temporary one beside it; the
// window says why and keeps its text, unsaved, and the next Save writes it.
TEST(SaveDocument, TheSaveCommandsRefusedWriteLeavesTheOldFile) {
  const std::string long_text = long_document_text();
  for (const bool long_document : {false, true})
  for (const bool source : {false, true}) {
    SCOPED_TRACE(std::string(long_document ? "long" : "short") + (source ? " (Source)" : ""));
    TempFolder tmp;
    const fs::path file = tmp / "a.md";
    const std::string original = long_document ? long_text : "First\n\nSecond\n";
    write_all(file, original);
    SaveFixture f;
    f.open_file(file);
    if (source)
      f.win->update([](EditorApp& e, Window&, Context<EditorApp>& cx) {
        e.view_mode = ViewMode::Source;
        e.sync_source_from_blocks(false, cx);
      });
    if (source) {
      f.win->handle().update(f.app.app(), [&](EditorApp& e, Window&, Context<EditorApp>& cx) {
        e.source_text_host(cx)->replace(0, 0, "Edited ");
        e.finish_hosted_source_edits(cx);
      });
      f.app.run_until_parked();
    } else {
      f.type(0, 0, "Edited ");
    }
    const std::string typed = f.source();
    ASSERT_NE(typed, original);
    rlimit before{};
    ::getrlimit(RLIMIT_FSIZE, &before);
    auto previous = ::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = before;
    limit.rlim_cur = 8;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    f.save();
    ::setrlimit(RLIMIT_FSIZE, &before);
    ::signal(SIGXFSZ, previous);
    EXPECT_TRUE(f.status().starts_with(df::kSaveFailed)) << f.status();
    EXPECT_GT(f.status().size(), df::kSaveFailed.size());
    EXPECT_EQ(f.w().status_kind, static_cast<std::uint8_t>(StatusKind::Failure));
    EXPECT_EQ(read_all(file), original);
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(tmp.path())) left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"a.md"});
    EXPECT_EQ(f.source(), typed);
    EXPECT_TRUE(f.unsaved());
    f.save();
    EXPECT_EQ(f.status(), "");
    EXPECT_EQ(read_all(file), typed);
    EXPECT_FALSE(f.unsaved());
  }
}

TEST(SaveDocument, SavingAnotherUsersFileSaysTheOwnerCouldNotBeKept) {
  if (::getuid() != 0) GTEST_SKIP() << "needs the superuser to hand the file to another user";
  TempFolder tmp;
  ::chmod(tmp.path().c_str(), 0777);
  const fs::path file = tmp / "shared.md";
  write_all(file, "# Title\n\nOld paragraph.\n");
  ::chmod(file.c_str(), 0666);  // owned by the superuser, writable by all
  auto [code, status] = run_probe({"save", file.string(), "5"}, [] {
    (void)::setgid(65534);
    (void)::setuid(65534);
  });
  if (code == kProbeUnreachable) GTEST_SKIP() << "the save probe cannot be run by user 65534";
  EXPECT_EQ(code, 0) << status;
  EXPECT_EQ(status, std::string(df::kOwnerNotKeptStart) + "root" + std::string(df::kOwnerNotKeptEnd));
  EXPECT_EQ(read_all(file), "# Title\n\nnnnnn\n");
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 65534u);
}

TEST(SaveDocument, AKilledSaveLeavesTheOldOrTheNewVersion) {
  TempFolder tmp;
  // The probes' own temporary folders, which a killed probe cannot remove.
  TempFolder probes;
  const fs::path file = tmp / "loop.md";
  write_all(file, save_versions::document(save_versions::paragraph(0)));
  std::mt19937 random(7);
  std::size_t versions_seen = 0, rounds = 0;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (rounds < 3 || std::chrono::steady_clock::now() < end) {
    const std::string before = read_all(file);
    pid_t pid = ::fork();
    if (pid == 0) {
      int devnull = ::open("/dev/null", O_WRONLY);
      ::dup2(devnull, 1);
      ::setenv("TMPDIR", probes.path().c_str(), 1);
      ::execl(NUV_SAVE_PROBE, NUV_SAVE_PROBE, "loop", file.c_str(), nullptr);
      ::_exit(127);
    }
    // The kill lands while the probe is saving: it waits for the first new
    // version however slowly the probe starts, then a random moment more.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (read_all(file) == before && std::chrono::steady_clock::now() < give_up)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    std::this_thread::sleep_for(std::chrono::milliseconds(random() % 40));
    ::kill(pid, SIGKILL);
    ++rounds;
    ::waitpid(pid, nullptr, 0);
    const std::string text = read_all(file);
    // One whole version: the digit after "Version n " fills the paragraph.
    const std::size_t at = text.find("Version ");
    ASSERT_NE(at, std::string::npos) << text.substr(0, 80);
    const std::size_t number_end = text.find(' ', at + 8);
    const std::size_t version = std::stoul(text.substr(at + 8, number_end - at - 8));
    ASSERT_EQ(text, save_versions::document(save_versions::paragraph(version)));
    versions_seen = std::max(versions_seen, version);
  }
  EXPECT_GT(versions_seen, 0u);
  // Temporary files of killed saves do not pile up beyond those still young.
  for (const auto& entry : fs::directory_iterator(tmp.path()))
    EXPECT_TRUE(entry.path().filename() == "loop.md" || entry.path().filename().string().starts_with(".nuv-save-"));
}

// ---- Kinds of target ----------------------------------------------------------

TEST(SaveDocument, RichDocumentSavedAsPlainLosesItsMetadataWithAWarning) {
  TempFolder tmp;
  const fs::path rich = tmp / "a.nuv.md";
  write_all(rich, "---\nauthor: Ann\n---\n\n<!-- nuv:align=center -->\nCentred\n\nPlain\n");
  SaveFixture f;
  f.open_file(rich);
  ASSERT_EQ(f.block(0).block_data().alignment, nd::BlockAlignment::Center);
  const fs::path plain = tmp / "a.md";
  ASSERT_TRUE(f.save_to(plain.string()));
  EXPECT_EQ(read_all(plain), "\nCentred\n\nPlain\n");
  EXPECT_EQ(f.status(), std::string(df::kSavedCleanMarkdown) + plain.string() + std::string(df::kMetadataNotWritten));
  EXPECT_EQ(f.block(0).block_data().alignment, nd::BlockAlignment::Left);
  EXPECT_FALSE(f.w().rich_document);
  EXPECT_FALSE(f.unsaved());
  f.undo();
  EXPECT_EQ(f.block(0).block_data().alignment, nd::BlockAlignment::Left);
}

TEST(SaveDocument, EmbeddedStyleNeedsARichTarget) {
  TempFolder tmp;
  SaveFixture f;
  f.open("Text\n", (tmp / "a.md").string());
  EXPECT_FALSE(f.save_to((tmp / "b.md").string(), true));
  EXPECT_EQ(f.status(), df::kChooseRichName);
  EXPECT_FALSE(fs::exists(tmp / "b.md"));
  f.win->update([](EditorApp& e, Window&, Context<EditorApp>&) { e.base_font_size = 18; });
  ASSERT_TRUE(f.save_to((tmp / "b.nuv.md").string(), true));
  EXPECT_NE(read_all(tmp / "b.nuv.md").find("style_snapshot:"), std::string::npos);
  EXPECT_TRUE(f.w().style_embedded);
  EXPECT_FALSE(f.unsaved());
}

TEST(SaveDocument, PackagesAreWrittenCheckedAndNotRewrittenWhenUnchanged) {
  TempFolder tmp;
  SaveFixture f;
  write_all(tmp / "a.md", "# Doc\n\nText\n");
  f.open_file(tmp / "a.md");
  const fs::path pack = tmp / "out" / "deep" / "a.nuvpack";
  ASSERT_TRUE(f.save_to(pack.string())) << f.status();
  auto read = nuv_package::read_package(pack.string());
  ASSERT_TRUE(read) << read.error();
  EXPECT_NE(read->document.find("# Doc"), std::string::npos);
  EXPECT_TRUE(f.w().rich_document);
  EXPECT_EQ(f.w().saved_file_bytes, read->archive);
  // The blocks resolve relative images against the package's folder.
  for (std::size_t i = 0; i < f.block_count(); ++i)
    EXPECT_EQ(f.block(i).document_folder().get(), std::optional<fs::path>(pack.parent_path())) << i;
  // Unchanged: nothing is written.
  struct stat before {};
  ::stat(pack.c_str(), &before);
  ASSERT_TRUE(f.save_to(pack.string()));
  struct stat after {};
  ::stat(pack.c_str(), &after);
  EXPECT_EQ(before.st_ino, after.st_ino);
  // Replaced by another program: stopped.
  f.type(0, 0, "New ");
  write_all(pack, "not a zip");
  EXPECT_FALSE(f.save_to(pack.string()));
  EXPECT_EQ(f.status(), std::string(df::kSaveStopped) + std::string(file_access::kChangedOutside));
  EXPECT_EQ(read_all(pack), "not a zip");
}

TEST(SaveDocument, ARepositorySnapshotIsNotSavedAsAPackage) {
  TempFolder tmp;
  SaveFixture f;
  f.open("# Snapshot\n\n![logo](https://example.com/logo.png)\n", (tmp / "snap-source.md").string());
  // The repository module reports the snapshot the window shows.
  editor_app_navigation::RepositoryNavigation places;
  places.shown_place = [](const EditorApp&, platform::ui::App&) -> std::optional<editor_app_navigation::RepositoryPlace> {
    return editor_app_navigation::RepositoryPlace{std::make_shared<const remote_document::RepositorySnapshot>(), false};
  };
  f.app.app().set_global(std::move(places));
  const fs::path pack = tmp / "snap.nuvpack";
  EXPECT_FALSE(f.save_to(pack.string()));
  EXPECT_EQ(f.status(), std::string(df::kSnapshotToPackage));
  EXPECT_FALSE(fs::exists(pack));
  // As Markdown it is saved.
  EXPECT_TRUE(f.save_to((tmp / "snap.md").string())) << f.status();
}

// ---- Save As ------------------------------------------------------------------

TEST(SaveAs, TheDialogProposesAndTheAnswerIsChecked) {
  TempFolder tmp;
  SaveFixture f;
  f.open("---\nauthor: Ann\n---\n\nText\n", (tmp / "a.md").string());
  f.app.dialogs().answer_save_file((tmp / "b.md").string());
  f.win->update([](EditorApp& e, Window& w, Context<EditorApp>& cx) { df::show_save_as_dialog(e, false, false, w, cx); });
  f.app.run_until_parked();
  const auto& request = f.app.dialogs().requests().back();
  EXPECT_EQ(request.title, "Save As");
  EXPECT_EQ(request.name, "a.nuv.md");  // front matter: the rich form is proposed
  EXPECT_EQ(request.folder, tmp.path());
  ASSERT_EQ(request.filters.size(), 1u);
  EXPECT_EQ(request.filters[0].extensions, (std::vector<std::string>{"md", "markdown", "nuvpack", "mdpack"}));
  EXPECT_EQ(read_all(tmp / "b.md"), "---\nauthor: Ann\n---\n\nText\n");
  EXPECT_EQ(f.w().document_path_input.read(f.app.app()).text, (tmp / "b.md").string());

}

// A Save As answered after something else happened while its dialog was
// open: an edit cancels it with the guard's message, a newer dialog flow
// (the Open dialog, shown and cancelled) ends it quietly, and an answer
// with nothing in between writes.
TEST(SaveAs, ALateAnswerIsCheckedByTheDialogGuard) {
  enum class Meanwhile { Nothing, Edit, OpenDialogCancelled };
  struct Case {
    Meanwhile meanwhile;
    bool written;
    std::string_view status;
  };
  const Case cases[] = {
      {Meanwhile::Nothing, true, ""},
      {Meanwhile::Edit, false, file_lifecycle::kDocumentChanged},
      {Meanwhile::OpenDialogCancelled, false, "unchanged"},
  };
  for (const Case& c : cases) {
    TempFolder tmp;
    SaveFixture f;
    f.open("Text\n", (tmp / "a.md").string());
    f.win->update([](EditorApp& e, Window& w, Context<EditorApp>& cx) { df::show_save_as_dialog(e, false, false, w, cx); });
    f.app.run_until_parked();
    if (c.meanwhile == Meanwhile::Edit) f.type(0, 0, "Late ");
    if (c.meanwhile == Meanwhile::OpenDialogCancelled) {
      f.win->update([](EditorApp& e, Window& w, Context<EditorApp>& cx) { file_lifecycle::show_open_dialog(e, w, cx); });
      f.app.run_until_parked();
      ASSERT_TRUE(f.app.dialogs().pick_open_files(std::nullopt));
      f.app.run_until_parked();
    }
    const std::string before = f.status();
    ASSERT_TRUE(f.app.dialogs().pick_save_file((tmp / "c.md").string()));
    f.app.run_until_parked();
    EXPECT_EQ(fs::exists(tmp / "c.md"), c.written) << int(c.meanwhile);
    EXPECT_EQ(f.status(), c.status == "unchanged" ? before : std::string(c.status)) << int(c.meanwhile);
  }
}

TEST(SaveAs, IntoAnotherFolderRebasesTheFileTheBlocksAndTheHistory) {
  TempFolder tmp;
  fs::create_directories(tmp / "A" / "img");
  SaveFixture f;
  f.open("Intro\n\n![a](img/a.png)\n\nSee [b](img/my%20b.png#top) and [w](https://x.org/a.png).\n",
         (tmp / "A" / "doc.md").string());
  f.type(0, 0, "New ");
  const fs::path sub = tmp / "A" / "sub" / "doc.md";
  fs::create_directories(sub.parent_path());
  ASSERT_TRUE(f.save_to(sub.string())) << f.status();
  EXPECT_EQ(read_all(sub),
            "New Intro\n\n![a](../img/a.png)\n\nSee [b](../img/my%20b.png#top) and [w](https://x.org/a.png).\n");
  EXPECT_EQ(f.block(1).block_data().block_type.src(), "../img/a.png");
  f.undo();
  EXPECT_EQ(f.block(0).block_data().text, "Intro");
  EXPECT_EQ(f.block(1).block_data().block_type.src(), "../img/a.png");
  EXPECT_NE(f.source().find("](../img/a.png)"), std::string::npos);
  // Back into A: the destinations are as they were.
  f.redo();
  ASSERT_TRUE(f.save_to((tmp / "A" / "doc2.md").string()));
  EXPECT_NE(read_all(tmp / "A" / "doc2.md").find("![a](img/a.png)"), std::string::npos);
}

// Save As into another folder rewrites the links of every undo step; steps
// one edit apart still share their text but for the stretch between their
// differences, rather than each holding a rewritten copy of its own.
TEST(SaveAs, TheRebasedHistoryStillSharesItsText) {
  TempFolder tmp;
  fs::create_directories(tmp / "A" / "img");
  std::string text;
  for (int k = 0; text.size() < 128 * 1024; ++k)
    text += "Paragraph " + std::to_string(k) + " shows ![a](img/a.png) and more words.\n\n";
  SaveFixture f;
  f.open(text, (tmp / "A" / "doc.md").string());
  const std::size_t steps = 12;
  for (std::size_t k = 0; k < steps; ++k) f.type(k * f.block_count() / steps, 0, "New ");
  const fs::path sub = tmp / "A" / "sub" / "doc.md";
  fs::create_directories(sub.parent_path());
  ASSERT_TRUE(f.save_to(sub.string())) << f.status();
  ASSERT_EQ(f.w().history.undo_stack().size(), steps);
  std::vector<const SharedText*> history;
  for (const auto& s : f.w().history.undo_stack()) history.push_back(&*s.source);
  EXPECT_LT(SharedText::distinct_bytes(history, f.w().markdown_source->shared()), 2 * text.size());
  std::string expected = text;
  for (std::size_t at = 0; (at = expected.find("](img/", at)) != std::string::npos; at += 4) expected.insert(at + 2, "../");
  while (!f.w().history.undo_stack().empty()) f.undo();
  EXPECT_EQ(f.source(), expected);
}

TEST(Rebase, DestinationsForANewFolder) {
  using platform::os::PathFlavor;
  struct Case {
    PathFlavor flavor;
    const char* old_folder;
    const char* new_folder;
    const char* destination;
    const char* expected;
  };
  const Case cases[] = {
      {PathFlavor::Posix, "/d/A", "/d/A/sub", "img/a.png", "../img/a.png"},
      {PathFlavor::Posix, "/d/A", "/d/A/sub/deeper", "img/a.png", "../../img/a.png"},
      {PathFlavor::Posix, "/d/A/sub", "/d/A", "../img/a.png", "img/a.png"},
      {PathFlavor::Posix, "/d/A", "/d/B", "./img/../img/a.png", "../A/img/a.png"},
      {PathFlavor::Posix, "/d/A", "/d/A/sub", "my%20pic.png", "../my%20pic.png"},
      {PathFlavor::Posix, "/d/A", "/d/A/sub", "img/a.png#frag", "../img/a.png#frag"},
      {PathFlavor::Posix, "/d/A", "/d/A/sub", "img/a.png?x=1", "../img/a.png?x=1"},
      {PathFlavor::Posix, "/d/A", "/d/A/sub", "#heading", "#heading"},
      {PathFlavor::Posix, "/d/A", "/d/A/sub", "/abs/a.png", "/abs/a.png"},
      {PathFlavor::Posix, "/d/A", "/d/A/sub", "https://x.org/a.png", "https://x.org/a.png"},
      {PathFlavor::Posix, "/d/A", "/d/A/sub", "mailto:a@b.c", "mailto:a@b.c"},
      {PathFlavor::Posix, "/d/A", "/d/A/sub", "?q", "?q"},
      {PathFlavor::Posix, "/d/A", "/d/A", "img/a.png", "img/a.png"},
      {PathFlavor::Windows, "C:\\d\\A", "C:\\d\\A\\sub", "img/a.png", "../img/a.png"},
      {PathFlavor::Windows, "C:\\d\\A", "c:\\d\\B", "img\\a.png", "../A/img/a.png"},
      {PathFlavor::Windows, "C:\\d\\A", "C:\\d\\A\\sub", "D:/x/a.png", "D:/x/a.png"},
      {PathFlavor::Windows, "C:\\d\\A", "D:\\e", "img/a.png", "img/a.png"},
  };
  for (const Case& c : cases) {
    df::FolderChange change{c.old_folder, c.new_folder, c.flavor, [](const std::string&) -> std::optional<std::string> {
                              return std::nullopt;
                            }};
    SCOPED_TRACE(std::string(c.old_folder) + " -> " + c.new_folder + ": " + c.destination);
    EXPECT_EQ(change.map(c.destination), c.expected);
    auto text = df::rebase_links_in_source(std::string("![x](") + c.destination + ")\n", change);
    ASSERT_TRUE(text);
  }
  // A link inside a table cell moves like one in a paragraph.
  df::FolderChange change{"/d/A", "/d/A/sub", PathFlavor::Posix,
                          [](const std::string&) -> std::optional<std::string> { return std::nullopt; }};
  std::vector<nd::BlockData> blocks{nd::BlockData{nd::BlockType::table({"[h](h.md)"}, {{"![i](i.png)"}}, {}), "", {}, {}}};
  ASSERT_TRUE(df::rebase_links_for_new_location(blocks, change));
  EXPECT_EQ(blocks[0].block_type.headers()[0], "[h](../h.md)");
  EXPECT_EQ(blocks[0].block_type.rows()[0][0], "![i](../i.png)");
}

// ---- Style association ----------------------------------------------------------

TEST(StyleAssociation, NamesKeysAndBuiltInStyles) {
  TempFolder tmp;
  setenv("APPDATA", tmp.path().c_str(), 1);
  struct Case {
    std::string name;
    bool valid;
  };
  const Case cases[] = {{"default", true},         {"builtin-report", true}, {"Builtin-report", false},
                        {std::string(80, 'a'), true}, {std::string(81, 'a'), false}, {"", false},
                        {"a_b", false}};
  for (const Case& c : cases) EXPECT_EQ(df::is_valid_style_name(c.name), c.valid) << c.name;

  const fs::path doc = tmp / "doc.md";
  write_all(doc, "x");
  ASSERT_TRUE(df::save_style_association(doc.string(), "builtin-report"));
  ASSERT_TRUE(df::save_style_association((tmp / "." / "doc.md").string(), "builtin-legal"));
  auto index = df::load_style_associations();
  ASSERT_TRUE(index);
  EXPECT_EQ(*index, (df::StyleAssociationIndex{{df::association_key(doc.string()), "builtin-legal"}}));
  EXPECT_EQ(df::save_style_association(doc.string(), "Bad").error(), df::kInvalidAssociationId);
  ASSERT_TRUE(df::save_style_association(doc.string(), "default"));
  EXPECT_TRUE(df::load_style_associations()->empty());

  const auto report = df::builtin_style_settings(document_style::DocumentStylePreset::Report);
  EXPECT_EQ(report.font_family, "Serif");
  EXPECT_EQ(report.base_font_size, 15);
  EXPECT_EQ(df::style_id_for_style(report), "builtin-report");
  EXPECT_EQ(df::style_id_for_style(document_style::DocumentStyle{}), "default");
  auto legal = df::builtin_style_settings(document_style::DocumentStylePreset::Legal);
  EXPECT_EQ(legal.roles[document_style::StyleRole::Heading4].font_size, 14.5f);
  EXPECT_FALSE(legal.roles[document_style::StyleRole::Heading4].spacing_before);
  EXPECT_EQ(legal.roles[document_style::StyleRole::Blockquote].italic, true);

  // An index that is not an object of strings blocks saving and stays as it is.
  write_all(*df::style_index_path(), "[1]");
  EXPECT_FALSE(df::save_style_association(doc.string(), "builtin-report"));
  EXPECT_EQ(read_all(*df::style_index_path()), "[1]");
}

TEST(StyleAssociation, SavingAPlainDocumentWithItsOwnStyleStoresItOnce) {
  TempFolder tmp;
  SaveFixture f;
  setenv("APPDATA", tmp.path().c_str(), 1);
  write_all(tmp / "a.md", "Text\n");
  f.open_file(tmp / "a.md");
  f.win->update([](EditorApp& e, Window&, Context<EditorApp>&) { e.base_font_size = 19; });
  ASSERT_TRUE(f.save_to((tmp / "a.md").string()));
  EXPECT_TRUE(f.status().empty()) << f.status();
  const std::string id = f.w().style_name;
  EXPECT_NE(id, "default");
  ASSERT_TRUE(f.save_to((tmp / "a.md").string()));
  EXPECT_EQ(f.w().style_name, id);
  auto library = document_style::load_user_styles(document_style::app_data_folder());
  ASSERT_TRUE(library);
  EXPECT_EQ(library->entries().size(), 1u);
  EXPECT_EQ(df::load_style_associations()->at(df::association_key((tmp / "a.md").string())), id);
  EXPECT_FALSE(f.unsaved());
}

TEST(StyleAssociation, ADocumentReopensInTheStyleItWasSavedWith) {
  // A style chosen and saved, then a new window (as after a restart) opens
  // the file: the style comes back from the association index.
  struct Case {
    const char* name;
    const char* file;
    bool builtin;  // the built-in legal preset, or a style of the user's own
  };
  const Case cases[] = {{"plain, built-in", "a.md", true},
                        {"plain, own style", "b.md", false},
                        {"rich, built-in", "c.nuv.md", true},
                        {"rich, own style", "d.nuv.md", false}};
  TempFolder tmp;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path doc = tmp / c.file;
    write_all(doc, "# Title\n\nText\n");
    std::string id;
    {
      SaveFixture f;
      setenv("APPDATA", tmp.path().c_str(), 1);
      f.open_file(doc);
      f.win->update([&](EditorApp& e, Window&, Context<EditorApp>&) {
        if (c.builtin) {
          install_window_style(e, df::builtin_style_settings(document_style::DocumentStylePreset::Legal));
          e.style_name = "builtin-legal";
        } else {
          e.base_font_size = 18;
        }
      });
      ASSERT_TRUE(f.save_to(doc.string()));
      id = f.w().style_name;
      ASSERT_NE(id, "default");
    }
    SaveFixture f;
    setenv("APPDATA", tmp.path().c_str(), 1);
    f.win->update([&](EditorApp& e, Window& w, Context<EditorApp>& cx) {
      file_lifecycle::load_document(e, doc.string(), false, false, w, cx);
    });
    f.app.run_until_parked();
    EXPECT_EQ(f.status(), "Loaded " + std::string(c.file));
    EXPECT_EQ(f.w().style_name, id);
    EXPECT_EQ(f.w().base_font_size, c.builtin ? 14.0f : 18.0f);
    EXPECT_EQ(f.w().document_font_family, c.builtin ? "Serif" : "System");
    EXPECT_FALSE(f.unsaved());
  }
  // An index entry that names nothing (a removed user style, a misspelt
  // preset) opens the document in the default style.
  const fs::path lost = tmp / "lost.md";
  write_all(lost, "Text\n");
  for (const char* name : {"gone-style", "Builtin-legal", "builtin-letter"}) {
    SCOPED_TRACE(name);
    SaveFixture f;
    setenv("APPDATA", tmp.path().c_str(), 1);
    df::StyleAssociationIndex index = *df::load_style_associations();
    index[df::association_key(lost.string())] = name;
    ASSERT_TRUE(df::write_style_associations(index));
    f.win->update([&](EditorApp& e, Window& w, Context<EditorApp>& cx) {
      file_lifecycle::load_document(e, lost.string(), false, false, w, cx);
    });
    f.app.run_until_parked();
    EXPECT_EQ(f.status(), "Loaded lost.md");
    EXPECT_EQ(f.w().style_name, "default");
    EXPECT_EQ(f.w().base_font_size, 14.0f);
  }
}

// ---- Moving and renaming -----------------------------------------------------------

TEST(MoveDocument, RenameAndMoveFollowWithLinksAndRefuseCollisions) {
  TempFolder tmp;
  setenv("APPDATA", tmp.path().c_str(), 1);
  fs::create_directories(tmp / "A" / "img");
  fs::create_directories(tmp / "B");
  const fs::path doc = tmp / "A" / "doc.md";
  write_all(doc, "![a](img/a.png)\n\nText\n");
  write_all(tmp / "A" / "taken.md", "other");
  SaveFixture f;
  f.open_file(doc);
  bool ok = true;
  auto rename = [&](std::string_view name) {
    f.win->update([&](EditorApp& e, Window& w, Context<EditorApp>& cx) { ok = df::rename_document_to(e, name, w, cx); });
  };
  struct Refusal {
    std::string name;
    std::string_view reason;
  };
  for (const Refusal& r : {Refusal{"taken.md", df::kRenameExists}, Refusal{"x/y.md", df::kSingleName},
                           Refusal{"..", df::kSingleName}}) {
    rename(r.name);
    EXPECT_FALSE(ok) << r.name;
    EXPECT_EQ(f.status(), std::string(df::kCannotMove) + std::string(r.reason));
  }
  EXPECT_EQ(read_all(tmp / "A" / "taken.md"), "other");

  rename("renamed.md");
  ASSERT_TRUE(ok) << f.status();
  const fs::path renamed = tmp / "A" / "renamed.md";
  EXPECT_FALSE(fs::exists(doc));
  EXPECT_EQ(read_all(renamed), "![a](img/a.png)\n\nText\n");
  EXPECT_EQ(f.w().document_path_input.read(f.app.app()).text, fs::canonical(renamed).string());

  // Moved into another folder: the links are rewritten on disk and in the window, still clean.
  f.type(1, 0, "More ");
  f.save();
  const fs::path moved = tmp / "B" / "renamed.md";
  f.win->update([&](EditorApp& e, Window& w, Context<EditorApp>& cx) {
    ok = df::move_entry(e, renamed.string(), moved.string(), w, cx);
  });
  ASSERT_TRUE(ok) << f.status();
  EXPECT_EQ(read_all(moved), "![a](../A/img/a.png)\n\nMore Text\n");
  EXPECT_EQ(f.block(0).block_data().block_type.src(), "../A/img/a.png");
  EXPECT_FALSE(f.unsaved());
  f.undo();
  EXPECT_EQ(f.block(0).block_data().block_type.src(), "../A/img/a.png");
  // The next save goes to the new place, over the bytes the move wrote.
  f.type(1, 0, "Again ");
  f.save();
  EXPECT_EQ(read_all(moved).rfind("![a](../A/img/a.png)\n\nAgain ", 0), 0u) << f.status();

  // A changed file on disk refuses the move.
  write_all(moved, "changed\n");
  f.win->update([&](EditorApp& e, Window& w, Context<EditorApp>& cx) {
    ok = df::move_entry(e, moved.string(), (tmp / "A" / "back.md").string(), w, cx);
  });
  EXPECT_FALSE(ok);
  EXPECT_EQ(f.status(), std::string(df::kCannotMove) + std::string(df::kChangedOutsideReopen));
  EXPECT_TRUE(fs::exists(moved));
}

TEST(MoveDocument, AFolderWithTheDocumentMovesOnlyWhenItsLinksStayInside) {
  TempFolder tmp;
  setenv("APPDATA", tmp.path().c_str(), 1);
  fs::create_directories(tmp / "F");
  fs::create_directories(tmp / "sub");
  write_all(tmp / "F" / "doc.md", "![in](in.png)\n\n![out](../out.png)\n");
  SaveFixture f;
  f.open_file(tmp / "F" / "doc.md");
  bool ok = true;
  f.win->update([&](EditorApp& e, Window& w, Context<EditorApp>& cx) {
    ok = df::move_entry(e, (tmp / "F").string(), (tmp / "sub" / "G").string(), w, cx);
  });
  EXPECT_FALSE(ok);
  // The folder check on disk speaks first.
  EXPECT_EQ(f.status(), std::string(df::kCannotMove) + (tmp / "F" / "doc.md").string() +
                            std::string(document_moves::kFolderDocumentLinksOutside));
  EXPECT_TRUE(fs::exists(tmp / "F" / "doc.md"));

  write_all(tmp / "F" / "doc.md", "![in](in.png)\n");
  f.open_file(tmp / "F" / "doc.md");
  f.win->update([&](EditorApp& e, Window& w, Context<EditorApp>& cx) {
    ok = df::move_entry(e, (tmp / "F").string(), (tmp / "sub" / "G").string(), w, cx);
  });
  ASSERT_TRUE(ok) << f.status();
  EXPECT_EQ(f.w().document_path_input.read(f.app.app()).text, fs::canonical(tmp / "sub" / "G" / "doc.md").string());
  EXPECT_EQ(read_all(tmp / "sub" / "G" / "doc.md"), "![in](in.png)\n");
}

TEST(MoveDocument, AClosedDocumentMovesWithItsLinksRewrittenAndItsStyleAssociation) {
  TempFolder tmp;
  setenv("APPDATA", tmp.path().c_str(), 1);
  fs::create_directories(tmp / "A" / "img");
  fs::create_directories(tmp / "B");
  write_all(tmp / "open.md", "# Open\n");
  const fs::path closed = tmp / "A" / "closed.md";
  write_all(closed, "![a](img/a.png) and [me](closed.md#top)\n");
  SaveFixture f;
  f.open_file(tmp / "open.md");
  ASSERT_TRUE(df::save_style_association(closed.string(), "builtin-report"));
  bool ok = false;
  const fs::path moved = tmp / "B" / "kept.md";
  f.win->update([&](EditorApp& e, Window& w, Context<EditorApp>& cx) {
    ok = df::move_entry(e, closed.string(), moved.string(), w, cx);
  });
  ASSERT_TRUE(ok) << f.status();
  EXPECT_FALSE(fs::exists(closed));
  EXPECT_EQ(read_all(moved), "![a](../A/img/a.png) and [me](kept.md#top)\n");
  auto index = df::load_style_associations();
  ASSERT_TRUE(index);
  EXPECT_EQ(index->count(df::association_key(closed.string())), 0u);
  EXPECT_EQ(index->at(df::association_key(moved.string())), "builtin-report");
  EXPECT_EQ(f.w().document_path_input.read(f.app.app()).text, fs::canonical(tmp / "open.md").string());

  // A sidecar or tracked changes refuse the move before anything is written.
  write_all(tmp / "B" / "kept.styles.yaml", "x");
  f.win->update([&](EditorApp& e, Window& w, Context<EditorApp>& cx) {
    ok = df::move_entry(e, moved.string(), closed.string(), w, cx);
  });
  EXPECT_FALSE(ok);
  EXPECT_EQ(f.status(), std::string(df::kCannotMove) + std::string(document_moves::kUsesStyleSidecar));
  EXPECT_TRUE(fs::exists(moved));
}

TEST(MoveDocument, ReviewedVersionsFollowRenamesAndMovesOrWarn) {
  TempFolder tmp;
  SaveFixture f;
  setenv("APPDATA", tmp.path().c_str(), 1);
  namespace rv = reviewed_version;
  fs::create_directories(tmp / "F" / "sub");
  fs::create_directories(tmp / "G");
  const fs::path open_doc = tmp / "F" / "open.md", closed_doc = tmp / "F" / "sub" / "closed.md";
  write_all(open_doc, "# Open\n");
  write_all(closed_doc, "# Closed\n");
  const std::string store = *rv::store_dir();
  auto source_of = [&](const fs::path& doc) -> std::string {
    std::lock_guard guard(rv::store_lock());
    auto load = rv::load_baseline(store, doc.string());
    return load && load->baseline ? load->baseline->source : "<none>";
  };
  ASSERT_TRUE(rv::save_baseline(store, open_doc.string(), {}, std::string_view("# Open\n")));
  ASSERT_TRUE(rv::save_baseline(store, closed_doc.string(), {}, std::string_view("# Closed\n")));
  f.open_file(open_doc);
  bool ok = false;
  auto move = [&](const fs::path& from, const fs::path& to) {
    f.win->update([&](EditorApp& e, Window& w, Context<EditorApp>& cx) {
      ok = df::move_entry(e, from.string(), to.string(), w, cx);
    });
  };

  // Renaming the open document.
  f.win->update([&](EditorApp& e, Window& w, Context<EditorApp>& cx) { ok = df::rename_document_to(e, "renamed.md", w, cx); });
  ASSERT_TRUE(ok) << f.status();
  EXPECT_EQ(source_of(tmp / "F" / "renamed.md"), "# Open\n");
  EXPECT_EQ(source_of(open_doc), "<none>");
  // Moving the folder that holds both documents.
  move(tmp / "F", tmp / "G" / "F2");
  ASSERT_TRUE(ok) << f.status();
  EXPECT_EQ(source_of(tmp / "G" / "F2" / "renamed.md"), "# Open\n");
  EXPECT_EQ(source_of(tmp / "G" / "F2" / "sub" / "closed.md"), "# Closed\n");
  EXPECT_EQ(source_of(closed_doc), "<none>");

  // A destination that still has a record: the move stands, the record stays, and the user is told.
  const fs::path back = tmp / "back.md";
  ASSERT_TRUE(rv::save_baseline(store, back.string(), {}, std::string_view("older")));
  move(tmp / "G" / "F2" / "sub" / "closed.md", back);
  ASSERT_TRUE(ok) << f.status();
  EXPECT_TRUE(fs::exists(back));
  EXPECT_EQ(f.status(), std::string(df::kReviewedCouldNotFollow) + std::string(rv::kDestinationHasBaseline));
  EXPECT_EQ(source_of(back), "older");
  EXPECT_EQ(source_of(tmp / "G" / "F2" / "sub" / "closed.md"), "# Closed\n");
}

TEST(RenameDocument, AnUntitledDocumentMustBeSavedFirst) {
  SaveFixture f;
  f.open("Text\n", "untitled.md");
  bool ok = true;
  f.win->update([&](EditorApp& e, Window&, Context<EditorApp>& cx) { ok = df::begin_rename(e, cx); });
  EXPECT_FALSE(ok);
  EXPECT_EQ(f.status(), df::kSaveBeforeRenaming);
}

}  // namespace
}  // namespace nuv::editor_app::testing
