// The bytes a restore takes back: the source as it stood before the pending
// changes were made keeps every block a reject brings back in the form it had
// (its markers, its quote prefixes, the blank lines around it, its list's
// tightness), which the writer cannot always give again.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "nuv_document/block.h"
#include "nuv_document/lib.h"

namespace review {

struct RestoredBytes {
  std::string text;
  // The blocks it reads as: `working`, with the numbers of counted items
  // that count on from items that came or went.
  std::vector<nuv_document::BlockData> blocks;
};

// The source with the stretches of blocks that rejects replaced written
// from `original`: current blocks (as `parse` of `source` holds them) became
// `working` (but for such numbers), where `origin[j]` names the current block working block j still
// is (none for a block brought back). Each stretch between two blocks that
// stayed, with the gaps around it, is taken from where `original` holds the
// same blocks between the same neighbours. None when a stretch has no such
// place, when a gap held more than blank lines and quote markers that the
// original does not hold too, or when the text would not read back as
// `working` but for such numbers.
std::optional<RestoredBytes> restore_original_bytes(std::string_view source, const nuv_document::ParsedDocument& parse,
                                                  std::span<const nuv_document::BlockData> working,
                                                  std::span<const std::optional<std::size_t>> origin,
                                                  std::string_view original, nuv_document::ParseMode mode);

}  // namespace review
