/*
 * Keeps two pieces of per-window state in one app-wide store: the open reading menu and the folds
 * of the Flow view. Opening the menu records a block index and the content revision; rendering
 * builds its buttons from the current document, and a click runs the action only if the revision
 * still matches. Folds are tied to the document path and revision, and the list of hidden blocks
 * is derived from the folded headings. Closing the menu hands keyboard focus back to the document.
 * Installation puts these functions into the window hooks and lays the menu over whatever frame
 * was rendered before.
 */
#include "editor_app_navigation/reading_actions.h"

#include <map>
#include <set>

#include "document_selection/heading_sections.h"
#include "editor_app_file_permissions/file_permissions.h"
#include "editor_app_navigation/navigation.h"
#include "editor_app_views/views.h"
#include "editor_app_views/view_state.h"
#include "nuv_document/source_document.h"
#include "platform/base/percent.h"
#include "theme/kit_theme.h"
#include "theme/palette.h"
#include "zorrit_ui/button.h"

namespace nuv::editor_app_navigation {

namespace ea = editor_app;
namespace nd = nuv_document;
using K = nd::BlockType::Kind;
using Ctx = ui::Context<EditorApp>;
using theme::InterfacePalette;
using theme::Slot;

namespace {

// Folded sections of one window, for the document (path and content
// revision) they were folded in.
struct FoldState {
  std::optional<std::string> path;
  std::uint64_t revision = 0;
  // Block indexes of the folded headings. Whoever changes this set must rebuild or clear `hidden`,
  // which is derived from it.
  std::set<std::size_t> folded_sections;
  std::set<std::size_t> folded_code;
  // Ascending and without duplicates, as the binary searches in reveal_folded_block require.
  // Folded code blocks are not listed here, since folding code hides no other block.
  std::vector<std::size_t> hidden;
};

// Shared by the app's windows and keyed by window id. An `open` entry exists only while that
// window's menu is up, whereas its focus handle stays after closing and is reused.
struct MenuStore {
  std::map<ui::WindowId, ReadingMenu> open;
  std::map<ui::WindowId, ui::FocusHandle> focus;  // the open menu's own
  std::map<ui::WindowId, FoldState> folds;
};

// Creates the store on first use only; setting it again would discard the menus and folds of the
// windows.
MenuStore& menus(ui::App& app) {
  if (!app.has_global<MenuStore>()) app.set_global(MenuStore{});
  return app.global<MenuStore>();
}

bool is_code(const nd::BlockData& b) {
  return b.block_type.kind == K::FencedCodeBlock || b.block_type.kind == K::CodeBlock;
}

// Whether the Flow view shows a front-matter panel to fold.
bool has_front_matter(const EditorApp& e) {
  // The null check comes first because a window may have no Markdown source, which counts as
  // having no front matter.
  return e.markdown_source && nd::source_document::shown_front_matter_text(e.markdown_source->text()).has_value();
}

// Bytes a path segment of a web address keeps as they are.
bool segment_keeps(unsigned char c) {
  // Rejects control bytes, the space, DEL and every byte of a multi-byte UTF-8 character, so
  // non-ASCII names get escaped byte by byte.
  if (c <= 0x20 || c >= 0x7F) return false;
  switch (c) {
    case '"': case '#': case '<': case '>': case '?': case '`': case '{': case '}': case '/': case '%': case '\\':
      return false;
    default:
      return true;
  }
}

// Block indexes mean something only for the content they were taken from, so another path or
// another revision makes the folds stale.
bool fold_context_current(const FoldState& f, const EditorApp& e, ui::App& app) {
  return f.revision == e.content_revision && f.path == file_permissions::saved_document_path(e, app);
}

// The fold state of the window's current document; state built for another
// document or an older content revision is dropped first.
FoldState& current_folds(EditorApp& e, ui::App& app) {
  // Indexing creates an entry for a window that has none. The const queries below use find
  // instead, so that merely asking about folds adds nothing.
  FoldState& f = menus(app).folds[e.window_id];
  if (!fold_context_current(f, e, app)) {
    f = FoldState{};
    f.path = file_permissions::saved_document_path(e, app);
    // Path and revision are stamped together, otherwise the next call would find the state stale
    // again and drop folds made in between.
    f.revision = e.content_revision;
  }
  return f;
}

// Rebuilds the hidden list from scratch. A folded heading at block 2 whose section ends at 6 hides
// 3, 4 and 5; the heading itself stays visible so that it can be unfolded. Overlapping nested
// sections merge in the set. An entry that is no longer the start of a section hides nothing.
void recompute_hidden(FoldState& f, std::span<const nd::BlockData> blocks) {
  std::set<std::size_t> hidden;
  for (std::size_t heading : f.folded_sections)
    if (auto section = flow_actions::heading_section_at(blocks, heading); section && section->start_block == heading)
      for (std::size_t b = heading + 1; b < section->end_block; ++b) hidden.insert(b);
  f.hidden.assign(hidden.begin(), hidden.end());
}

}  // namespace

// Null means nothing is hidden, also when the folds are stale. The pointer refers into the shared
// store and its contents change with the next fold or unfold, so use it at once and do not keep
// it.
const std::vector<std::size_t>* flow_hidden_blocks(const EditorApp& e, ui::App& app) {
  auto& folds = menus(app).folds;
  auto it = folds.find(e.window_id);
  if (it == folds.end() || it->second.hidden.empty() || !fold_context_current(it->second, e, app)) return nullptr;
  return &it->second.hidden;
}

// Returns 1 for folded code, 2 for a folded section heading and 0 for neither. Outside the Flow
// view it is 0 even though the folds are still stored.
std::uint8_t flow_fold_mark(const EditorApp& e, std::size_t block, ui::App& app) {
  if (e.view_mode != ea::ViewMode::Flow) return 0;
  auto& folds = menus(app).folds;
  auto it = folds.find(e.window_id);
  if (it == folds.end() || !fold_context_current(it->second, e, app)) return 0;
  if (it->second.folded_code.contains(block)) return 1;
  if (it->second.folded_sections.contains(block)) return 2;
  return 0;
}

// Works for a code block or a section heading, whichever is folded. Hidden blocks are recomputed
// only if something was unfolded, but focus returns to the document in either case.
void unfold_block(EditorApp& e, std::size_t block, ui::Window& window, Ctx& cx) {
  ui::App& app = cx.app();
  FoldState& f = current_folds(e, app);
  const bool code = f.folded_code.erase(block) > 0;
  const bool section = f.folded_sections.erase(block) > 0;
  if (code || section) {
    recompute_hidden(f, e.collect_block_contents(app));
    e.mark_changed();
  }
  e.focus_handle.focus(window);
  cx.notify();
}

// Opens whatever folds keep a block from being seen and returns true if it changed any. A block
// that is neither folded code nor hidden gives false and leaves the view alone.
bool reveal_folded_block(EditorApp& e, std::size_t block, ui::App& app) {
  auto& folds = menus(app).folds;
  auto it = folds.find(e.window_id);
  if (it == folds.end()) return false;
  // The erase runs first for its effect. A code block that was folded itself and also lies in a
  // folded section goes on to the section step below.
  if (it->second.folded_code.erase(block) > 0 &&
      !std::binary_search(it->second.hidden.begin(), it->second.hidden.end(), block)) {
    e.mark_changed();
    return true;
  }
  if (!std::binary_search(it->second.hidden.begin(), it->second.hidden.end(), block)) return false;
  const std::vector<nd::BlockData>& blocks = e.collect_block_contents(app);
  // Opens only the sections that contain the block below their heading. With folded headings at 2
  // (end 10) and 5 (end 8), revealing block 6 opens both, while revealing block 9 opens the first
  // and leaves the second folded. A heading that is itself the target stays folded.
  std::erase_if(it->second.folded_sections, [&](std::size_t heading) {
    auto section = flow_actions::heading_section_at(blocks, heading);
    return section && heading < block && block < section->end_block;
  });
  recompute_hidden(it->second, blocks);
  e.mark_changed();
  return true;
}

std::optional<std::string> section_link(std::string_view document_path, std::string_view title,
                                        std::string_view anchor) {
  // A path that is not valid UTF-8 gives no link; the caller then leaves the clipboard and the
  // status as they were.
  if (!platform::base::is_valid_utf8(document_path)) return std::nullopt;
  std::string t;
  for (char c : title) {
    // Backslashes and brackets are escaped so that a title such as "a]b" cannot end the link text
    // early.
    if (c == '\\') t += "\\\\";
    else if (c == '[') t += "\\[";
    else if (c == ']') t += "\\]";
    else t += c;
  }
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string path;
  for (unsigned char c : document_path) {
    // Parentheses are escaped on top of the segment rule because they delimit the link target in
    // Markdown. The whole path counts as one segment, so slashes are escaped too: "/a (1).md"
    // becomes "%2Fa%20%281%29.md".
    if (segment_keeps(c) && c != '(' && c != ')') {
      path += static_cast<char>(c);
    } else {
      path += '%';
      // The loop variable is an unsigned char, which keeps this index within 0 to 15; a signed
      // byte above 0x7F would give a negative one.
      path += kHex[c >> 4];
      path += kHex[c & 15];
    }
  }
  return "[" + t + "](" + path + "#" + std::string(anchor) + ")";
}

// The order of the pushes is the order of the buttons. Copying depends on the block alone, folding
// also needs the Flow view, and an index past the end simply yields no code actions.
std::vector<ReadingActionItem> reading_action_items(EditorApp& e, std::size_t block, ui::App& app) {
  const std::vector<nd::BlockData>& blocks = e.collect_block_contents(app);
  std::vector<ReadingActionItem> items;
  const bool code = block < blocks.size() && is_code(blocks[block]);
  const bool section = flow_actions::heading_section_at(blocks, block).has_value();
  const bool flow = e.view_mode == ea::ViewMode::Flow;
  if (code) items.push_back({ReadingAction::CopyCode, "reading-copy-code", "Copy code"});
  if (section) {
    items.push_back({ReadingAction::CopySection, "reading-copy-section", "Copy section as Markdown"});
    items.push_back({ReadingAction::CopyLink, "reading-copy-link", "Copy section link"});
  }
  if (flow && section) items.push_back({ReadingAction::FoldSection, "reading-fold-section", "Fold / unfold section"});
  if (flow && code) items.push_back({ReadingAction::FoldCode, "reading-fold-code", "Fold / unfold code"});
  if (flow && has_front_matter(e))
    items.push_back({ReadingAction::FoldFrontMatter, "reading-fold-frontmatter", "Fold / unfold frontmatter"});
  if (flow) items.push_back({ReadingAction::UnfoldAll, "reading-unfold-all", "Unfold all"});
  // Offered only if the hook is installed and the document is a saved, non-rich file with a
  // Markdown extension. Only ASCII letters are lowered, which is enough for "Notes.MD" to match.
  if (auto* h = app.try_global<ea::EditorAppHooks>(); h && h->open_local_feedback && !e.rich_document) {
    auto path = file_permissions::saved_document_path(e, app);
    auto lower = [](std::string s) {
      for (char& c : s) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
      return s;
    };
    if (path && (lower(*path).ends_with(".md") || lower(*path).ends_with(".markdown")))
      items.push_back({ReadingAction::LocalFeedback, "reading-feedback", "Local feedback\u2026"});
  }
  items.push_back({ReadingAction::ReviewedChanges, "reading-reviewed-changes", "Changes since reviewed\u2026"});
  return items;
}

// Returns a copy, so a caller may go on using it after closing the menu has erased the stored
// entry.
std::optional<ReadingMenu> reading_menu(ui::App& app, ui::WindowId window) {
  auto& open = menus(app).open;
  auto it = open.find(window);
  if (it == open.end()) return std::nullopt;
  return it->second;
}

// Picks the block in order of preference: the one asked for, the upper end of a cross-block
// selection, the block with focus, the remembered focused block, and finally block 0.
void open_reading_actions(EditorApp& e, std::optional<std::size_t> block, ui::Window& window, Ctx& cx) {
  ui::App& app = cx.app();
  const std::vector<nd::BlockData>& blocks = e.collect_block_contents(app);
  std::size_t chosen = 0;
  if (block) {
    chosen = *block;
  } else if (e.cross_block_selection) {
    chosen = std::min(e.cross_block_selection->anchor_block, e.cross_block_selection->head_block);
  } else if (auto focused = e.focused_block_index(window, cx)) {
    chosen = *focused;
  } else if (e.focused_block) {
    chosen = *e.focused_block;
  }
  // An index past the end becomes the last block. In an empty document nothing can be clamped,
  // which is why the actions check the index again.
  if (!blocks.empty()) chosen = std::min(chosen, blocks.size() - 1);
  menus(app).open[e.window_id] = ReadingMenu{chosen, e.content_revision};
  // The menu holds the keyboard focus so that Escape reaches it.
  auto& focus = menus(app).focus;
  // One handle per window is made and then reused. Rendering looks it up with at(), so it must
  // exist whenever `open` has an entry for the window.
  if (!focus.contains(e.window_id)) focus.emplace(e.window_id, cx.focus_handle());
  focus.at(e.window_id).focus(window);
  cx.notify();
}

// Without the focus call the keyboard would stay with an overlay that is no longer drawn.
void close_reading_actions(EditorApp& e, ui::Window& window, Ctx& cx) {
  menus(cx.app()).open.erase(e.window_id);
  e.focus_handle.focus(window);
  cx.notify();
}

// Runs one action on the block stored when the menu opened. Most cases break and share the close
// at the end; the two that hand over to another feature return early after removing the menu
// themselves.
void run_reading_action(EditorApp& e, ReadingAction action, ui::Window& window, Ctx& cx) {
  ui::App& app = cx.app();
  std::optional<ReadingMenu> menu = reading_menu(app, e.window_id);
  if (!menu) return;
  // After a content change the stored index may point to a different block, so nothing is run and
  // the reader is asked to reopen the menu.
  if (menu->revision != e.content_revision) {
    close_reading_actions(e, window, cx);
    e.set_status(kDocumentChangedReopen, ea::StatusKind::Warning);
    cx.notify();
    return;
  }
  // A copy, unlike the references taken elsewhere, so the list stays as it is while the cases
  // below update editors and fold state.
  const std::vector<nd::BlockData> blocks = e.collect_block_contents(app);
  const std::size_t block = menu->block;
  auto section = flow_actions::heading_section_at(blocks, block);
  // The success message is set only here, so an action that finds nothing to copy closes the menu
  // without claiming success.
  auto copy = [&](std::string text, std::string_view status) {
    app.clipboard().write(ui::ClipboardItem::text(std::move(text)));
    e.set_status(status, ea::StatusKind::Success);
  };
  switch (action) {
    case ReadingAction::CopyCode:
      if (block < blocks.size() && is_code(blocks[block])) copy(std::string(blocks[block].text), kCodeCopied);
      break;
    case ReadingAction::CopySection:
      if (auto md = flow_actions::section_range_at(e.document_markdown(app), e.rich_document, block))
        copy(std::move(*md), kSectionCopied);
      break;
    case ReadingAction::CopyLink:
      if (auto path = file_permissions::saved_document_path(e, app); section && path)
        if (auto link = section_link(*path, section->title, section->anchor)) copy(std::move(*link), kSectionLinkCopied);
      break;
    case ReadingAction::FoldSection:
      if (section) {
        FoldState& f = current_folds(e, app);
        // A toggle: erase returns 0 if the section was not folded, and only then is it inserted.
        // The key is the section's first block, so folding from a paragraph inside it folds at the
        // heading.
        if (!f.folded_sections.erase(section->start_block)) f.folded_sections.insert(section->start_block);
        recompute_hidden(f, blocks);
        // Drops the cached layout of the blocks now hidden. The bounds check is needed because the
        // hidden indexes come from the block list, not from the list of editors.
        for (std::size_t b : f.hidden)
          if (b < e.block_editors.size())
            e.block_editors[b].update(app, [](block_editor::BlockEditor& be, ui::Context<block_editor::BlockEditor>&) {
              be.layout_cache.reset();
            });
        // The heading stays where the reader is.
        navigation_state(app, e.window_id).pending_anchor =
            reading_anchor::anchor_for_block(blocks, section->start_block, 0);
        e.focused_block = section->start_block;
        e.mark_changed();
        // Comes last because it shows the anchor set just above, and the hidden list must already
        // be up to date by then.
        restore_anchor(e, window, cx);
      }
      break;
    case ReadingAction::FoldCode:
      if (block < blocks.size() && is_code(blocks[block])) {
        FoldState& f = current_folds(e, app);
        // Only folding resets the layout and moves the focused block; unfolding just removes the
        // entry.
        if (!f.folded_code.erase(block)) {
          f.folded_code.insert(block);
          e.block_editors[block].update(app, [](block_editor::BlockEditor& be, ui::Context<block_editor::BlockEditor>&) {
            be.layout_cache.reset();
          });
          e.focused_block = block;
        }
        e.mark_changed();
      }
      break;
    case ReadingAction::FoldFrontMatter:
      editor_app_views::render_canvas::toggle_front_matter(e, cx);
      break;
    case ReadingAction::UnfoldAll: {
      FoldState& f = current_folds(e, app);
      f.folded_sections.clear();
      f.folded_code.clear();
      // With no folded sections left the hidden list is empty by definition, so it is cleared
      // directly instead of being recomputed. The front matter flag lives in the view state and is
      // reset separately.
      f.hidden.clear();
      editor_app_views::view_state(app, e.window_id).front_matter_hidden = false;
      e.mark_changed();
      break;
    }
    case ReadingAction::LocalFeedback: {
      // Erased directly rather than through close_reading_actions, so focus is not sent to the
      // document before the hook runs. The focused block is set first so that the hook sees the
      // menu's block.
      menus(app).open.erase(e.window_id);
      e.focused_block = block;
      if (auto* h = app.try_global<ea::EditorAppHooks>(); h && h->open_local_feedback) h->open_local_feedback(e, window, cx);
      cx.notify();
      return;
    }
    case ReadingAction::ReviewedChanges:
      // Closed before the hook is called; closing afterwards would take back any focus the hook
      // had moved.
      close_reading_actions(e, window, cx);
      if (auto* h = app.try_global<ea::EditorAppHooks>(); h && h->show_reviewed_changes)
        h->show_reviewed_changes(e, window, cx);
      cx.notify();
      return;
  }
  close_reading_actions(e, window, cx);
}

// Returns nothing while the window has no open menu. The revision is not checked here, only when a
// button is clicked.
std::optional<ui::AnyElement> render_reading_actions(EditorApp& e, ui::Window& window, Ctx& cx) {
  ui::App& app = cx.app();
  std::optional<ReadingMenu> menu = reading_menu(app, e.window_id);
  if (!menu) return std::nullopt;
  const InterfacePalette p = theme::palette_for(e.dark_appearance);
  const auto kit = theme::kit_theme(p);
  // The handlers hold a weak reference, so a rendered button does not keep the editor alive, and a
  // click after it is gone does nothing.
  auto weak = cx.weak_entity();
  const std::vector<nd::BlockData>& blocks = e.collect_block_contents(app);
  auto section = flow_actions::heading_section_at(blocks, menu->block);
  ui::Div panel = ui::div()
                      .id("reading-actions")
                      .w(ui::px(380))
                      .max_w(ui::relative(0.92f))
                      .max_h(ui::relative(0.85f))
                      .overflow_y_scroll()
                      .rounded(8)
                      .p(ui::px(16))
                      .bg(p[Slot::page_bg])
                      .text_color(p[Slot::text])
                      .flex_col()
                      .gap(ui::px(8))
                      .child(ui::div().font_weight(600).child(std::string(kReadingActionsTitle)))
                      .child(ui::div().text_color(p[Slot::text_muted]).child(section ? section->title
                                                                                   : std::string(kSelectedBlock)));
  for (const ReadingActionItem& item : reading_action_items(e, menu->block, app)) {
    // Copied out because the click handler outlives this loop iteration and its item.
    const ReadingAction action = item.action;
    panel = std::move(panel).child(
        zorrit_ui::button::Button(ui::ElementId(std::string(item.id)), std::string(item.label), kit)
            .on_click([weak, action](ui::Window& w, ui::App& a) {
              (void)weak.update(a, [&](EditorApp& ed, Ctx& c) { run_reading_action(ed, action, w, c); });
            })
            .render(window, app));
  }
  panel = std::move(panel).child(zorrit_ui::button::Button(ui::ElementId("reading-actions-close"), "Close", kit)
                                     .on_click([weak](ui::Window& w, ui::App& a) {
                                       (void)weak.update(a, [&](EditorApp& ed, Ctx& c) { close_reading_actions(ed, w, c); });
                                     })
                                     .render(window, app));
  // Covers the whole window and swallows left clicks, so the document beneath does not react. A
  // click beside the panel does not close the menu; Escape or the Close button does.
  ui::Div backdrop =
      ui::div()
          .id("reading-actions-overlay")
          .absolute()
          .top(ui::px(0))
          .left(ui::px(0))
          .right(ui::px(0))
          .bottom(ui::px(0))
          .size_full()
          .bg(ui::Hsla{0, 0, 0, 96.0f / 255.0f})
          .flex()
          .items_center()
          .justify_center()
          .occlude()
          .on_mouse_down(ui::MouseButton::Left,
                         [](const ui::MouseDownEvent&, ui::Window&, ui::App& a) { a.stop_propagation(); })
          .on_mouse_up(ui::MouseButton::Left, [](const ui::MouseUpEvent&, ui::Window&, ui::App& a) { a.stop_propagation(); })
          .track_focus(menus(app).focus.at(e.window_id))
          .on_key_down([weak](const ui::KeyDownEvent& k, ui::Window& w, ui::App& a) {
            // Other keys are left to propagate; only Escape is consumed.
            if (k.keystroke.key != "escape") return;
            (void)weak.update(a, [&](EditorApp& ed, Ctx& c) { close_reading_actions(ed, w, c); });
            a.stop_propagation();
          })
          .child(std::move(panel));
  return ui::AnyElement(std::move(backdrop));
}

// Call once: a second call would wrap the frame hook again and draw the menu twice.
void install_reading_actions(ui::App& app) {
  if (!app.has_global<ea::EditorAppHooks>()) app.set_global(ea::EditorAppHooks{});
  auto& h = app.global<ea::EditorAppHooks>();
  h.open_reading_actions = [](EditorApp& e, ui::Window& w, Ctx& cx) { open_reading_actions(e, std::nullopt, w, cx); };
  h.open_reading_actions_for_block = [](EditorApp& e, std::size_t block, ui::Window& w, Ctx& cx) {
    open_reading_actions(e, block, w, cx);
  };
  h.flow_fold_mark = [](const EditorApp& e, std::size_t block, ui::App& a) { return flow_fold_mark(e, block, a); };
  h.unfold_block = unfold_block;
  // Taken before the hook is replaced, so that the wrapper calls the earlier renderer and not
  // itself.
  auto previous = h.render_frame;
  h.render_frame = [previous](EditorApp& e, ui::AnyElement canvas, ui::Window& w, Ctx& cx) {
    ui::AnyElement frame = previous ? previous(e, std::move(canvas), w, cx)
                                    : ui::AnyElement(ui::div().flex_col().size_full().child(std::move(canvas)));
    // Added after the frame as its sibling, which places the menu above it. With no menu open the
    // frame is returned without an extra layer.
    auto overlay = render_reading_actions(e, w, cx);
    if (!overlay) return frame;
    return ui::AnyElement(ui::div()
                              .id("reading-actions-layer")
                              .relative()
                              .flex_col()
                              .size_full()
                              .child(std::move(frame))
                              .child(std::move(*overlay)));
  };
}

}  // namespace nuv::editor_app_navigation
