/*
 * Carries out a style change on a StyleWindow and looks up which library entry a window's style
 * came from. Both use installed_style, so a stored size of 40 still matches a window that holds
 * 32.
 */
#include "document_style/window.h"

#include <algorithm>
#include <cmath>

namespace document_style {

bool apply_document_style(StyleWindow& window, DocumentStyle style) {
  if (!window.ensure_editable(kChangingDocumentStyle)) return false;
  window.set_style_association_id("default");
  window.install_document_style(installed_style(style));
  window.apply_document_style_to_blocks();
  window.refresh_source_after_style_change();
  window.notify();
  return true;
}

DocumentStyle installed_style(const DocumentStyle& style) {
  DocumentStyle out = style;
  out.font_family = normalize_font_family(style.font_family);
  // NaN is tested first because std::clamp would hand it back unchanged.
  out.base_font_size = std::isnan(style.base_font_size) ? 14.0f : std::clamp(style.base_font_size, 10.0f, 32.0f);
  return out;
}

std::optional<std::string> matching_user_style_id(const UserStyleLibrary& library, const DocumentStyle& window_style) {
  for (const UserDocumentStyle& entry : library.entries())
    if (installed_style(entry.style) == window_style) return entry.id;
  return std::nullopt;
}

}  // namespace document_style
