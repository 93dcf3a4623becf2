// The diagram export dialog's state and the checks between its steps. The
// window keeps at most one state, copies it into every task of an export and
// compares the copy with the live window (revision, document path, the
// exported block and its text) before each step; any change stops the export
// with a message and nothing is written.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mermaid_export/mermaid_export.h"

namespace editor_app_diagrams {

inline constexpr std::string_view kExportChangedBeforeSave =
    "The diagram changed. Close this dialog and start export again.";
inline constexpr std::string_view kExportChangedWhilePreparing = "The diagram changed. Start export again.";
inline constexpr std::string_view kExportChangedWhileChoosing =
    "The diagram changed while choosing the destination. Start export again; no output was written.";
inline constexpr std::string_view kExportFailedPrefix = "Diagram export failed: ";
inline constexpr std::string_view kDiagramExported = "Diagram exported";
inline constexpr std::string_view kExportDirectionNote =
    "Original diagram direction. Page fitting and viewer zoom do not affect export.";

// The nine controls in focus order; the number is the control's focus slot.
enum class ExportControl : std::uint8_t {
  Light = 0, Dark = 1, Solid = 2, Transparent = 3, Scale1 = 4, Scale2 = 5, Scale4 = 6, Cancel = 7, Save = 8,
};

struct DiagramExportDialogState {
  std::string source;                                  // the block's Mermaid text at opening
  std::optional<std::filesystem::path> document_path;  // absent for an untitled document
  std::optional<std::string> message;                  // last failure, cleared by any option change
  std::uint64_t dialog_id = 0;                         // identifies this dialog instance
  std::uint64_t block_id = 0;                          // identity of the exported block editor
  std::uint64_t revision = 0;                          // the window's document revision at opening
  mermaid_export::DiagramExportOptions options = 0;
  bool busy = false;
};

// A new dialog: the asked format, the window's appearance, solid background, scale 2.
DiagramExportDialogState open_diagram_export_state(std::string source,
                                                   std::optional<std::filesystem::path> document_path,
                                                   std::uint64_t dialog_id, std::uint64_t block_id,
                                                   std::uint64_t revision, bool png, bool dark);

// "appearance" (Light, Dark), "background" (Solid background, Transparent) or
// any other key as "scale" (1x, 2x, 4x). Nothing changes while busy; returns
// whether the state changed (the message is then cleared).
bool set_diagram_export_option(DiagramExportDialogState& state, std::string_view key, std::size_t index);

struct ExportOptionButton {
  std::string label;
  bool selected = false;
  ExportControl control = ExportControl::Light;
  std::string_view key;
  std::size_t index = 0;
};
// The buttons of one option row ("appearance", "background" or "scale").
std::vector<ExportOptionButton> option_buttons(const DiagramExportDialogState& state, std::string_view key);

// "Export diagram · PNG" or "· SVG"; the save button's label; the PNG note.
std::string export_dialog_title(const DiagramExportDialogState& state);
std::string_view export_save_label(const DiagramExportDialogState& state);

// The next control for "tab" (previous with shift), wrapping; from no focus
// the first (last). SVG exports skip the scale controls.
ExportControl next_export_focus(const DiagramExportDialogState& state, std::optional<ExportControl> current,
                                bool shift);

// The window as the export sees it when it re-checks.
struct LiveDiagramState {
  std::uint64_t revision = 0;
  std::optional<std::filesystem::path> document_path;
  bool block_present = false;  // the exported block editor is still one of the window's
  bool block_is_mermaid = false;
  std::string_view block_text;
};
bool diagram_export_still_current(const DiagramExportDialogState& state, const LiveDiagramState& live);

// The save dialog: title, filter name, extension and default file name
// (document stem or "untitled", then "-diagram." and the extension) and the
// folder to start in.
struct ExportDestinationRequest {
  std::string title;
  std::string filter_name;
  std::string extension;
  std::string default_file_name;
  std::optional<std::filesystem::path> start_folder;
};
ExportDestinationRequest export_destination_request(const DiagramExportDialogState& state);

// Failure while the dialog is open: not busy, message shown. Returns the status text.
std::string report_export_failure(DiagramExportDialogState* open_dialog, std::string_view text);

}  // namespace editor_app_diagrams
