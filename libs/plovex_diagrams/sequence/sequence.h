// Sequence diagrams: the reader of the statement language, the one-pass
// layout (columns, rows, frames, activation bars) and the renderer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "plovex_diagrams/error.h"
#include "plovex_diagrams/scene.h"
#include "plovex_diagrams/text_measure.h"
#include "plovex_diagrams/tokens.h"

namespace plovex_diagrams::sequence {

// Against hostile texts: statements (messages, notes, activations and blocks
// at every level) and participants per diagram. Block nesting is bounded by
// limits::kMaxNestingDepth.
inline constexpr std::size_t kMaxStatements = 20000;
inline constexpr std::size_t kMaxParticipants = 2000;

// ---------------------------------------------------------------- model

enum class ParticipantKind : std::uint8_t { Participant = 0, Actor = 1 };
enum class SequenceLineStyle : std::uint8_t { Solid = 0, Dashed = 1 };
enum class SequenceArrowHead : std::uint8_t { Arrow = 0, OpenArrow = 1, Cross = 2, NoHead = 3 };
enum class SequenceBlockKind : std::uint8_t { Loop = 0, Alt = 1, Opt = 2, Par = 3, Critical = 4, Break = 5 };

// The keyword of a block kind ("loop", "alt", ...).
std::string_view fmt(SequenceBlockKind k);

struct SequenceParticipant {
  std::string id;
  std::string label;
  ParticipantKind kind = ParticipantKind::Participant;
  // A participant box whose label is `label`.
  static SequenceParticipant make(std::string id, std::string label);
  bool operator==(const SequenceParticipant&) const = default;
};

struct Autonumber {
  std::uint32_t start = 1;
  std::uint32_t step = 1;
  bool operator==(const Autonumber&) const = default;
};

struct SequenceMessage {
  std::string from, to;
  std::optional<std::string> text;
  SequenceLineStyle line = SequenceLineStyle::Solid;
  SequenceArrowHead head = SequenceArrowHead::Arrow;
  bool activate_target = false;
  bool deactivate_source = false;
  bool operator==(const SequenceMessage&) const = default;
};

struct NotePlacement {
  enum class Kind : std::uint8_t { LeftOf = 0, RightOf = 1, Over = 2 };
  Kind kind = Kind::Over;
  std::vector<std::string> ids;  // one id for LeftOf and RightOf
  bool operator==(const NotePlacement&) const = default;
};

struct SequenceNote {
  NotePlacement placement;
  std::string text;  // "\n" pairs already turned into line feeds
  bool operator==(const SequenceNote&) const = default;
};

struct SequenceActivation {
  std::string id;
  bool active = true;
  bool operator==(const SequenceActivation&) const = default;
};

struct SequenceBlock;
using SequenceItem = std::variant<SequenceMessage, SequenceNote, SequenceActivation, SequenceBlock>;

struct BlockSection {
  std::optional<std::string> label;
  std::vector<SequenceItem> items;
  bool operator==(const BlockSection&) const;
};

struct SequenceBlock {
  SequenceBlockKind kind = SequenceBlockKind::Loop;
  std::optional<std::string> label;
  std::vector<BlockSection> sections;  // at least one
  bool operator==(const SequenceBlock&) const = default;
};

struct SequenceDiagram {
  std::vector<SequenceParticipant> participants;  // order of first appearance
  std::vector<SequenceItem> items;
  std::optional<std::string> title;
  std::optional<Autonumber> numbering;
};

// ---------------------------------------------------------------- reader

// Only a missing "sequenceDiagram" header is an error (UnexpectedToken where
// the first significant text starts); unreadable statements are dropped one
// character at a time. Going past a limit is an Unsupported error.
std::expected<SequenceDiagram, ParseError> parse(std::string_view text);

// True when the cursor starts with `keyword` followed by the end, ASCII white
// space, "%%" or ':'. Consumes nothing.
bool at_keyword(const tokens::Cursor& c, std::string_view keyword);
// The same over several words, without the ':' case.
bool starts_with_terminator(const tokens::Cursor& c, const std::vector<std::string_view>& words);

// ---------------------------------------------------------------- layout

struct ParticipantBox {
  std::string id, label;
  double x = 0, y = 0, width = 0, height = 0;  // x: column centre, y: top
  ParticipantKind kind = ParticipantKind::Participant;
};

struct Lifeline {
  std::string id;
  double x = 0, top = 0, bottom = 0;
};

struct MessageLayout {
  std::optional<std::string> text;
  std::optional<std::uint32_t> number;
  double start_x = 0, end_x = 0, y = 0;
  double text_width = 0;
  SequenceLineStyle line = SequenceLineStyle::Solid;
  SequenceArrowHead head = SequenceArrowHead::Arrow;
  bool self = false;
};

// Kind 0: a message ('+' opens, '-' closes), index into the messages;
// kind 1: an activate/deactivate statement, index = such statements before it;
// kind 2: closed at the end of the diagram.
struct ActivationMark {
  std::uint8_t kind = 0;
  std::size_t index = 0;
  bool operator==(const ActivationMark&) const = default;
};

struct ActivationBar {
  ActivationMark start, end;
  std::string id;
  double x = 0, top = 0, bottom = 0;
};

struct NoteLayout {
  std::string text;
  double x = 0, y = 0, width = 0, height = 0;  // left, top
};

struct SectionDivider {
  std::optional<std::string> label;
  double y = 0;
};

struct BlockLayout {
  std::vector<SectionDivider> dividers;
  std::optional<std::string> label;
  double x = 0, y = 0, width = 0, height = 0;  // left, top
  SequenceBlockKind kind = SequenceBlockKind::Loop;
};

struct SequenceLayout {
  std::vector<ParticipantBox> participants;
  std::vector<ParticipantBox> bottom_participants;
  std::vector<Lifeline> lifelines;
  std::vector<MessageLayout> messages;
  std::vector<ActivationBar> activations;
  std::vector<NoteLayout> notes;
  std::vector<BlockLayout> blocks;
  std::optional<std::string> title;
  double width = 0, height = 0;
  double title_top = 20;
};

// Width and height of a text in `font`; a text with letters above U+00A9 is
// measured a second time as its Latin proxy, keeping the wider width.
TextSize text_width(const TextMetrics& metrics, std::string_view text, const TextFont& font);

// (width, height) of each participant's box in the participant font.
std::vector<std::pair<double, double>> participant_sizes(const std::vector<SequenceParticipant>& participants,
                                                         const TextMetrics& metrics, const TextFont& font);
std::vector<Lifeline> lifelines(const std::vector<ParticipantBox>& boxes, double top, double bottom);
std::vector<std::string> open_activation_ids(
    const std::map<std::string, std::vector<std::pair<double, ActivationMark>>>& stacks);

SequenceLayout layout(const SequenceDiagram& diagram, const TextMetrics& metrics, const RenderOptions& options);
SequenceLayout layout_default(const SequenceDiagram& diagram, const RenderOptions& options);

// ---------------------------------------------------------------- drawing

Scene render(const SequenceLayout& layout, const RenderOptions& options);
void draw_participants(const std::vector<ParticipantBox>& boxes, Scene& scene, const RenderOptions& options);

// The dispatcher's pipeline: parse, layout with the default metrics, render.
std::expected<Scene, ParseError> run_pipeline(std::string_view masked_text, const RenderOptions& options,
                                              std::uint8_t direction_override);

}  // namespace plovex_diagrams::sequence
