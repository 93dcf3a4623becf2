// Giving a list item its original list level back in the Markdown source,
// one level at a time, before its original text is restored. Every step is
// checked by parsing the result again; a source that no longer matches the
// window's blocks is refused rather than guessed at.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "nuv_document/block.h"
#include "nuv_document/lib.h"

namespace review::list_indent {

inline constexpr std::string_view kBlocksDoNotMatch = "list blocks no longer match their Markdown source";
inline constexpr std::string_view kIndentationUnavailable = "the original list indentation is no longer available";
inline constexpr std::string_view kStructureChanged = "restoring list indentation changed the document structure";
inline constexpr std::string_view kProjectionMismatch = "restored list no longer matches its Markdown projection";

struct NothingToDo {
  bool operator==(const NothingToDo&) const = default;
};
struct RestoreError {
  std::string message;
  bool operator==(const RestoreError&) const = default;
};
struct RestoredSource {
  std::string text;
  bool operator==(const RestoredSource&) const = default;
};
using RestoreOutcome = std::variant<NothingToDo, RestoreError, RestoredSource>;

// `working` holds the restored block at `block`; on success it is replaced
// by the blocks of the new source.
RestoreOutcome restore_list_indentation(std::string_view source, std::span<const nuv_document::BlockData> current,
                                        std::vector<nuv_document::BlockData>& working, std::size_t block,
                                        nuv_document::ParseMode mode);

}  // namespace review::list_indent
