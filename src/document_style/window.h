// How a style reaches an editor window: what the window is asked for, and
// the steps of applying, installing and matching a style. The window itself
// (EditorApp) implements StyleWindow; these functions hold the order of the
// steps so that every window applies a style the same way.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "document_style/document_style.h"
#include "document_style/library.h"

namespace document_style {

inline constexpr std::string_view kChangingDocumentStyle = "Changing the document style";

class StyleWindow {
 public:
  virtual ~StyleWindow() = default;
  // The edit gate for a style change with this label; false when refused
  // (the gate has set the status message then).
  virtual bool ensure_editable(std::string_view label) = 0;
  virtual void set_style_association_id(std::string id) = 0;
  // Copies the installed form of the style (installed_style) into the window.
  virtual void install_document_style(const DocumentStyle& style) = 0;
  virtual void apply_document_style_to_blocks() = 0;
  virtual void refresh_source_after_style_change() = 0;
  virtual void notify() = 0;
};

// The settings window's apply: gate, association "default", install into the
// window and its blocks, refresh the source, redraw. False (and nothing
// changed) when the gate refuses. The style-embedded flag is not touched.
bool apply_document_style(StyleWindow& window, DocumentStyle style);

// The style as a window holds it: family normalised, base size clamped to
// 10..32 (a NaN size becomes 14); preset and role overrides as they are.
DocumentStyle installed_style(const DocumentStyle& style);

// The id of the first library entry (in library order) whose installed form
// equals the window's style, or none.
std::optional<std::string> matching_user_style_id(const UserStyleLibrary& library, const DocumentStyle& window_style);

}  // namespace document_style
