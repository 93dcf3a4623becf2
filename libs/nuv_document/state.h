// Names of documents and whether the open document has unsaved changes.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "nuv_document/block.h"

namespace nuv_document::state {

inline constexpr std::string_view kUntitledRich = "untitled.nuv.md";
inline constexpr std::string_view kUntitledPlain = "untitled.md";

bool is_untitled_document_name(std::string_view name);
std::string save_file_name(std::string_view name, bool rich);
// True when the document has unsaved changes. Without a saved text, a named
// document is compared with its file (a file that cannot be read differs).
bool document_differs_from_saved(std::string_view path, std::string_view current_markdown,
                                 std::span<const BlockData> blocks, const std::optional<std::string>& saved);

}  // namespace nuv_document::state
