// Colouring of Markdown prose in Source mode: a fast line-by-line scanner
// with fixed rules (not a Markdown parse) that marks heading marks, block-
// quote markers, list bullets, task boxes, emphasis and strike-through
// delimiters, inline code, link texts and destinations, autolinks and bare
// web addresses, as colour runs laid end to end.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <utility>
#include <vector>

#include "nuv_highlight/service.h"

namespace markup_syntax {

// The colour class of a piece of source text.
struct ColourKind {
  enum class Type : uint8_t { Text, Marker, Code, Link, Quote, Token };
  Type type = Type::Text;
  highlight::TokenKind token = highlight::TokenKind::Plain;  // Token only

  static const ColourKind Text;
  static const ColourKind Marker;
  static const ColourKind Code;
  static const ColourKind Link;
  static const ColourKind Quote;
  static constexpr ColourKind Token(highlight::TokenKind kind) { return ColourKind{Type::Token, kind}; }

  // Equal variants; for Token also the same TokenKind.
  constexpr bool operator==(const ColourKind& other) const {
    return type == other.type && (type != Type::Token || token == other.token);
  }
};

inline constexpr ColourKind ColourKind::Text{ColourKind::Type::Text};
inline constexpr ColourKind ColourKind::Marker{ColourKind::Type::Marker};
inline constexpr ColourKind ColourKind::Code{ColourKind::Type::Code};
inline constexpr ColourKind ColourKind::Link{ColourKind::Type::Link};
inline constexpr ColourKind ColourKind::Quote{ColourKind::Type::Quote};

// A working span; spans may overlap.
struct ColourSpan {
  uint64_t start = 0;
  uint64_t end = 0;
  ColourKind kind;
};

struct ColourRun {
  uint64_t length = 0;
  ColourKind kind;
  bool operator==(const ColourRun&) const = default;
};

// Appends a run, merging it into the last run when the kinds are equal.
void append_run(std::vector<ColourRun>& runs, uint64_t length, ColourKind kind);

// Byte ranges of links found in one line.
using LinkRanges = std::vector<std::pair<uint64_t, uint64_t>>;

// How links are found in a line: angle-bracket autolinks (brackets included)
// and bare web and e-mail addresses.
struct LinkFinders {
  std::function<LinkRanges(std::string_view line)> autolinks;
  std::function<LinkRanges(std::string_view line)> bare_links;
};

// The document model's finders: angle-bracket autolinks of a plain
// CommonMark parse of the line, and bare web and e-mail addresses.
const LinkFinders& default_link_finders();

// Appends runs that cover the prose stretch exactly (Text by default). The
// stretch holds no code block.
void markup_runs(std::string_view stretch, std::vector<ColourRun>& runs,
                 const LinkFinders& finders = default_link_finders());

// Appends runs covering [start, end) exactly: the earliest-starting span wins
// where spans overlap; gaps get the default kind.
void spans_to_runs(uint64_t start, uint64_t end, std::vector<ColourSpan> spans, ColourKind default_kind,
                   std::vector<ColourRun>& runs);

}  // namespace markup_syntax
