// The one event type a block editor sends to its window: announcements of
// changes the block already made to itself and requests only the window can
// carry out. Each variant has a fixed number (6 to 45, in declaration order);
// offsets are byte offsets into the emitting block's text, x and y window
// pixels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "platform/ui/scene.h"

namespace block_editor {

namespace events {
struct TypingRefused {};
// `extend`: a Shift+click, which extends the window's selection from where
// it was, in this block or another.
struct PointerSelectionStarted {
  uint64_t anchor = 0, head = 0;
  bool extend = false;
};
struct PointerDragged { float x = 0, y = 0; };
struct PointerReleased {};
struct CopySelection {};
struct CutSelection {};
struct TypeOverDocumentSelection { std::string text; };
struct PasteText { std::string text; };
struct SelectAllBlocks {};
struct ClearDocumentSelection {};
struct SplitBlock { uint64_t offset = 0; };
struct InsertParagraphBelow {};
struct DeleteBlock {};
struct MergeWithPrevious {};
struct CaretExitUp { float x = 0; };
struct CaretExitDown { float x = 0; };
struct MoveToDocumentStart {};
struct MoveToDocumentEnd {};
struct CaretPageUp { float x = 0; };
struct CaretPageDown { float x = 0; };
struct OpenLink { std::string url; };
struct OpenFootnote { std::string label; };
struct ReturnFromFootnote {};
struct EditDiagram {};
struct ExportDiagram { uint8_t format = 0; };      // 0 SVG, 1 PNG
struct SetDiagramLayout { uint8_t preference = 0; };  // 0 preserve direction, 1 adapt to page
struct MermaidEditStarted {};
struct ShowMermaidErrorInSource { uint64_t line = 1, column = 1; };
// The viewer's image: a path, a URI, embedded bytes, SVG text or a rendered picture.
struct OpenViewer { platform::ui::ImageSource source; std::string title; float width = 0, height = 0; };
struct MermaidSourceChanged { std::string text; };
struct MermaidEditFinished {};
struct OpenMermaidHelp {};
struct ToggleTask {};
struct ChangeListIndent { bool indent = true; };
struct SetImageWidth { std::optional<uint8_t> width_percent; };
struct ReplaceImage {};
struct ImageLayoutChanged {};
struct TableCellFocused { uint64_t row = 0, column = 0; };
struct TextChanged {};
struct InputRuleTriggered {};
}  // namespace events

using BlockEditorEvent = std::variant<
    events::TypingRefused, events::PointerSelectionStarted, events::PointerDragged, events::PointerReleased,
    events::CopySelection, events::CutSelection, events::TypeOverDocumentSelection, events::PasteText,
    events::SelectAllBlocks, events::ClearDocumentSelection, events::SplitBlock, events::InsertParagraphBelow,
    events::DeleteBlock, events::MergeWithPrevious, events::CaretExitUp, events::CaretExitDown,
    events::MoveToDocumentStart, events::MoveToDocumentEnd, events::CaretPageUp, events::CaretPageDown,
    events::OpenLink, events::OpenFootnote, events::ReturnFromFootnote, events::EditDiagram, events::ExportDiagram,
    events::SetDiagramLayout, events::MermaidEditStarted, events::ShowMermaidErrorInSource, events::OpenViewer,
    events::MermaidSourceChanged, events::MermaidEditFinished, events::OpenMermaidHelp, events::ToggleTask,
    events::ChangeListIndent, events::SetImageWidth, events::ReplaceImage, events::ImageLayoutChanged,
    events::TableCellFocused, events::TextChanged, events::InputRuleTriggered>;

static_assert(std::variant_size_v<BlockEditorEvent> == 40);

// The variant's number (6 to 45).
inline int event_number(const BlockEditorEvent& e) { return static_cast<int>(e.index()) + 6; }

// Edit events pass the window's edit gate: 11, 12, 13, 16, 17, 18, 19, 32, 35, 38, 40 and 44.
bool is_edit_event(const BlockEditorEvent& e);

}  // namespace block_editor
