// The operations behind the chrome's controls: the window menus and their
// commands, find and replace, zoom, the document lock, the theme toggle and
// the page ruler's margin drag.
#include <algorithm>
#include <cmath>
#include <map>

#include "app_ui/app_ui.h"
#include "editor_app/rescale.h"
#include "editor_app_chrome/chrome.h"
#include "editor_app_commands/commands.h"
#include "editor_app_views/views.h"
#include "editor_modes/window_modes.h"
#include "app_state/trim.h"
#include "nuv_document/state.h"
#include "text_search/text_search.h"

namespace editor_app_chrome {

namespace ea = nuv::editor_app;
namespace be = block_editor;
using ea::EditorAppHooks;
using ea::StatusKind;
using ea::ViewMode;

namespace {

// Carries out what the chrome's controls ask for, mostly by changing EditorApp or the window's
// ChromeState and then calling cx.notify() to have the window drawn again. Work that belongs to
// other subsystems goes through EditorAppHooks, where a missing hook makes the command do nothing.
// Find and replace work on the source editor's text in source view, and on the block editors,
// table cells included, otherwise. Replace all and printing must first pass ensure_editable. The
// chrome's own state has one map entry per window, held in a global of the application.
struct ChromeStates {
  std::map<ui::WindowId, ChromeState> by_window;
};

EditorAppHooks* hooks(ui::App& app) { return app.try_global<EditorAppHooks>(); }

template <class M>
bool has_hook(ui::App& app, M EditorAppHooks::*member) {
  auto* h = hooks(app);
  return h && bool(h->*member);
}

void run_hook(EditorAppHooks::Command EditorAppHooks::*member, EditorApp& e, ui::Window& w,
              ui::Context<EditorApp>& cx) {
  if (auto* h = hooks(cx.app()); h && h->*member) (h->*member)(e, w, cx);
}

// Slot 0 holds a WindowMenu and slot 1 a FileSubmenu, both as raw bytes; returning references lets
// the operations below read and assign them.
std::uint8_t& open_menu(EditorApp& e) { return e.title_menu_state[0]; }
std::uint8_t& open_submenu(EditorApp& e) { return e.title_menu_state[1]; }

// True when the keyboard focus is on the popup, the submenu or a menu bar item. close_window_menus
// uses it to tell whether the focus is still the menus' to give back.
bool focus_in_menus(const EditorApp& e, const ui::Window& window) {
  if (e.menu_popup_focus.is_focused(window) || e.submenu_focus.is_focused(window)) return true;
  for (const auto& h : e.menu_bar_focus)
    if (h.is_focused(window)) return true;
  return false;
}

}  // namespace

// The entry is made with defaults on first use, so callers need no set-up step. A std::map doesn't
// move its entries, so the reference stays good while other windows are added, until this window's
// entry is removed.
ChromeState& chrome_state(ui::App& app, ui::WindowId window) {
  if (!app.has_global<ChromeStates>()) app.set_global(ChromeStates{});
  return app.global<ChromeStates>().by_window[window];
}

// ---- Document facts ---------------------------------------------------------------

bool has_unsaved_changes(EditorApp& e, ui::App& app) {
  // The cache has three values: 0 saved, 1 unsaved, 2 not known. The hook is asked only at 2, and
  // its answer is kept until something sets the cache back to 2, which any code that may change
  // the answer has to do. Without a hook the document counts as saved.
  if (e.unsaved_changes_cache == 2) {
    auto* h = hooks(app);
    const bool unsaved = h && h->has_unsaved_changes ? h->has_unsaved_changes(e, app) : false;
    e.unsaved_changes_cache = unsaved ? 1 : 0;
  }
  return e.unsaved_changes_cache == 1;
}

std::optional<std::string> saved_document_path(EditorApp& e, ui::App& app) {
  (void)app;
  return e.saved_path;
}

std::optional<EditorAppHooks::RepositorySource> repository_source(const EditorApp& e, ui::App& app) {
  auto* h = hooks(app);
  return h && h->repository_source ? h->repository_source(e, app) : std::nullopt;
}

std::string window_title(EditorApp& e, ui::App& app) {
  // A repository snapshot is titled by its file's name.
  const auto remote = repository_source(e, app);
  auto saved = remote ? std::optional<std::string>(remote->name) : saved_document_path(e, app);
  // An untitled rich document (an import's) is titled by its name, as the
  // rest of the window shows it.
  if (!saved && app_state::trim_white_space(e.document_path(app)) == nuv_document::state::kUntitledRich)
    saved = std::string(nuv_document::state::kUntitledRich);
  return title_text(saved ? std::optional<std::string_view>(*saved) : std::nullopt, has_unsaved_changes(e, app));
}

std::optional<std::string> document_copy_text(EditorApp& e, ui::App& app) {
  if (auto remote = repository_source(e, app)) return remote->url;
  auto path = saved_document_path(e, app);
  if (!path) return std::nullopt;
  return app_ui::display_path(*path);
}

// ---- Window menus --------------------------------------------------------------------

void toggle_window_menu(EditorApp& e, WindowMenu menu, ui::Window& window, ui::Context<EditorApp>& cx) {
  if (open_menu(e) == std::uint8_t(menu)) {
    close_window_menus(e, window, cx);
    return;
  }
  // The focus is remembered only when no menu was open. On a switch from File to Help it is
  // already in the popup, and saving it then would lose the place to return to.
  if (open_menu(e) == std::uint8_t(WindowMenu::None)) {
    auto focused = window.focused();
    e.return_focus = focused ? std::optional(ui::FocusHandle(*focused)) : std::nullopt;
  }
  open_menu(e) = std::uint8_t(menu);
  open_submenu(e) = std::uint8_t(FileSubmenu::None);
  e.menu_popup_focus.focus(window);
  cx.notify();
}

void close_window_menus(EditorApp& e, ui::Window& window, ui::Context<EditorApp>& cx) {
  open_menu(e) = std::uint8_t(WindowMenu::None);
  open_submenu(e) = std::uint8_t(FileSubmenu::None);
  // The handle is taken out whether or not it is used, so a later close can't return to an old
  // place. The focus moves back only if it is still in the menus; if it has gone elsewhere
  // meanwhile, it stays there.
  std::optional<ui::FocusHandle> back = std::exchange(e.return_focus, std::nullopt);
  if (back && focus_in_menus(e, window)) back->focus(window);
  cx.notify();
}

void open_file_submenu(EditorApp& e, FileSubmenu submenu, bool focus, ui::Window& window,
                       ui::Context<EditorApp>& cx) {
  open_submenu(e) = std::uint8_t(submenu);
  if (focus) e.submenu_focus.focus(window);
  cx.notify();
}

bool menu_command_available(const MenuCommand& c, ui::App& app) {
  using K = MenuCommand::Kind;
  using H = EditorAppHooks;
  // A kind added to MenuCommand needs a case here and in run_menu_command; without one here it
  // falls to the final false and is reported unavailable.
  switch (c.kind) {
    case K::New: return has_hook(app, &H::new_document_with_prompt);
    case K::Open: return has_hook(app, &H::show_open_dialog);
    case K::OpenLink: return has_hook(app, &H::show_open_link_dialog);
    case K::ImportWord: return has_hook(app, &H::import_office_document);
    case K::OpenRecent: return has_hook(app, &H::open_recent_document);
    case K::Save: return has_hook(app, &H::save_document);
    case K::SaveAs: case K::SaveAsNuv: return has_hook(app, &H::show_save_as_dialog);
    case K::Rename: return has_hook(app, &H::rename_document);
    case K::ExportHtml: return has_hook(app, &H::export_html);
    case K::ExportPdf: return has_hook(app, &H::export_pdf);
    case K::ExportRtf: return has_hook(app, &H::export_rtf);
    case K::ExportDocx: return has_hook(app, &H::export_docx);
    case K::ExportPackage: return has_hook(app, &H::export_package);
    case K::ExportEpub: return has_hook(app, &H::export_epub);
    case K::Print: return has_hook(app, &H::start_print);
    case K::Settings: return has_hook(app, &H::open_settings);
    case K::About: return has_hook(app, &H::open_about);
    case K::UserGuide: return has_hook(app, &H::open_user_guide);
    case K::Onboarding: return has_hook(app, &H::open_onboarding);
  }
  return false;
}

void run_menu_command(EditorApp& e, MenuCommand c, ui::Window& w, ui::Context<EditorApp>& cx) {
  // Closing first puts the focus back where it was before the menu, so the command starts from
  // there and not from a popup that is gone.
  close_window_menus(e, w, cx);
  using K = MenuCommand::Kind;
  using H = EditorAppHooks;
  auto* h = hooks(cx.app());
  if (!h) return;
  switch (c.kind) {
    case K::New: return run_hook(&H::new_document_with_prompt, e, w, cx);
    case K::Open: return run_hook(&H::show_open_dialog, e, w, cx);
    case K::OpenLink: return run_hook(&H::show_open_link_dialog, e, w, cx);
    case K::ImportWord: return run_hook(&H::import_office_document, e, w, cx);
    case K::OpenRecent:
      // The file panel follows the document's folder; no find runs after the open.
      if (h->open_recent_document) h->open_recent_document(e, c.path, true, false, w, cx);
      return;
    case K::Save: return run_hook(&H::save_document, e, w, cx);
    case K::SaveAs:
    case K::SaveAsNuv:
      if (h->show_save_as_dialog) h->show_save_as_dialog(e, c.kind == K::SaveAsNuv, false, w, cx);
      return;
    case K::Rename: return run_hook(&H::rename_document, e, w, cx);
    case K::ExportHtml: return run_hook(&H::export_html, e, w, cx);
    case K::ExportPdf: return run_hook(&H::export_pdf, e, w, cx);
    case K::ExportRtf: return run_hook(&H::export_rtf, e, w, cx);
    case K::ExportDocx: return run_hook(&H::export_docx, e, w, cx);
    case K::ExportPackage: return run_hook(&H::export_package, e, w, cx);
    case K::ExportEpub: return run_hook(&H::export_epub, e, w, cx);
    case K::Print:
      // The hook is tested before ensure_editable, so a window without printing skips the editing
      // check. When the check refuses, printing doesn't start.
      if (!h->start_print || !e.ensure_editable(7, kPrintingLabel, cx)) return;
      return run_hook(&H::start_print, e, w, cx);
    case K::Settings: return run_hook(&H::open_settings, e, w, cx);
    case K::About: return run_hook(&H::open_about, e, w, cx);
    case K::UserGuide: return run_hook(&H::open_user_guide, e, w, cx);
    case K::Onboarding: return run_hook(&H::open_onboarding, e, w, cx);
  }
}

// ---- Find and replace ------------------------------------------------------------------

void set_sidebar_tab(EditorApp& e, SidebarTab tab, ui::Context<EditorApp>& cx) {
  chrome_state(cx.app(), e.window_id).left_sidebar_tab = tab;
  cx.notify();
}

void open_find(EditorApp& e, ui::Window& window, ui::Context<EditorApp>& cx) {
  e.first_load_reading_presentation = false;
  e.show_left_sidebar = true;
  // Focus mode is left because render_frame drops the toolbar in it, and the status bar too unless
  // a message is shown.
  e.focus_mode = false;
  chrome_state(cx.app(), e.window_id).left_sidebar_tab = SidebarTab::Find;
  e.find_input.read(cx.app()).focus_handle.focus(window);
  e.set_status(kFindPrompt, kStatusAccent);
  cx.notify();
}

void find_next(EditorApp& e, bool backward, ui::Window& window, ui::Context<EditorApp>& cx) {
  ui::App& app = cx.app();
  const std::string query = e.find_input.read(app).text;
  if (query.empty()) return;
  const auto direction = backward ? text_search::Direction::Backward : text_search::Direction::Forward;
  // The query is lower-cased once for every text searched.
  const text_search::Finder finder(query);
  std::optional<text_search::DocumentMatch> found;
  if (e.view_mode == ViewMode::Source) {
    const auto& editor = e.source_editor.read(app);
    const std::vector<text_search::DocumentMatch> matches =
        editor_app_commands::collect_find_matches({std::string_view(editor.text())}, query);
    const auto [a, b] = editor.selected_range();
    found = text_search::next_match(matches, 0, a, b, direction);
    if (found)
      e.source_editor.update(app, [&](source_editor::MarkupEditor& s, ui::Context<source_editor::MarkupEditor>& c) {
        s.select_range(found->start, found->end, c);
        s.request_scroll_to_offset(found->start);
        s.focus_handle().focus(window);
      });
  } else {
    // The searched texts of a block: its text, or each cell of a table
    // (header row first), so what a table shows is found too. The search
    // walks from the current block outwards and stops at the first match
    // (wrapping past the end or the start), as choosing among every match of
    // the document would, without finding them all first.
    using K = nd::BlockType::Kind;
    // One list reused for every block, so a search through many blocks
    // allocates nothing per block.
    std::vector<std::string_view> searched;
    // Returns the shared list, valid until the next call. Its views point into the block editors'
    // own text, so no editor may be changed while they are in use.
    auto block_texts = [&](std::size_t i) -> const std::vector<std::string_view>& {
      searched.clear();
      const be::BlockEditor& b = e.block_editors[i].read(app);
      if (b.block_type.kind != K::Table) {
        searched.push_back(b.text);
        return searched;
      }
      // The flush comes before the block type is read, since views taken earlier could point at
      // strings that it replaces.
      e.flush_block_editor(e.block_editors[i], app);
      const nd::BlockType& t = e.block_editors[i].read(app).block_type;
      for (const auto& h : t.headers()) searched.push_back(h);
      for (const auto& row : t.rows())
        for (const auto& c : row) searched.push_back(c);
      return searched;
    };
    // The cell input of a table block's cell number (the grid of a table not
    // drawn yet is made now).
    auto cell_input = [&](std::size_t block, std::size_t cell) -> std::optional<ui::Entity<text_input::TextInput>> {
      if (e.block_editors[block].read(app).table().table_rows.empty())
        e.block_editors[block].update(app, [](be::BlockEditor& t, ui::Context<be::BlockEditor>& c) {
          t.rebuild_table_cells(c);
        });
      const be::BlockEditor& b = e.block_editors[block].read(app);
      for (const auto& row : b.table().table_rows) {
        // Cells are numbered row by row, in the order block_texts lists them. With rows of 3
        // cells, cell 4 is past row 0, becomes 4 - 3 = 1, and is the second input of row 1. A
        // number past the end gives none, and the match is then selected in the block itself.
        if (cell < row.size()) return row[cell];
        cell -= row.size();
      }
      return std::nullopt;
    };
    struct Position {
      std::size_t cell = 0, start = 0, end = 0;
    };
    // The match is returned as a block index and two offsets, so search_block leaves the number of
    // the matched cell here.
    std::size_t found_unit_cell = 0;
    // The first match of block i in the search's direction, after (or
    // before) `from` when given.
    auto search_block = [&](std::size_t i, std::optional<Position> from) -> std::optional<text_search::DocumentMatch> {
      const std::vector<std::string_view>& texts = block_texts(i);
      if (texts.empty()) return std::nullopt;
      const std::size_t n = texts.size();
      // The clamp covers a cell number beyond the texts the block has now. Without a starting
      // position the search enters at the last cell going backward and at the first going forward.
      std::size_t c = from ? std::min(from->cell, n - 1) : (backward ? n - 1 : 0);
      for (bool first = true;; first = false) {
        const auto ms = finder.find(texts[c]);
        const bool bounded = first && from;
        if (backward) {
          // Backward takes the last match that ends at or before the selection. In "foo bar foo"
          // with 8 to 11 selected, the match at 8 ends at 11 and is skipped, and 0 to 3 is taken.
          for (auto it = ms.rbegin(); it != ms.rend(); ++it)
            if (!bounded || it->end <= from->start) {
              found_unit_cell = c;
              return text_search::DocumentMatch{i, it->start, it->end};
            }
          if (c == 0) return std::nullopt;
          --c;
        } else {
          // Forward takes the first match that starts at or after the selection's end: with 0 to 3
          // selected in the same text, 8 to 11 is taken. A match directly behind the selected one
          // is not missed.
          for (const auto& m : ms)
            if (!bounded || m.start >= from->end) {
              found_unit_cell = c;
              return text_search::DocumentMatch{i, m.start, m.end};
            }
          if (++c == n) return std::nullopt;
        }
      }
    };
    // The focused block comes first, then the remembered one, then block 0. An index past the end
    // of the list also falls back to 0.
    std::size_t current = e.focused_block_index(window, cx).value_or(e.focused_block.value_or(0));
    if (current >= e.block_editors.size()) current = 0;
    const std::size_t count = e.block_editors.size();
    if (count > 0) {
      const be::BlockEditor& b = e.block_editors[current].read(app);
      Position at{0, b.selection.start, b.selection.end};
      if (b.block_type.kind == K::Table) {
        // With no cell focused the position is the start of the first cell. Forward then searches
        // the whole table; backward finds nothing before it, goes on to the block above and
        // reaches this table again last.
        at = {0, 0, 0};
        std::size_t cell = 0;
        for (const auto& row : b.table().table_rows)
          for (const auto& input : row) {
            if (input.read(app).focus_handle.is_focused(window))
              at = {cell, input.read(app).selected_range.start, input.read(app).selected_range.end};
            ++cell;
          }
      }
      found = search_block(current, at);
      // The loop runs to count inclusive, so the starting block is searched again, whole, after
      // the others; that finds matches on the far side of the selection and the selected one
      // itself. With 3 blocks and current 0 the order is 1, 2, 0 forward and 2, 1, 0 backward.
      // Adding count before subtracting step keeps the unsigned index from wrapping below zero.
      for (std::size_t step = 1; !found && step <= count; ++step)
        found = search_block(backward ? (current + count - step) % count : (current + step) % count, std::nullopt);
    }
    std::optional<ui::Entity<text_input::TextInput>> found_cell;
    if (found && e.block_editors[found->block].read(app).block_type.kind == K::Table)
      found_cell = cell_input(found->block, found_unit_cell);
    if (found && found_cell) {
      e.cross_block_selection.reset();
      e.focused_block = found->block;
      found_cell->update(app, [&](text_input::TextInput& t, ui::Context<text_input::TextInput>& c) {
        t.selected_range = {found->start, found->end};
        t.selection_reversed = false;
        t.focus(window, c);
        c.notify();
      });
      e.reveal_block(found->block, window, cx);
    } else if (found) {
      // Only the match's block keeps a selection.
      e.cross_block_selection.reset();
      for (std::size_t i = 0; i < e.block_editors.size(); ++i) {
        const be::BlockEditor& b = e.block_editors[i].read(app);
        const bool collapse = i != found->block && (b.selection.start != 0 || b.selection.end != 0 || b.reversed);
        // Blocks with nothing to clear are skipped and not notified, which matters in a long
        // document.
        if (!collapse && !b.in_document_selection) continue;
        e.block_editors[i].update(app, [&](be::BlockEditor& blk, ui::Context<be::BlockEditor>& c) {
          blk.in_document_selection = false;
          if (collapse) {
            blk.selection = {0, 0};
            blk.reversed = false;
          }
          c.notify();
        });
      }
      e.focus_block(found->block, window, cx);
      // Set after focus_block, so that the match's range is the last selection written, whatever
      // focusing did to it.
      e.block_editors[found->block].update(app, [&](be::BlockEditor& b, ui::Context<be::BlockEditor>& c) {
        b.selection = {found->start, found->end};
        b.reversed = false;
        c.notify();
      });
    }
  }
  if (found) e.set_status(kFoundMatch, StatusKind::Success);
  else e.set_status(kNoMatches, StatusKind::Failure);
  cx.notify();
}

void replace_all(EditorApp& e, ui::Window& window, ui::Context<EditorApp>& cx) {
  (void)window;
  ui::App& app = cx.app();
  // The editing check comes before anything is read or changed, so a refusal leaves the document
  // as it was.
  if (!e.ensure_editable(ea::kDocumentEditAction, kReplaceAllLabel, cx)) return;
  const std::string query = e.find_input.read(app).text;
  const std::string with = e.replace_input.read(app).text;
  if (query.empty()) return;
  if (e.view_mode == ViewMode::Source) {
    const auto& editor = e.source_editor.read(app);
    const auto [a, b] = editor.selected_range();
    // An empty result means no match. It is handled before an undo step is recorded, so a search
    // in vain adds nothing to the history.
    auto replaced = text_search::replace_matches(editor.text(), {}, a, b, query, with);
    if (!replaced) {
      e.set_status(kNoMatches, StatusKind::Neutral);
      cx.notify();
      return;
    }
    // The undo step has to hold the text before the change, so it is recorded ahead of the
    // replacement.
    e.record_undo_step(app);
    ++e.edit_generation;
    e.replace_document_from_markdown(replaced->text, cx);
    e.source_editor.update(app, [&](source_editor::MarkupEditor& s, ui::Context<source_editor::MarkupEditor>& c) {
      s.set_text(replaced->text, c);
      // The offsets count in the new text and may lie beyond the old one, so the selection follows
      // set_text.
      s.select_range(replaced->selection_start, replaced->selection_end, c);
    });
    e.refresh_history_baseline(app);
    e.mark_changed();
    e.invalidate_caches();
    e.set_status(kReplacedAll, StatusKind::Success);
    cx.notify();
    return;
  }
  // The replacement is worked out on this list; the block editors get their new content only after
  // splice_and_record has accepted it.
  std::vector<nd::BlockData> blocks = e.collect_block_contents(app);
  std::vector<nd::TextRange> selections;
  for (std::size_t i = 0; i < blocks.size() && i < e.block_editors.size(); ++i) {
    const be::Selection s = e.block_editors[i].read(app).selection;
    selections.push_back({s.start, s.end});
  }
  auto results = text_search::replace_in_blocks(blocks, selections, query, with);
  // The cells of tables.
  std::vector<bool> table_changed(blocks.size(), false);
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    nd::BlockType& t = blocks[i].block_type;
    if (t.kind != nd::BlockType::Kind::Table) continue;
    // Takes the cells by value, so the table's own lists stay whole until set_headers and set_rows
    // write them back. It also marks the table as changed, and a table without a match is left
    // alone.
    auto replace_cells = [&](std::vector<std::string> cells) {
      for (auto& c : cells)
        if (auto r = text_search::replace_matches(c, {}, 0, 0, query, with)) {
          c = std::move(r->text);
          table_changed[i] = true;
        }
      return cells;
    };
    std::vector<std::string> headers = replace_cells(t.headers());
    std::vector<std::vector<std::string>> rows;
    for (const auto& row : t.rows()) rows.push_back(replace_cells(row));
    if (!table_changed[i]) continue;
    t.set_headers(std::move(headers));
    t.set_rows(std::move(rows));
  }
  const bool any_table = std::find(table_changed.begin(), table_changed.end(), true) != table_changed.end();
  if (!any_table && std::none_of(results.begin(), results.end(), [](const auto& r) { return r.has_value(); })) {
    e.set_status(kNoMatches, StatusKind::Neutral);
    cx.notify();
    return;
  }
  // Each changed block is spliced on its own: the blocks between two
  // matches keep their bytes, and a list item changes beside the items
  // nested in it.
  std::vector<std::size_t> changed;
  // A block counts as changed if its text or one of its cells matched. With a match in block 0 and
  // in a table at index 2, the list is 0, 2.
  for (std::size_t i = 0; i < blocks.size(); ++i)
    if ((i < results.size() && results[i]) || table_changed[i]) changed.push_back(i);
  // When the splice is refused nothing below runs: the editors keep their content and the status
  // doesn't report a replacement.
  if (!e.splice_and_record(blocks, ea::kReplaceAllUnsafe, cx, changed)) return;
  ++e.edit_generation;
  e.cross_block_selection.reset();
  for (std::size_t i = 0; i < e.block_editors.size(); ++i) {
    const bool changed = i < results.size() && results[i];
    e.block_editors[i].update(app, [&](be::BlockEditor& b, ui::Context<be::BlockEditor>& c) {
      b.in_document_selection = false;
      if (i < table_changed.size() && table_changed[i]) b.set_content(blocks[i], c);
      if (changed) {
        b.pointer_selecting = false;
        b.set_content(blocks[i], c);
        b.selection = {results[i]->selection_start, results[i]->selection_end};
      }
      c.notify();
    });
  }
  for (std::size_t i = 0; i < blocks.size(); ++i) e.track_edited_blocks(i, blocks[i], cx);
  e.collect_block_contents(app);
  e.mark_dirty_and_refresh_source(e.rich_document);
  e.refresh_history_baseline(app);
  e.mark_changed();
  e.invalidate_caches();
  e.set_status(kReplacedAll, StatusKind::Success);
  cx.notify();
}

// ---- Zoom -------------------------------------------------------------------------------

void set_zoom(EditorApp& e, float zoom, ui::Context<EditorApp>& cx) {
  // NaN and infinities are refused here, since std::clamp would let a NaN through.
  if (!std::isfinite(zoom)) return;
  // Rounding to whole hundredths keeps repeated steps of 0.1 from gathering float error. The
  // limits apply after it: 1.95 + 0.1 gives 2.05 and ends at 2.0, and 0.5 - 0.1 stays at 0.5.
  e.zoom = std::clamp(std::round(zoom * 100.0f) / 100.0f, 0.5f, 2.0f);
  ea::rescale_blocks(e, cx.app());
  cx.notify();
}

// Zooming in and out keeps the place at the top of the view.
void zoom_in(EditorApp& e, ui::Context<EditorApp>& cx) {
  // The position has to be taken before set_zoom, which rescales the blocks.
  remember_reading_position(e, cx);
  set_zoom(e, e.zoom + 0.1f, cx);
}
void zoom_out(EditorApp& e, ui::Context<EditorApp>& cx) {
  remember_reading_position(e, cx);
  set_zoom(e, e.zoom - 0.1f, cx);
}

void toggle_zoom_panel(EditorApp& e, ui::Context<EditorApp>& cx) {
  auto& s = chrome_state(cx.app(), e.window_id);
  s.zoom_panel_open = !s.zoom_panel_open;
  cx.notify();
}

// ---- Lock and theme ----------------------------------------------------------------------

void toggle_document_lock(EditorApp& e, ui::Window& window, ui::Context<EditorApp>& cx) {
  // Kept to see below whether the lock has changed by the time the hook returns; if it hasn't, the
  // focus is not moved.
  const bool was = e.editing_enabled;
  auto* h = hooks(cx.app());
  // A repository snapshot is edited as a local copy: the lock asks where it goes.
  if (repository_source(e, cx.app())) {
    if (h && h->show_save_as_dialog) h->show_save_as_dialog(e, false, false, window, cx);
    cx.notify();
    return;
  }
  // An editable document asks to be locked and a locked one to be unlocked. While an update is
  // being prepared neither is requested, and only ensure_editable is called, with this action's
  // label.
  if (e.editing_enabled && !e.preparing_update) {
    if (h && h->request_edit_unlock) h->request_edit_unlock(e, false, window, cx);
  } else if (e.preparing_update) {
    e.ensure_editable(ea::kDocumentEditAction, kChangingEditingMode, cx);
  } else if (h && h->request_edit_unlock) {
    h->request_edit_unlock(e, true, window, cx);
  }
  if (e.editing_enabled != was) {
    // After unlocking in source view the text editor takes the focus, so typing can start there;
    // otherwise the window's own handle does.
    if (e.editing_enabled && e.view_mode == ViewMode::Source) e.source_editor.read(cx.app()).focus_handle().focus(window);
    else e.focus_handle.focus(window);
  }
  cx.notify();
}

void toggle_theme(EditorApp& e, ui::Context<EditorApp>& cx) {
  // The old value decides both settings: dark gives mode 1 and a light appearance, light gives
  // mode 2 and a dark one.
  const bool dark = e.dark_appearance;
  e.theme_mode = dark ? 1 : 2;
  editor_app_commands::set_dark_appearance(e, !dark, cx);
  editor_modes::save_view_settings(e, cx);
  cx.notify();
}

}  // namespace editor_app_chrome
