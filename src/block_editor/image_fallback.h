// The card an image block shows where its picture cannot be: the image's
// short name (the whole source in a tooltip), why it is missing and, in an
// editable block, a "Choose file…" button that asks the window to replace
// the image.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "block_editor/block_editor.h"
#include "theme/palette.h"

namespace image_fallback {

inline constexpr std::string_view kChooseFile = "Choose file\u2026";
inline constexpr std::string_view kChooseFileTooltip =
    "Choose a local file to replace this image; the original file is kept";

// Side padding of a card `width` px wide.
float side_padding(float width);

// Builds the card. `replace_focus` is given only for editable blocks; the
// card's button then tracks it. `app` outlives the element (the card
// schedules one update of its block after it was laid out).
platform::ui::AnyElement render_fallback(const theme::InterfacePalette& palette,
                                         platform::ui::WeakEntity<block_editor::BlockEditor> editor,
                                         platform::ui::EntityId editor_id, platform::ui::App& app, std::string source,
                                         std::string label, std::string reason,
                                         std::optional<platform::ui::FocusHandle> replace_focus,
                                         std::pair<float, float> size);

}  // namespace image_fallback
