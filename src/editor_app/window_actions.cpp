// The window's actions: the editor_host action registry, the root element
// with its handlers in the capture and bubble phases, the key hooks and the
// callbacks deferred to the next frame; and the window's render.
#include <algorithm>

#include "editor_app/editor_app.h"

namespace editor_host {

// An action type goes through two steps: it is registered here once per application, and
// attach_actions binds a handler to it on each window's root element. A new command therefore
// needs a line in both places. ShowMainWindow, QuitApplication, OpenSupport and OpenPrivacyPolicy
// get no binding in attach_actions itself, and the block editor's own actions, such as the list
// kinds, are not registered here.
void register_actions(platform::ui::App& app) {
  app.register_action<NewDocument>();
  app.register_action<OpenDocument>();
  app.register_action<OpenRecentDocument>();
  app.register_action<OpenRemoteDocument>();
  app.register_action<ImportDocument>();
  app.register_action<SaveDocument>();
  app.register_action<SaveDocumentAs>();
  app.register_action<SaveDocumentAsNuvMarkdown>();
  app.register_action<RenameDocument>();
  app.register_action<ExportDocumentPdf>();
  app.register_action<ExportDocumentRtf>();
  app.register_action<ExportDocumentDocx>();
  app.register_action<ExportDocumentEpub>();
  app.register_action<ExportDocumentHtml>();
  app.register_action<ExportDocumentNuvPackage>();
  app.register_action<PrintDocument>();
  app.register_action<Undo>();
  app.register_action<Redo>();
  app.register_action<SetCodeBlock>();
  app.register_action<TableOfContents>();
  app.register_action<ExtendSelectionUp>();
  app.register_action<ExtendSelectionDown>();
  app.register_action<Find>();
  app.register_action<FindNext>();
  app.register_action<FindPrevious>();
  app.register_action<ZoomIn>();
  app.register_action<ZoomOut>();
  app.register_action<ToggleFocusMode>();
  app.register_action<ExitFocusMode>();
  app.register_action<EnterEditMode>();
  app.register_action<EnterReadingMode>();
  app.register_action<NavigationBack>();
  app.register_action<NavigationForward>();
  app.register_action<OpenReadingActions>();
  app.register_action<OpenLocalFeedback>();
  app.register_action<ShowReviewedChanges>();
  app.register_action<OpenSettings>();
  app.register_action<OpenOnboarding>();
  app.register_action<OpenHelp>();
  app.register_action<ShowMainWindow>();
  app.register_action<QuitApplication>();
  app.register_action<OpenSupport>();
  app.register_action<OpenPrivacyPolicy>();
}

}  // namespace editor_host

namespace nuv::editor_app {

namespace be = block_editor;
namespace eh = editor_host;

// ---- Deferred callbacks -----------------------------------------------------------

void EditorApp::focus_on_next_frame(ui::FocusHandle handle, ui::Window& window, ui::Context<EditorApp>& cx) {
  // The callback runs after this call has returned, so it holds a weak reference and a copy of the
  // focus handle. The pending frame then neither keeps the editor alive nor refers to a local of
  // the caller.
  auto weak = cx.weak_entity();
  window.on_next_frame([weak, handle](ui::Window& w, ui::App& app) {
    // The upgrade is just a liveness test: focus stays where it is if the editor was dropped
    // before the frame came.
    if (weak.upgrade()) handle.focus(w);
    (void)app;
  });
}

// Waits a frame before calling reveal_block. The index is a position and not an identity: it is
// copied now and looked up a frame later, against the blocks as they are then.
void EditorApp::reveal_block_on_next_frame(std::size_t index, ui::Window& window, ui::Context<EditorApp>& cx) {
  auto weak = cx.weak_entity();
  window.on_next_frame([weak, index](ui::Window& w, ui::App& app) {
    weak.update(app, [&](EditorApp& self, ui::Context<EditorApp>& c) { self.reveal_block(index, w, c); });
  });
}

// ---- Key hooks -----------------------------------------------------------------------

void EditorApp::handle_overlay_keys(const ui::KeyDownEvent& event, ui::Window& window, ui::Context<EditorApp>& cx) {
  // The reviewed-changes view and the version compare view own their focus
  // order; Tab moves through their controls and Escape closes them.
  if (!version_compare_open) return;
  // Everything below applies while the version compare view is open. attach_actions installs this
  // hook in the capture phase, so it sees Tab and Escape before the focused element does.
  const std::string& key = event.keystroke.key;
  if (key == "tab") {
    if (event.keystroke.modifiers.shift) window.focus_prev();
    else window.focus_next();
    // Without this the focused element would receive the same Tab after the focus had already
    // moved.
    cx.stop_propagation();
  } else if (key == "escape") {
    close_version_compare(window, cx);
    cx.stop_propagation();
  }
}

// Closing takes three steps: clear the flag, give the focus back to the document, ask for a
// redraw. render reads the flag to choose the root's key context, so the redraw is also what
// brings the normal key bindings back.
void EditorApp::close_version_compare(ui::Window& window, ui::Context<EditorApp>& cx) {
  version_compare_open = false;
  // The focus has to land on something that takes keys in the current view: the source editor in
  // Source mode, otherwise the root element, which tracks focus_handle.
  if (view_mode == ViewMode::Source) source_editor.read(cx.app()).focus_handle().focus(window);
  else focus_handle.focus(window);
  cx.notify();
}

void EditorApp::handle_reading_focus_keys(const ui::KeyDownEvent& event, ui::Window& window,
                                          ui::Context<EditorApp>& cx) {
  // Tab moves the focus between controls just while the document is read: not while editing is
  // enabled, not in focus mode, and not unless the root itself has the focus. is_focused is the
  // exact test, so a Tab that bubbles up from a focused child is left alone.
  if (event.keystroke.key != "tab" || editing_enabled || focus_mode || !focus_handle.is_focused(window)) return;
  if (event.keystroke.modifiers.shift) window.focus_prev();
  else window.focus_next();
  cx.stop_propagation();
}

// ---- The root element ------------------------------------------------------------------

namespace {

// A bubble-phase handler that calls an installed hook, or nothing.
template <class A>
ui::Div hook_action(ui::Div root, ui::WeakEntity<EditorApp> weak, EditorAppHooks::Command EditorAppHooks::*member) {
  // The hook is looked up when the action fires and not when the element is built, so a hook
  // installed or replaced later takes effect without a new render. An unset member makes the
  // action do nothing; unlike the settings handler further down, this one does not call propagate
  // in that case.
  return std::move(root).on_action<A>([weak, member](const A&, ui::Window& window, ui::App& app) {
    weak.update(app, [&](EditorApp& self, ui::Context<EditorApp>& cx) {
      if (auto* hooks = app.try_global<EditorAppHooks>(); hooks && hooks->*member) (hooks->*member)(self, window, cx);
    });
  });
}

}  // namespace

// Takes the root by value and hands it back with its handlers. Each builder call consumes the
// element, so each stage has to assign the result to root again. The handlers hold a weak
// reference, because the element tree must not own the editor that renders it.
ui::Div EditorApp::attach_actions(ui::Div root, ui::Context<EditorApp>& cx) {
  auto weak = cx.weak_entity();
  // Wraps a member function taking (window, cx) as an action handler. The action parameter is
  // generic because the value is ignored, so one wrapper serves both Undo and Redo.
  auto method = [weak](auto fn) {
    return [weak, fn](const auto&, ui::Window& window, ui::App& app) {
      weak.update(app, [&](EditorApp& self, ui::Context<EditorApp>& c) { (self.*fn)(window, c); });
    };
  };
  // Capture phase: the key hooks, in this order: onboarding keys, the
  // reading-lock typing hint, the overlay keys.
  root = std::move(root)
             .capture_key_down([weak](const ui::KeyDownEvent& e, ui::Window& window, ui::App& app) {
               // The hook decides by itself whether to stop the key; nothing is returned to this
               // handler.
               weak.update(app, [&](EditorApp& self, ui::Context<EditorApp>& c) {
                 if (auto* hooks = app.try_global<EditorAppHooks>(); hooks && hooks->handle_onboarding_key)
                   hooks->handle_onboarding_key(self, e, window, c);
               });
             })
             .capture_key_down([weak](const ui::KeyDownEvent& e, ui::Window& window, ui::App& app) {
               weak.update(app, [&](EditorApp& self, ui::Context<EditorApp>& c) {
                 // The lock hint: typing into a locked document is stopped
                 // and the hint to unlock is shown.
                 if (self.editing_enabled || self.preparing_update) return;
                 // Two questions are answered separately: would this key change text, and is the
                 // focus inside the document. The key is stopped only if both hold, so typing in a
                 // field outside the document still works while it is locked.
                 const ui::Keystroke& k = e.keystroke;
                 bool edits = false;
                 if (k.modifiers.control || k.modifiers.platform) {
                   // With Control or the platform key held, paste is the one chord counted as an
                   // edit, so copying with Ctrl+C stays available in a locked document.
                   edits = k.key == "v";
                 } else if (k.key == "space" || k.key == "delete" || k.key == "backspace" ||
                            (k.key == "enter" && self.view_mode == ViewMode::Source)) {
                   // These keys are matched by name because Delete and Backspace need not carry a
                   // printable character. Enter counts in Source view; elsewhere it falls to the
                   // character test below, where a line break (10) is under 32 and does not count.
                   edits = true;
                 } else if (k.key_char) {
                   // Any byte that is not a control code counts as typing. The unsigned type
                   // matters: the first byte of an accented letter in UTF-8, such as 0xC3, is 195
                   // here and passes, while as a signed char it would be negative and fail. Tab
                   // (9) and 127 do not count.
                   for (unsigned char ch : *k.key_char)
                     if (ch >= 32 && ch != 127) edits = true;
                 }
                 // The page header and footer texts are the document's too.
                 bool in_document = self.focus_handle.is_focused(window) ||
                                    self.source_editor.read(app).focus_handle().contains_focused(window);
                 // Either field may be unset, so the handle is tested before it is read.
                 for (const auto* field : {&self.header_input, &self.footer_input})
                   if (*field && field->read(app).focus_handle.contains_focused(window)) in_document = true;
                 // contains_focused also matches when the focus is on an element nested in the
                 // block, which an exact is_focused test would miss.
                 for (const auto& b : self.block_editors)
                   if (b.read(app).focus_handle.contains_focused(window)) in_document = true;
                 if (!edits || !in_document) return;
                 self.show_read_only_feedback(c);
                 // This runs in the capture phase, so stopping here keeps the key from reaching
                 // the focused editor at all.
                 c.stop_propagation();
               });
             })
             .capture_key_down([weak](const ui::KeyDownEvent& e, ui::Window& window, ui::App& app) {
               weak.update(app, [&](EditorApp& self, ui::Context<EditorApp>& c) { self.handle_overlay_keys(e, window, c); });
             })
             .on_key_down([weak](const ui::KeyDownEvent& e, ui::Window& window, ui::App& app) {
               // Bound in the bubble phase, unlike the three hooks above: the focused element gets
               // the key first, and this sees what it let through.
               weak.update(app, [&](EditorApp& self, ui::Context<EditorApp>& c) {
                 self.handle_reading_focus_keys(e, window, c);
               });
             })
             .on_drop_paths([](const std::vector<std::string>&) { return true; },
                            [weak](const std::vector<std::string>& paths, ui::Window& window, ui::App& app) {
                              // The predicate above accepts any drop, so open_dropped_file has to
                              // cope with whatever list of paths arrives.
                              weak.update(app, [&](EditorApp& self, ui::Context<EditorApp>& c) {
                                self.open_dropped_file(paths, window, c);
                              });
                            });

  // Capture phase: the selection actions extend the window's selection over
  // blocks before the focused block editor sees them; when that does not
  // apply they go on to the block editor.
  auto extend = [weak](std::uint8_t unit, bool forward) {
    // The unit is a code shared with the extend_block_selection hook: 0 for left and right, 1 for
    // up and down, 2 for line start and end, 3 for document start and end. SelectHome, for
    // example, becomes unit 2 with forward false. Renumbering needs a matching change in the hook.
    return [weak, unit, forward](const auto&, ui::Window& window, ui::App& app) {
      // Stays false when the editor is gone, when no hook is installed, or when the hook declines,
      // and all three let the action travel on.
      bool handled = false;
      weak.update(app, [&](EditorApp& self, ui::Context<EditorApp>& c) {
        if (auto* hooks = app.try_global<EditorAppHooks>(); hooks && hooks->extend_block_selection)
          handled = hooks->extend_block_selection(self, unit, forward, window, c);
      });
      // The outcome is stated both ways: a handled action must not also move the selection inside
      // the focused block, and an unhandled one must still get there.
      if (handled) app.stop_propagation();
      else app.propagate();
    };
  };
  root = std::move(root)
             .capture_action<be::SelectLeft>(extend(0, false))
             .capture_action<be::SelectRight>(extend(0, true))
             .capture_action<be::SelectHome>(extend(2, false))
             .capture_action<be::SelectEnd>(extend(2, true))
             .capture_action<be::SelectDocumentStart>(extend(3, false))
             .capture_action<be::SelectDocumentEnd>(extend(3, true))
             .capture_action<eh::ExtendSelectionUp>(extend(1, false))
             .capture_action<eh::ExtendSelectionDown>(extend(1, true));
  // A list kind asked with a selection across blocks converts its paragraphs.
  auto to_list = [weak](nd::BlockType type) {
    // Works like extend above: the hook reports whether it converted a selection, and only then is
    // the action stopped. The list type is captured by value, since the handler runs long after
    // this function has returned.
    return [weak, type](const auto&, ui::Window&, ui::App& app) {
      bool handled = false;
      weak.update(app, [&](EditorApp& self, ui::Context<EditorApp>& c) {
        if (auto* hooks = app.try_global<EditorAppHooks>(); hooks && hooks->convert_selection_to_list)
          handled = hooks->convert_selection_to_list(self, type, c);
      });
      if (handled) app.stop_propagation();
      else app.propagate();
    };
  };
  // Bound in the capture phase so that a selection across blocks is tried first. If it is not
  // converted, the focused block editor still receives the action and can apply it to its own
  // block.
  root = std::move(root)
             .capture_action<be::SetBulletList>(to_list(nd::BlockType::bullet_list(0)))
             .capture_action<be::SetOrderedList>(to_list(nd::BlockType::ordered_list(0, 1)))
             .capture_action<be::SetTaskList>(to_list(nd::BlockType::task_list(0, std::nullopt, false)));

  // Bubble phase: the window's own commands.
  root = std::move(root)
             .on_action<eh::Undo>(method(&EditorApp::undo))
             .on_action<eh::Redo>(method(&EditorApp::redo))
             .on_action<eh::OpenRecentDocument>([weak](const eh::OpenRecentDocument& a, ui::Window& window, ui::App& app) {
               weak.update(app, [&](EditorApp& self, ui::Context<EditorApp>& c) {
                 // This action carries data, the path to open, which is why it cannot go through
                 // hook_action: that helper discards the action value.
                 if (auto* hooks = app.try_global<EditorAppHooks>(); hooks && hooks->open_recent_document)
                   hooks->open_recent_document(self, a.path.string(), true, false, window, c);
               });
             })
             .on_action<eh::SaveDocumentAs>([weak](const eh::SaveDocumentAs&, ui::Window& window, ui::App& app) {
               weak.update(app, [&](EditorApp& self, ui::Context<EditorApp>& c) {
                 // Both save-as commands share one dialog hook. The first flag tells them apart:
                 // false here, true for the Nuv Markdown variant.
                 if (auto* hooks = app.try_global<EditorAppHooks>(); hooks && hooks->show_save_as_dialog)
                   hooks->show_save_as_dialog(self, false, false, window, c);
               });
             })
             .on_action<eh::SaveDocumentAsNuvMarkdown>(
                 [weak](const eh::SaveDocumentAsNuvMarkdown&, ui::Window& window, ui::App& app) {
                   weak.update(app, [&](EditorApp& self, ui::Context<EditorApp>& c) {
                     if (auto* hooks = app.try_global<EditorAppHooks>(); hooks && hooks->show_save_as_dialog)
                       hooks->show_save_as_dialog(self, true, false, window, c);
                   });
                 })
             .on_action<eh::FindNext>([weak](const eh::FindNext&, ui::Window& window, ui::App& app) {
               weak.update(app, [&](EditorApp& self, ui::Context<EditorApp>& c) {
                 // One hook searches in both directions; the flag is false for the next match and
                 // true for the previous one.
                 if (auto* hooks = app.try_global<EditorAppHooks>(); hooks && hooks->find_next)
                   hooks->find_next(self, false, window, c);
               });
             })
             .on_action<eh::FindPrevious>([weak](const eh::FindPrevious&, ui::Window& window, ui::App& app) {
               weak.update(app, [&](EditorApp& self, ui::Context<EditorApp>& c) {
                 if (auto* hooks = app.try_global<EditorAppHooks>(); hooks && hooks->find_next)
                   hooks->find_next(self, true, window, c);
               });
             })
             .on_action<eh::EnterEditMode>([weak](const eh::EnterEditMode&, ui::Window& window, ui::App& app) {
               weak.update(app, [&](EditorApp& self, ui::Context<EditorApp>& c) {
                 // Entering and leaving edit mode are the same request with a flag, true to unlock
                 // and false to return to reading. Nothing here touches editing_enabled, so the
                 // hook is what carries out or refuses the change.
                 if (auto* hooks = app.try_global<EditorAppHooks>(); hooks && hooks->request_edit_unlock)
                   hooks->request_edit_unlock(self, true, window, c);
               });
             })
             .on_action<eh::EnterReadingMode>([weak](const eh::EnterReadingMode&, ui::Window& window, ui::App& app) {
               weak.update(app, [&](EditorApp& self, ui::Context<EditorApp>& c) {
                 if (auto* hooks = app.try_global<EditorAppHooks>(); hooks && hooks->request_edit_unlock)
                   hooks->request_edit_unlock(self, false, window, c);
               });
             });
  using H = EditorAppHooks;
  // From here on each line pairs an action type with the hook field that serves it. hook_action
  // accepts fields of type Command, called with the editor, window and context; a hook that needs
  // further arguments has to be bound by hand, as above.
  root = hook_action<eh::NewDocument>(std::move(root), weak, &H::new_document_with_prompt);
  root = hook_action<eh::OpenDocument>(std::move(root), weak, &H::show_open_dialog);
  root = hook_action<eh::OpenRemoteDocument>(std::move(root), weak, &H::show_open_link_dialog);
  root = hook_action<eh::ImportDocument>(std::move(root), weak, &H::import_office_document);
  root = hook_action<eh::SaveDocument>(std::move(root), weak, &H::save_document);
  root = hook_action<eh::RenameDocument>(std::move(root), weak, &H::rename_document);
  root = hook_action<eh::ExportDocumentPdf>(std::move(root), weak, &H::export_pdf);
  root = hook_action<eh::ExportDocumentRtf>(std::move(root), weak, &H::export_rtf);
  root = hook_action<eh::ExportDocumentDocx>(std::move(root), weak, &H::export_docx);
  root = hook_action<eh::ExportDocumentEpub>(std::move(root), weak, &H::export_epub);
  root = hook_action<eh::ExportDocumentHtml>(std::move(root), weak, &H::export_html);
  root = hook_action<eh::ExportDocumentNuvPackage>(std::move(root), weak, &H::export_package);
  root = hook_action<eh::PrintDocument>(std::move(root), weak, &H::start_print);
  root = hook_action<eh::SetCodeBlock>(std::move(root), weak, &H::set_code_block);
  root = hook_action<eh::TableOfContents>(std::move(root), weak, &H::open_contents_dialog);
  root = hook_action<eh::Find>(std::move(root), weak, &H::open_find);
  root = hook_action<eh::ZoomIn>(std::move(root), weak, &H::zoom_in);
  root = hook_action<eh::ZoomOut>(std::move(root), weak, &H::zoom_out);
  root = hook_action<eh::ToggleFocusMode>(std::move(root), weak, &H::toggle_focus_mode);
  root = hook_action<eh::ExitFocusMode>(std::move(root), weak, &H::exit_focus_mode);
  root = hook_action<eh::NavigationBack>(std::move(root), weak, &H::navigate_back);
  root = hook_action<eh::NavigationForward>(std::move(root), weak, &H::navigate_forward);
  root = hook_action<eh::OpenReadingActions>(std::move(root), weak, &H::open_reading_actions);
  root = hook_action<eh::OpenLocalFeedback>(std::move(root), weak, &H::open_local_feedback);
  root = hook_action<eh::ShowReviewedChanges>(std::move(root), weak, &H::show_reviewed_changes);
  root = hook_action<eh::OpenHelp>(std::move(root), weak, &H::open_user_guide);
  // Settings and onboarding: a window takes them only when it has a handler
  // installed; otherwise they go on to the application's own handler.
  for (auto [setter, member] : {std::pair{0, &H::open_settings}, std::pair{1, &H::open_onboarding}}) {
    // Takes no action argument, so one body can serve both OpenSettings and OpenOnboarding.
    auto handler = [weak, member](ui::Window& window, ui::App& app) {
      auto* hooks = app.try_global<EditorAppHooks>();
      if (!hooks || !(hooks->*member)) {
        // The check comes before the editor is updated because an action with no window handler
        // has to be passed on explicitly; returning without this call would leave the
        // application's own handler unreached.
        app.propagate();
        return;
      }
      weak.update(app, [&](EditorApp& self, ui::Context<EditorApp>& c) { (hooks->*member)(self, window, c); });
    };
    // The action type is a template argument and must be fixed at compile time, while the loop
    // variable is a run-time value. The branch bridges the two: 0 binds OpenSettings, 1 binds
    // OpenOnboarding, and a small lambda drops the typed action.
    if (setter == 0)
      root = std::move(root).on_action<eh::OpenSettings>(
          [handler](const eh::OpenSettings&, ui::Window& w, ui::App& a) { handler(w, a); });
    else
      root = std::move(root).on_action<eh::OpenOnboarding>(
          [handler](const eh::OpenOnboarding&, ui::Window& w, ui::App& a) { handler(w, a); });
  }
  // Runs last, so the hook receives a root that already carries all the handlers above. Its result
  // replaces root, so it must return the element it was given, extended or not.
  if (auto* hooks = cx.app().try_global<EditorAppHooks>(); hooks && hooks->attach_root_actions)
    root = hooks->attach_root_actions(*this, std::move(root), cx);
  return root;
}

// ---- Render -------------------------------------------------------------------------------

ui::AnyElement EditorApp::render_blocks(ui::Window& window, ui::Context<EditorApp>& cx) {
  (void)window;
  (void)cx;
  *rows_ = &block_editors;
  // The list state is created once and kept between renders. Its row callback outlives this call,
  // so it captures rows_ and not the editor, and reaches the current blocks through the pointer
  // stored there at the start of each render.
  if (!list_state_) {
    auto rows = rows_;
    list_state_.emplace(block_editors.size(), ui::ListAlignment::Top, 400.0f,
                        [rows](std::size_t ix, ui::Window&, ui::App&) -> ui::AnyElement {
                          const std::vector<BlockEditorHandle>* editors = *rows;
                          // The list may ask for a row by an index from before blocks were
                          // removed. An empty element answers that, and also a pointer that is not
                          // set.
                          if (!editors || ix >= editors->size()) return ui::div();
                          return ui::div().w_full().child(ui::view((*editors)[ix]));
                        });
  }
  // The state is reset only when the number of blocks differs. If 12 blocks are replaced by 12
  // others it is kept, and the new editors still appear because the callback reads them through
  // rows_.
  if (list_state_->item_count() != block_editors.size()) list_state_->reset(block_editors.size());
  return ui::list(*list_state_).w_full().flex_grow(1);
}

// Builds the tree from the outside in: the root with its identity, key context and focus, then the
// handlers, then one canvas, then whatever surrounds it. Tracking focus_handle on the root is what
// lets the focus tests in the key hooks refer to the window as a whole.
ui::AnyElement EditorApp::render(ui::Window& window, ui::Context<EditorApp>& cx) {
  ui::Div root = ui::div()
                     .id(std::string(kRootId))
                     .key_context(std::string(version_compare_open ? kVersionCompareKeyContext : kKeyContext))
                     .track_focus(focus_handle)
                     .size_full()
                     .flex_col();
  root = attach_actions(std::move(root), cx);
  ui::AnyElement canvas;
  auto* hooks = cx.app().try_global<EditorAppHooks>();
  std::optional<ui::AnyElement> diagram_editor;
  // The canvas has three sources in order of priority. The diagram editor wins if its hook returns
  // an element; an empty result means none is open and falls through to the document hook, and
  // without that to the built-in block list.
  if (hooks && hooks->render_diagram_editor) diagram_editor = hooks->render_diagram_editor(*this, window, cx);
  if (diagram_editor)
    canvas = std::move(*diagram_editor);
  else if (hooks && hooks->render_document)
    canvas = hooks->render_document(*this, window, cx);
  else
    canvas = render_blocks(window, cx);
  // The window chrome, when installed, draws everything around the canvas.
  if (hooks && hooks->render_frame) return std::move(root).child(hooks->render_frame(*this, std::move(canvas), window, cx));
  // Reached when no frame hook is installed: the canvas is shown with a plain status line under
  // it, so status messages remain visible.
  return std::move(root)
      .child(std::move(canvas))
      .child(ui::div().id("status-line").child(status_message));
}

// For callers that have the editor but no window at hand; the window is found again through the id
// stored in the editor. Without the hook the call does nothing.
void remember_reading_position(EditorApp& e, ui::Context<EditorApp>& cx) {
  const auto* hooks = cx.app().try_global<EditorAppHooks>();
  if (!hooks || !hooks->remember_reading_position) return;
  // The lookup can come back null, for instance for a window that is no longer there, and then no
  // position is recorded.
  if (ui::Window* window = cx.app().window(e.window_id)) hooks->remember_reading_position(e, *window, cx);
}

}  // namespace nuv::editor_app
