// Repository documents in a headless main window: the open-link dialog
// loading a saved copy, fetches from a provider on 127.0.0.1, refresh, and
// the guards that keep a late load from replacing a changed document.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

#include "app_state/settings.h"
#include "editor_app/tests/window.h"
#include "editor_app_chrome/chrome.h"
#include "editor_app_dialogs/dialogs.h"
#include "editor_app_document_file/document_file.h"
#include "editor_app_dialogs/remote_link.h"
#include "editor_app_file_lifecycle/file_lifecycle.h"
#include "editor_app_navigation/navigation.h"
#include "editor_modes/window_modes.h"
#include "editor_app_remote_document/remote_document.h"
#include "editor_app_views/views.h"
#include "remote_document/cache.h"
#include "text_input/text_input.h"
#include "tls_test_server.h"

namespace editor_app_remote_document {
namespace {

namespace dl = editor_app_dialogs;
namespace rd = remote_document;
namespace nav = nuv::editor_app_navigation;
using nuv::editor_app::testing::WindowFixture;
using platform::http::test::Reply;
using platform::http::test::TlsTestServer;

const std::string kCommit = "0123456789abcdef0123456789abcdef01234567";
const std::string kNewCommit = "fedcba9876543210fedcba9876543210fedcba98";

Reply reply(int status, const std::string& body) {
  return {"HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Type: text/plain\r\nContent-Length: " +
          std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body};
}

std::string paragraphs(int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += "Paragraph " + std::to_string(i) + "\n\n";
  return out;
}

class RemoteWindow : public ::testing::Test {
 protected:
  RemoteWindow() {
    ui::App& app = f.app.app();
    RemoteDocumentSettings s;
    const std::string o = "https://127.0.0.1:" + std::to_string(server.port());
    provider_origins = {o, o, o, o};
    s.fetch.trust.extra_ca_file = server.ca_file();
    nuv::file_lifecycle::install_file_lifecycle(app);  // back to a local document loads it
    text_input::register_actions(app);
    app.bind_keys(text_input::key_bindings());
    editor_app_views::install_editor_app_views(app);
    install_remote_document(app, s);
    editor_app_chrome::install_chrome(app);  // the banner sits below the toolbars of its frame
    dl::install_dialogs(app);
    nav::install_navigation(app);
    // No first-run offer over the dialog.
    f.win->update([](EditorApp& e, ui::Window&, Ctx&) { e.onboarding_check_armed = false; });
  }
  void serve(const std::string& commit, const std::string& body) {
    std::lock_guard lock(mutex);
    routes["/repos/o/r/commits/main"] = reply(200, "{\"sha\":\"" + commit + "\"}");
    routes["/o/r/" + commit + "/README.md"] = reply(200, body);
  }
  rd::RepositoryLink server_link() {
    rd::RepositoryLink l;
    l.repository = {"o", "r"};
    l.reference = "main";
    l.path = {"README.md"};
    l.origins = provider_origins;
    return l;
  }
  void open_from_server(rd::FetchMode mode) {
    f.win->update([&](EditorApp& e, ui::Window& w, Ctx& cx) { open_remote_snapshot(e, mode, server_link(), w, cx); });
  }
  dl::RemoteDocumentState& state() { return dl::remote_state(f.w(), f.app.app()); }
  void set_url(std::string text) {
    auto input = state().dialog->url_input;
    f.win->update([&](EditorApp&, ui::Window&, Ctx& cx) {
      input.update(cx.app(), [&](text_input::TextInput& t, ui::Context<text_input::TextInput>& c) {
        t.set_text(text, text_input::Placement::End, c);
      });
    });
  }
  std::string status() const { return f.w().status_message; }

  WindowFixture f;
  std::mutex mutex;
  std::map<std::string, Reply> routes;
  TlsTestServer server{[this](const std::string& head) {
    auto sp = head.find(' ');
    std::string path = head.substr(sp + 1, head.find(' ', sp + 1) - sp - 1);
    std::lock_guard lock(mutex);
    auto it = routes.find(path);
    return it == routes.end() ? reply(404, "no") : it->second;
  }};
  rd::ProviderOrigins provider_origins;
};

TEST_F(RemoteWindow, DialogOpensSavedCopyInChunksReadOnly) {
  // A saved copy of a 65-block file, as an earlier fetch would have left it.
  auto link = rd::parse_repository_link("https://github.com/o/r/blob/main/README.md");
  ASSERT_TRUE(link);
  auto snapshot = rd::prepare_snapshot(*link, kCommit, paragraphs(65));
  ASSERT_TRUE(snapshot);
  ASSERT_TRUE(rd::store_snapshot(*app_state::app_data_dir() + "/remote-markdown", *snapshot, 1));

  f.win->dispatch(editor_host::OpenRemoteDocument{});
  ASSERT_TRUE(state().dialog);
  set_url("https://github.com/o/r/blob/main/nope.txt");
  f.win->click("remote-link-open");
  EXPECT_EQ(state().link_error, rd::kNotMarkdown);
  EXPECT_FALSE(state().load_task);

  set_url("https://raw.githubusercontent.com/o/r/main/README.md#part");
  f.win->click("remote-link-cached");  // the window settles: the whole load runs
  EXPECT_FALSE(state().load_task);
  EXPECT_FALSE(state().dialog);
  ASSERT_TRUE(state().source);
  EXPECT_TRUE(state().from_saved_copy);
  EXPECT_EQ(state().source->commit, kCommit);
  EXPECT_EQ(f.block_count(), 65u);
  EXPECT_FALSE(f.w().editing_enabled);
  EXPECT_EQ(status(), kOpenedForReading);
  EXPECT_TRUE(f.win->bounds("remote-source-banner").has_value());

  // A link without a saved copy, offline only.
  f.win->dispatch(editor_host::OpenRemoteDocument{});
  set_url("https://github.com/o/r/blob/dev/README.md");
  f.win->click("remote-link-cached");
  f.app.run_until_parked();
  EXPECT_EQ(state().link_error, rd::kNoSavedCopy);
  EXPECT_EQ(status(), rd::kNoSavedCopy);
  EXPECT_EQ(f.block_count(), 65u);  // the shown snapshot stays
}

// A snapshot in the status bar and title bar: named by its file, its lock
// says how to edit it and asks where the local copy goes, its name copies
// the file's web address; saved as Markdown it becomes a local document
// open for editing.
TEST_F(RemoteWindow, ASnapshotIsNamedByItsFileAndASaveMakesItLocal) {
  ui::App& app = f.app.app();
  nuv::editor_app::document_file::install_document_file(app);
  auto link = rd::parse_repository_link("https://github.com/o/r/blob/main/docs/guide.md");
  ASSERT_TRUE(link);
  auto snapshot = rd::prepare_snapshot(*link, kCommit, "# Guide\n\nText.\n");
  ASSERT_TRUE(snapshot);
  ASSERT_TRUE(rd::store_snapshot(*app_state::app_data_dir() + "/remote-markdown", *snapshot, 1));
  f.win->dispatch(editor_host::OpenRemoteDocument{});
  set_url("https://github.com/o/r/blob/main/docs/guide.md");
  f.win->click("remote-link-cached");
  f.app.run_until_parked();
  ASSERT_TRUE(state().source);
  ASSERT_FALSE(f.w().editing_enabled);

  const std::string address = "https://github.com/o/r/blob/main/docs/guide.md";
  f.win->update([&](EditorApp& e, ui::Window&, Ctx& cx) {
    EXPECT_EQ(editor_app_chrome::window_title(e, cx.app()), "guide.md");
    EXPECT_EQ(editor_app_chrome::document_copy_text(e, cx.app()), address);
  });
  const auto* lock = f.win->access_node("status:document-lock");
  ASSERT_NE(lock, nullptr);
  EXPECT_EQ(lock->name, "Repository snapshot. Click to save a local copy before editing.");
  const auto* name = f.win->access_node("status:document");
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(name->name, "Copy repository link: guide.md");
  f.win->click("status:document");
  ASSERT_TRUE(app.clipboard().read().has_value());
  EXPECT_EQ(app.clipboard().read()->text(), address);

  // The lock asks where the local copy goes; cancelled, nothing changes.
  const std::size_t asked = f.app.dialogs().requests().size();
  f.app.dialogs().answer_save_file(std::nullopt);
  f.win->click("status:document-lock");
  f.app.run_until_parked();
  ASSERT_EQ(f.app.dialogs().requests().size(), asked + 1);
  EXPECT_EQ(f.app.dialogs().requests().back().name, "guide.md");
  EXPECT_TRUE(state().source);
  EXPECT_FALSE(f.w().editing_enabled);

  // Saved as Markdown: a local document, open for editing, titled and copied by its path.
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "nuv-remote-save-test";
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  const std::string target = (folder / "guide.md").string();
  f.app.dialogs().answer_save_file(target);
  f.win->click("status:document-lock");
  f.app.run_until_parked();
  std::ifstream written(target);
  std::stringstream bytes;
  bytes << written.rdbuf();
  EXPECT_EQ(bytes.str(), "# Guide\n\nText.\n");
  EXPECT_FALSE(state().source);
  EXPECT_TRUE(f.w().editing_enabled);
  EXPECT_FALSE(f.win->bounds("remote-source-banner").has_value());
  f.win->update([&](EditorApp& e, ui::Window&, Ctx& cx) {
    EXPECT_FALSE(shown_snapshot(e, cx.app()));
    EXPECT_EQ(editor_app_chrome::window_title(e, cx.app()), "guide.md");
    EXPECT_EQ(editor_app_chrome::document_copy_text(e, cx.app()), target);
  });
  EXPECT_EQ(f.win->access_node("status:document-lock")->name,
            "Editing enabled. Click to protect this document from changes.");
  std::filesystem::remove_all(folder);
}

TEST_F(RemoteWindow, FetchRefreshAndFailures) {
  serve(kCommit, "# Hello\n\nText\n");
  open_from_server(rd::FetchMode::Open);
  f.app.run_until_parked();
  ASSERT_TRUE(state().source) << status();
  EXPECT_FALSE(state().from_saved_copy);
  EXPECT_EQ(f.block_count(), 2u);

  open_from_server(rd::FetchMode::Refresh);
  f.app.run_until_parked();
  EXPECT_EQ(status(), kAlreadyLatest);
  EXPECT_EQ(f.w().status_kind, static_cast<std::uint8_t>(nuv::editor_app::StatusKind::Success));

  serve(kNewCommit, "# Hello\n\nNew text\n\nMore\n");
  f.win->click("remote-refresh");
  f.app.run_until_parked();
  EXPECT_EQ(status(), kSnapshotUpdated);
  EXPECT_EQ(state().source->commit, kNewCommit);
  EXPECT_EQ(f.block_count(), 3u);

  {
    std::lock_guard lock(mutex);
    routes["/repos/o/r/commits/main"] = reply(503, "busy");
  }
  f.win->click("remote-refresh");
  f.app.run_until_parked();
  EXPECT_EQ(status(),
            "Provider returned HTTP 503. Check that the file is public and the link exists; API limits may apply.");
  EXPECT_EQ(state().source->commit, kNewCommit);

  // A local document replaces the snapshot and ends it.
  f.win->update([](EditorApp& e, ui::Window& w, Ctx& cx) { nuv::file_lifecycle::new_document(e, w, cx); });
  EXPECT_FALSE(f.win->bounds("remote-source-banner").has_value());
  EXPECT_FALSE(state().source);
  EXPECT_TRUE(f.w().editing_enabled);
  f.win->update([](EditorApp& e, ui::Window& w, Ctx& cx) { refresh_remote_document(e, w, cx); });
  EXPECT_FALSE(state().load_task);
}

TEST_F(RemoteWindow, LateLoadsNeverReplaceAChangedDocument) {
  // The test window settles after each update, so a load and what happens
  // while it waits are started within one update.
  serve(kCommit, "# Remote\n");
  f.open("Local text\n");
  f.win->update([&](EditorApp& e, ui::Window& w, Ctx& cx) {
    open_remote_snapshot(e, rd::FetchMode::Open, server_link(), w, cx);
    e.install_document_text("doc.md", "Edited local text\n", cx);  // the document changes meanwhile
  });
  EXPECT_FALSE(state().source);
  EXPECT_FALSE(state().load_task);
  EXPECT_EQ(status(), kChangedWhileLoading);
  EXPECT_EQ(f.source(), "Edited local text\n");

  // Cancelling in the dialog drops the load silently.
  f.win->update([&](EditorApp& e, ui::Window& w, Ctx& cx) {
    e.set_status("", nuv::editor_app::StatusKind::Neutral);
    dl::show_open_link_dialog(e, w, cx);
    open_remote_snapshot(e, rd::FetchMode::Open, server_link(), w, cx);
    EXPECT_TRUE(dl::remote_state(e, cx.app()).load_task);
    dl::close_open_link_dialog(e, w, cx);
  });
  EXPECT_FALSE(state().dialog);
  EXPECT_FALSE(state().load_task);
  EXPECT_FALSE(state().source);
  EXPECT_EQ(status(), "");
  EXPECT_EQ(f.source(), "Edited local text\n");

  // A newer load supersedes an older one: only the newer is installed.
  serve(kNewCommit, "# Newer\n\nTwo\n");
  f.win->update([&](EditorApp& e, ui::Window& w, Ctx& cx) {
    open_remote_snapshot(e, rd::FetchMode::SavedCopyOnly, server_link(), w, cx);
    open_remote_snapshot(e, rd::FetchMode::Open, server_link(), w, cx);
  });
  ASSERT_TRUE(state().source) << status();
  EXPECT_EQ(state().source->commit, kNewCommit);
  EXPECT_EQ(status(), kOpenedForReading);
}

TEST_F(RemoteWindow, RepositoryLinksInDocumentsAndTheHistory) {
  serve(kCommit, "# Remote\n\nIntro\n\n## Part two\n\nEnd\n");
  const std::filesystem::path local = *app_state::app_data_dir() + "/history-local.md";
  std::filesystem::create_directories(local.parent_path());
  std::ofstream(local) << "Local text\n\nMore\n";
  f.open("Local text\n\nMore\n", local.string());
  ui::App& app = f.app.app();
  // Links name the provider's web host; its file and API hosts are the local server.
  rd::ProviderOrigins origins = provider_origins;
  origins.github_web = "https://github.com";
  app.global<RemoteDocumentSettings>().origins = origins;
  auto& history = nav::navigation_state(app, f.w().window_id).history;
  const std::string url = "https://github.com/o/r/blob/main/README.md#part-two";

  // A repository link clicked in a block: the dialog shows it while it loads.
  f.win->update([&](EditorApp& e, ui::Window& w, Ctx& cx) {
    nav::follow_link(e, "  " + url + " ", w, cx);
    ASSERT_TRUE(dl::remote_state(e, cx.app()).dialog);
    EXPECT_EQ(dl::remote_state(e, cx.app()).dialog->url_input.read(cx.app()).text, url);
    EXPECT_TRUE(dl::remote_state(e, cx.app()).load_task);
  });
  f.app.run_until_parked();
  ASSERT_TRUE(state().source) << status();
  EXPECT_FALSE(state().dialog);
  EXPECT_EQ(status(), kOpenedForReading);
  EXPECT_EQ(f.w().view_mode, nuv::editor_app::ViewMode::Flow);
  EXPECT_EQ(f.w().focused_block, std::optional<std::size_t>(2));  // the link's heading
  ASSERT_EQ(history.back.size(), 1u);
  EXPECT_EQ(history.back[0].path, local.string());
  const rd::SharedSnapshot shown = shown_snapshot(f.w(), app);
  // Saving it proposes the repository file's name.
  f.win->update([](EditorApp& e, ui::Window&, Ctx& cx) {
    EXPECT_EQ(nuv::file_lifecycle::suggested_file_name(e, false, cx.app()), "README.md");
  });

  // The snapshot stays read-only, and its relative links never reach the disk.
  struct Refusal {
    std::function<void(EditorApp&, ui::Window&, Ctx&)> act;
    std::string_view status;
  };
  const Refusal refusals[] = {
      {[](EditorApp& e, ui::Window& w, Ctx& cx) { cx.app().global<nuv::editor_app::EditorAppHooks>().request_edit_unlock(e, true, w, cx); },
       nav::kSaveLocalCopyFirst},
      {[](EditorApp& e, ui::Window& w, Ctx& cx) { nav::follow_link(e, "history-local.md", w, cx); },
       nav::kSnapshotLinkRefused},
      {[](EditorApp& e, ui::Window& w, Ctx& cx) { nav::follow_link(e, "../other.md#x", w, cx); },
       nav::kSnapshotLinkRefused},
  };
  for (const Refusal& r : refusals) {
    f.win->update([&](EditorApp& e, ui::Window& w, Ctx& cx) { r.act(e, w, cx); });
    EXPECT_EQ(status(), r.status);
    EXPECT_FALSE(f.w().editing_enabled);
    EXPECT_EQ(shown_snapshot(f.w(), app), shown);
  }

  // A heading jump inside the snapshot is a place of the history; Back to
  // it moves only the reading position.
  f.win->update([](EditorApp& e, ui::Window& w, Ctx& cx) { nav::follow_link(e, "#remote", w, cx); });
  ASSERT_EQ(history.back.size(), 2u);
  ASSERT_TRUE(history.back[1].repository);
  EXPECT_EQ(history.back[1].repository->snapshot, shown);
  f.win->update([](EditorApp& e, ui::Window& w, Ctx& cx) { nav::navigate_back(e, w, cx); });
  f.app.run_until_parked();
  EXPECT_EQ(shown_snapshot(f.w(), app), shown);
  EXPECT_EQ(history.back.size(), 1u);
  EXPECT_EQ(history.forward.size(), 1u);

  // Back to the local document, then Forward to the snapshot: parsed again
  // from the stored text, without the network.
  f.win->update([](EditorApp& e, ui::Window& w, Ctx& cx) { nav::navigate_back(e, w, cx); });
  f.app.run_until_parked();
  EXPECT_FALSE(shown_snapshot(f.w(), app)) << status();
  EXPECT_EQ(f.w().document_path(app), local.string());
  ASSERT_EQ(history.forward.size(), 2u);
  {
    std::lock_guard lock(mutex);
    routes.clear();
  }
  f.win->update([](EditorApp& e, ui::Window& w, Ctx& cx) { nav::navigate_forward(e, w, cx); });
  f.app.run_until_parked();
  EXPECT_EQ(shown_snapshot(f.w(), app), shown) << status();
  EXPECT_EQ(f.block_count(), 4u);
  EXPECT_FALSE(f.w().editing_enabled);
  EXPECT_EQ(history.forward.size(), 1u);
  ASSERT_EQ(history.back.size(), 1u);
  EXPECT_EQ(history.back[0].path, local.string());
}

// A newer version is not shown over selected text: the Source editor's
// selection in Source, a selection across blocks only when it is not collapsed.
TEST_F(RemoteWindow, ARefreshWaitsForTheSelectionToBeCleared) {
  serve(kCommit, "# Remote\n\nOld text\n");
  open_from_server(rd::FetchMode::Open);
  f.app.run_until_parked();
  ASSERT_TRUE(state().source) << status();
  serve(kNewCommit, "# Remote\n\nNew text\n");
  auto refresh = [&] {
    f.win->update([](EditorApp& e, ui::Window& w, Ctx& cx) { refresh_remote_document(e, w, cx); });
    f.app.run_until_parked();
  };
  auto select_source = [&](std::size_t start, std::size_t end) {
    f.win->update([&](EditorApp& e, ui::Window&, Ctx& cx) {
      e.source_editor.update(cx.app(), [&](source_editor::MarkupEditor& m, ui::Context<source_editor::MarkupEditor>&) {
        m.selected = {start, end};
      });
    });
  };
  f.win->update([](EditorApp& e, ui::Window& w, Ctx& cx) {
    editor_modes::set_editor_mode(e, editor_modes::EditorMode::Source, w, cx);
  });
  select_source(2, 8);
  refresh();
  EXPECT_EQ(status(), kClearSelection);
  EXPECT_EQ(state().source->commit, kCommit);

  select_source(2, 2);
  f.win->update([](EditorApp& e, ui::Window& w, Ctx& cx) {
    editor_modes::set_editor_mode(e, editor_modes::EditorMode::Flow, w, cx);
    e.cross_block_selection = nuv::editor_app::CrossBlockSelection{1, 3, 1, 3, false};
  });
  refresh();
  EXPECT_EQ(status(), kSnapshotUpdated);
  EXPECT_EQ(state().source->commit, kNewCommit);
}

TEST_F(RemoteWindow, UnsavedDocumentAsksFirstAndARefreshInSourceKeepsSource) {
  serve(kCommit, "# Remote\n\nOld text\n");
  const std::filesystem::path local = *app_state::app_data_dir() + "/unsaved-local.md";
  std::filesystem::create_directories(local.parent_path());
  std::ofstream(local) << "Local\n";
  f.open("Local\n", local.string());
  f.type(0, 0, "x");
  auto& history = nav::navigation_state(f.app.app(), f.w().window_id).history;
  const auto& requests = f.app.dialogs().requests();
  // Cancel in the question leaves the document and drops the snapshot.
  std::size_t asked = requests.size();
  open_from_server(rd::FetchMode::Open);
  f.app.run_until_parked();
  ASSERT_EQ(requests.size(), asked + 1);
  EXPECT_NE(requests.back().text.find(kSaveQuestion), std::string::npos);
  ASSERT_TRUE(f.app.dialogs().press_button(2));  // Cancel
  f.app.run_until_parked();
  EXPECT_FALSE(state().source);
  EXPECT_EQ(f.block(0).block_data().text, "xLocal");
  EXPECT_TRUE(history.back.empty());
  // Discarding the changes opens it, with the local document to go back to.
  open_from_server(rd::FetchMode::Open);
  f.app.run_until_parked();
  ASSERT_TRUE(f.app.dialogs().press_button(1));  // Don't save
  f.app.run_until_parked();
  ASSERT_TRUE(state().source) << status();
  ASSERT_EQ(history.back.size(), 1u);
  EXPECT_EQ(history.back[0].path, local.string());

  // A newer version refreshed in Source stays in Source with the new text.
  f.win->update([](EditorApp& e, ui::Window& w, Ctx& cx) {
    editor_modes::set_editor_mode(e, editor_modes::EditorMode::Source, w, cx);
  });
  serve(kNewCommit, "# Remote\n\nNew text\n\nMore\n");
  f.win->update([](EditorApp& e, ui::Window& w, Ctx& cx) { refresh_remote_document(e, w, cx); });
  f.app.run_until_parked();
  EXPECT_EQ(status(), kSnapshotUpdated);
  EXPECT_EQ(f.w().view_mode, nuv::editor_app::ViewMode::Source);
  EXPECT_EQ(f.w().source_editor.read(f.app.app()).text(), "# Remote\n\nNew text\n\nMore\n");
  EXPECT_FALSE(f.w().editing_enabled);
}

}  // namespace
}  // namespace editor_app_remote_document
