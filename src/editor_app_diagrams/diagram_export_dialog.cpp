/*
 * Builds the export dialog's state and derives from it what the dialog shows and asks for: option
 * rows, title, save label, focus order and the save dialog request. Format, appearance, background
 * and scale share the single options value, so they are read through the mermaid_export helpers
 * and a change rebuilds the value whole. While busy is set the options are frozen;
 * report_export_failure releases them again. Nothing is stored here: the caller owns the state and
 * passes it to every call.
 */
#include "editor_app_diagrams/diagram_export_dialog.h"

namespace editor_app_diagrams {

namespace {

using mermaid_export::DiagramExportOptions;

bool is_png(const DiagramExportDialogState& s) { return mermaid_export::export_is_png(s.options); }

// Inverse of kScales in set_diagram_export_option: 1 gives 0 and 4 gives 2. Any other scale falls
// to 1, the 2x button, so the row always has one button selected.
std::size_t scale_index(std::uint8_t scale) { return scale == 1 ? 0 : scale == 4 ? 2 : 1; }

}  // namespace

DiagramExportDialogState open_diagram_export_state(std::string source,
                                                   std::optional<std::filesystem::path> document_path,
                                                   std::uint64_t dialog_id, std::uint64_t block_id,
                                                   std::uint64_t revision, bool png, bool dark) {
  DiagramExportDialogState s;
  s.source = std::move(source);
  s.document_path = std::move(document_path);
  s.dialog_id = dialog_id;
  s.block_id = block_id;
  s.revision = revision;
  s.options = mermaid_export::make_export_options(png, dark, false, 2);
  return s;
}

bool set_diagram_export_option(DiagramExportDialogState& s, std::string_view key, std::size_t index) {
  if (s.busy) return false;
  // The format is carried over unchanged; no key alters it after opening.
  const bool png = is_png(s);
  bool dark = mermaid_export::export_is_dark(s.options);
  bool transparent = mermaid_export::export_is_transparent(s.options);
  std::uint8_t scale = mermaid_export::export_scale(s.options);
  if (key == "appearance") {
    dark = index == 1;
  } else if (key == "background") {
    transparent = index == 1;
  } else {
    static constexpr std::uint8_t kScales[] = {1, 2, 4};
    // Keeps the array lookup in range. The two-way keys need no such check: index 1 picks Dark or
    // Transparent, any other index the first choice.
    if (index > 2) return false;
    scale = kScales[index];
  }
  s.options = mermaid_export::make_export_options(png, dark, transparent, scale);
  s.message.reset();
  return true;
}

std::vector<ExportOptionButton> option_buttons(const DiagramExportDialogState& s, std::string_view key) {
  std::vector<ExportOptionButton> out;
  const auto add = [&](std::string label, std::size_t index, std::size_t current, std::uint8_t slot_base,
                       std::string_view k) {
    // slot_base plus index must land on the matching ExportControl number: base 4 with index 2
    // gives 6, Scale4. The key stored is the literal passed as k, not the caller's view, so it
    // stays valid after the caller's string is gone.
    out.push_back({std::move(label), index == current, static_cast<ExportControl>(slot_base + index), k, index});
  };
  if (key == "appearance") {
    const std::size_t current = mermaid_export::export_is_dark(s.options) ? 1 : 0;
    add("Light", 0, current, 0, "appearance");
    add("Dark", 1, current, 0, "appearance");
  } else if (key == "background") {
    const std::size_t current = mermaid_export::export_is_transparent(s.options) ? 1 : 0;
    add("Solid background", 0, current, 2, "background");
    add("Transparent", 1, current, 2, "background");
  } else {
    const std::size_t current = scale_index(mermaid_export::export_scale(s.options));
    add("1\u00d7", 0, current, 4, "scale");
    add("2\u00d7", 1, current, 4, "scale");
    add("4\u00d7", 2, current, 4, "scale");
  }
  return out;
}

std::string export_dialog_title(const DiagramExportDialogState& s) {
  return std::string("Export diagram \u00b7 ") + (is_png(s) ? "PNG" : "SVG");
}

std::string_view export_save_label(const DiagramExportDialogState& s) {
  return s.busy ? "Preparing\u2026" : "Save\u2026";
}

ExportControl next_export_focus(const DiagramExportDialogState& s, std::optional<ExportControl> current, bool shift) {
  std::vector<ExportControl> order;
  // Relies on the enum being contiguous with Save last; a control numbered after Save would never
  // get focus.
  for (std::uint8_t k = 0; k <= static_cast<std::uint8_t>(ExportControl::Save); ++k) {
    const auto c = static_cast<ExportControl>(k);
    const bool scale = c == ExportControl::Scale1 || c == ExportControl::Scale2 || c == ExportControl::Scale4;
    if (!scale || is_png(s)) order.push_back(c);
  }
  if (!current) return shift ? order.back() : order.front();
  std::size_t at = 0;
  while (at < order.size() && order[at] != *current) ++at;
  // A focus that is not in the order, such as Scale2 in an SVG export, is treated like no focus.
  if (at == order.size()) return shift ? order.back() : order.front();
  // Adding the size before subtracting keeps the unsigned sum from wrapping: shift on Light in a
  // PNG export gives (0 + 9 - 1) % 9 = 8, Save.
  return shift ? order[(at + order.size() - 1) % order.size()] : order[(at + 1) % order.size()];
}

bool diagram_export_still_current(const DiagramExportDialogState& s, const LiveDiagramState& live) {
  if (live.revision != s.revision) return false;
  // Must come before the next check, which dereferences the live path once the saved one is
  // present. Two untitled documents pass both.
  if (live.document_path.has_value() != s.document_path.has_value()) return false;
  if (s.document_path && *live.document_path != *s.document_path) return false;
  return live.block_present && live.block_is_mermaid && live.block_text == s.source;
}

ExportDestinationRequest export_destination_request(const DiagramExportDialogState& s) {
  ExportDestinationRequest r;
  r.extension = is_png(s) ? "png" : "svg";
  r.filter_name = is_png(s) ? "PNG" : "SVG";
  r.title = "Export diagram as " + r.filter_name;
  std::string stem = "untitled";
  if (s.document_path) {
    const std::u8string u8 = s.document_path->stem().u8string();
    // Copies the UTF-8 bytes into a plain string. Only the last extension is dropped, so
    // "notes.v2.md" gives "notes.v2-diagram.png".
    if (!u8.empty()) stem.assign(reinterpret_cast<const char*>(u8.data()), u8.size());
    if (s.document_path->has_parent_path()) r.start_folder = s.document_path->parent_path();
  }
  r.default_file_name = stem + "-diagram." + r.extension;
  return r;
}

// A null open_dialog is allowed and only builds the status text. The dialog's message stays
// without the prefix that the returned text carries.
std::string report_export_failure(DiagramExportDialogState* open_dialog, std::string_view text) {
  if (open_dialog) {
    open_dialog->busy = false;
    open_dialog->message = std::string(text);
  }
  return std::string(kExportFailedPrefix) + std::string(text);
}

}  // namespace editor_app_diagrams
