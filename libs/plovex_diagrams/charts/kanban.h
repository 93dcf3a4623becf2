// Kanban boards: an indented outline of columns and cards, cards with
// optional metadata written @{key: value, ...}.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "plovex_diagrams/error.h"
#include "plovex_diagrams/scene.h"

namespace plovex_diagrams::kanban {

// The values run from most to least urgent, so comparing two priorities with < puts the more
// urgent one first: VeryHigh is 0 and VeryLow is 4.
enum class KanbanPriority : std::uint8_t { VeryHigh = 0, High = 1, Medium = 2, Low = 3, VeryLow = 4 };

struct KanbanCard {
  std::string id;
  std::string label;
  // An unset optional means the entry is absent, which operator== tells apart from a present but
  // empty string.
  std::optional<std::string> assigned;
  std::optional<std::string> ticket;
  std::optional<KanbanPriority> priority;
  bool operator==(const KanbanCard&) const = default;
};

struct KanbanColumn {
  std::string id;
  std::string label;
  std::vector<KanbanCard> cards;
  // Compares the cards in order too, so the same cards in another order make two columns unequal.
  bool operator==(const KanbanColumn&) const = default;
};

struct KanbanBoard {
  std::vector<KanbanColumn> columns;
  bool operator==(const KanbanBoard&) const = default;
};

struct KanbanBox {
  double cx = 0, cy = 0, width = 0, height = 0;
  bool operator==(const KanbanBox&) const = default;
};

// One type serves cards and columns alike. A default-constructed region is a Card with zero-sized
// boxes, so check kind before using header.
struct KanbanRegion {
  enum class Kind : std::uint8_t { Card = 0, Column = 1 };
  Kind kind = Kind::Card;
  std::string id;
  KanbanBox box;
  KanbanBox header;  // columns only
  bool operator==(const KanbanRegion&) const = default;
};

struct ItemText {
  std::string id;
  std::string label;
  bool operator==(const ItemText&) const = default;
};

// A failure comes back inside the expected, so test the result before reading the board.
std::expected<KanbanBoard, ParseError> parse(std::string_view text);
ItemText parse_item_text(std::string_view text);
// "Very High" ... "Very Low".
std::string_view priority_name(KanbanPriority p);
std::string card_meta_line(const KanbanCard& card);
std::pair<Scene, std::vector<KanbanRegion>> render(const KanbanBoard& board, const RenderOptions& options);
Scene render_scene(const KanbanBoard& board, const RenderOptions& options);

}  // namespace plovex_diagrams::kanban
