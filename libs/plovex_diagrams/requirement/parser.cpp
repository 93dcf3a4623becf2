// Requirement reader: blocks with field lines, relationships in both arrow
// directions; text that forms no statement is passed over one character at a
// time.
#include "plovex_diagrams/limits.h"
#include "plovex_diagrams/requirement/requirement.h"

namespace plovex_diagrams::requirement {

namespace {

using tokens::Cursor;

// Steps over a whole code point, not a byte, so that the cursor does not stop inside a multi-byte
// character.
void advance_one(Cursor& c) {
  std::size_t i = c.pos;
  next_code_point(c.source, i);
  c.pos = i;
}

std::string lower_ascii(std::string_view s) {
  std::string out(s);
  for (auto& ch : out)
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  return out;
}

// Strips every quote at either end, paired or not; quotes inside the text stay.
std::string strip_quotes(std::string_view s) {
  while (!s.empty() && s.front() == '"') s.remove_prefix(1);
  while (!s.empty() && s.back() == '"') s.remove_suffix(1);
  return std::string(s);
}

VerifyMethod parse_verify(std::string_view v) {
  auto l = lower_ascii(v);
  if (l == "analysis") return VerifyMethod::Analysis;
  if (l == "demonstration") return VerifyMethod::Demonstration;
  if (l == "inspection") return VerifyMethod::Inspection;
  if (l == "test") return VerifyMethod::Test;
  return VerifyMethod::None;
}

// Serves one run: the finished diagram is moved out of d_. Size limits are reported through
// error_, which run() checks between statements, since statement() itself returns nothing.
class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text), c_(text) {}

  std::expected<RequirementDiagram, ParseError> run() {
    tokens::repeat(c_);
    if (!c_.starts_with("requirementDiagram")) return std::unexpected(ParseError::unexpected(c_.pos, text_));
    // The length of "requirementDiagram".
    c_.pos += 18;
    for (;;) {
      tokens::repeat(c_);
      if (error_) return std::unexpected(*error_);
      if (c_.at_end()) break;
      // Each call takes a statement or moves on by at least one character, which is what ends this
      // loop.
      statement();
    }
    if (error_) return std::unexpected(*error_);
    return std::move(d_);
  }

 private:
  // Only the first limit passed is kept, as an error of zero length at the cursor.
  void limit(std::string feature) {
    if (!error_) error_ = ParseError::create(ErrorKind::unsupported(std::move(feature)), c_.pos, c_.pos, text_);
  }

  // Tries each form in turn and puts the cursor back when one fails, so the next form reads from
  // the same place. The helpers relationship() and style parsing may leave the cursor anywhere on
  // failure.
  void statement() {
    std::size_t start = c_.pos;
    auto back = [&] { c_.pos = start; };
    if (tokens::expect_text(c_, "classDef")) {
      if (auto def = style::class_def(c_)) return d_.class_defs.push_back(std::move(*def));
      back();
    }
    if (c_.starts_with("style ")) {
      // Steps over the word only; the blank after it is left for style_statement.
      c_.pos += 5;
      if (auto st = style::style_statement(c_)) return d_.styles.push_back(std::move(*st));
      back();
    }
    if (tokens::expect_text(c_, "direction")) {
      tokens::skip_blanks(c_);
      if (auto dir = tokens::direction_keyword(c_)) {
        d_.direction = *dir;
        return;
      }
      back();
    }
    // No keyword here is a prefix of another, so the order of the rows does not matter.
    static constexpr std::pair<std::string_view, RequirementKind> kKinds[] = {
        {"functionalRequirement", RequirementKind::Functional},
        {"interfaceRequirement", RequirementKind::Interface},
        {"performanceRequirement", RequirementKind::Performance},
        {"physicalRequirement", RequirementKind::Physical},
        {"designConstraint", RequirementKind::DesignConstraint},
        {"requirement", RequirementKind::Requirement},
    };
    for (const auto& [kw, kind] : kKinds) {
      if (!c_.starts_with(kw)) continue;
      char next = c_.peek(kw.size());
      // The keyword must end here. In "requirements - copies -> b" the next character is s, so the
      // word stays available as a block name.
      if (next != ' ' && next != '\t' && next != ':') continue;
      c_.pos += kw.size();
      if (block(true, kind)) return;
      // A failed block loses its keyword: what follows starts after it.
      start = c_.pos = start + kw.size();
      break;
    }
    if (tokens::expect_text(c_, "element")) {
      if (block(false, RequirementKind::Requirement)) return;
      // Unlike the requirement keywords, a failed "element" is read again from its start, so it
      // can still be the name in "element - copies -> b".
      c_.pos = start;
    }
    if (relationship()) return;
    c_.pos = start;
    // Passing over a single character means that a statement can be picked up in the middle of
    // other text.
    advance_one(c_);
  }

  // False means no block, with the cursor back where it was. True means the text was consumed,
  // even when the size limit kept the block out.
  bool block(bool is_requirement, RequirementKind kind) {
    const std::size_t start = c_.pos;
    tokens::skip_blanks(c_);
    auto name = tokens::name_token(c_);
    if (!name) { c_.pos = start; return false; }
    std::vector<std::string> classes;
    tokens::skip_blanks(c_);
    if (c_.starts_with(":::")) {
      c_.pos += 3;
      auto cls = tokens::identifier(c_);
      if (!cls) { c_.pos = start; return false; }
      classes.emplace_back(*cls);
    }
    tokens::repeat(c_);
    if (c_.peek() != '{') { c_.pos = start; return false; }
    ++c_.pos;
    Requirement r{std::string(*name), classes, {}, {}, RiskLevel::None, VerifyMethod::None, kind};
    RequirementElement e{std::string(*name), classes, {}, {}};
    for (;;) {
      tokens::repeat(c_);
      // A closing brace counts only at the start of a line: "id: 1 }" gives the id "1 }" and the
      // block goes on. A block still open at the end of the text is kept.
      if (c_.at_end() || c_.peek() == '}') break;
      std::string_view line = read_block_line(c_);
      // Splits at the first colon, so "text: a: b" has the value "a: b". Lines without a colon and
      // unknown keys are ignored, and a repeated key overwrites the earlier value.
      auto colon = line.find(':');
      if (colon == std::string_view::npos) continue;
      std::string_view key = tokens::trim(line.substr(0, colon)), value = tokens::trim(line.substr(colon + 1));
      if (is_requirement) {
        if (key == "id") r.id = std::string(value);
        else if (key == "text") r.text = strip_quotes(value);
        else if (key == "risk") r.risk = parse_risk(value);
        else if (key == "verifymethod") r.verify_method = parse_verify(value);
      } else {
        if (key == "type") e.type = std::string(value);
        else if (key == "docref") e.docref = strip_quotes(value);
      }
    }
    if (c_.peek() == '}') ++c_.pos;
    // Requirements and elements share one limit, tested before the new block is added.
    if (d_.requirements.size() + d_.elements.size() >= limits::kMaxNodes) {
      limit("more than 5000 blocks");
      return true;
    }
    if (is_requirement) d_.requirements.push_back(std::move(r));
    else d_.elements.push_back(std::move(e));
    return true;
  }

  // Leaves the cursor where it stopped on failure; statement() restores it.
  bool relationship() {
    auto first = tokens::name_token(c_);
    if (!first) return false;
    tokens::skip_blanks(c_);
    if (c_.at_end()) return false;
    bool forward = false;
    if (c_.peek() == '-') {
      ++c_.pos;
      forward = true;
    } else if (c_.starts_with("<-")) {
      c_.pos += 2;
    } else {
      return false;
    }
    tokens::skip_blanks(c_);
    auto kind = parse_relation_kind(c_);
    if (!kind) return false;
    tokens::skip_blanks(c_);
    if (forward) {
      if (!c_.starts_with("->")) return false;
      c_.pos += 2;
    } else {
      if (c_.peek() != '-') return false;
      ++c_.pos;
    }
    tokens::skip_blanks(c_);
    auto second = tokens::name_token(c_);
    if (!second) return false;
    if (d_.relationships.size() >= limits::kMaxEdges) {
      limit("more than 10000 relationships");
      return true;
    }
    // The arrow sets the roles: "a - derives -> b" has source a, and "a <- derives - b" has source
    // b.
    if (forward) d_.relationships.push_back({std::string(*first), std::string(*second), *kind});
    else d_.relationships.push_back({std::string(*second), std::string(*first), *kind});
    return true;
  }

  std::string_view text_;
  Cursor c_;
  RequirementDiagram d_;
  std::optional<ParseError> error_;
};

}  // namespace

// Case and outer blanks are ignored, and an unknown word gives None rather than an error.
RiskLevel parse_risk(std::string_view text) {
  auto l = lower_ascii(tokens::trim(text));
  if (l == "low") return RiskLevel::Low;
  if (l == "medium") return RiskLevel::Medium;
  if (l == "high") return RiskLevel::High;
  return RiskLevel::None;
}

std::optional<RelationKind> parse_relation_kind(tokens::Cursor& c) {
  // The bound is the last value of RelationKind; a kind added after Traces is not read until it is
  // raised.
  for (int k = 0; k <= 6; ++k) {
    std::string_view word = relation_word(static_cast<RelationKind>(k));
    if (!c.starts_with(word)) continue;
    char next = c.peek(word.size());
    // The word must end at a blank, a tab, a dash or the end of the text, so "copies->" is
    // accepted and "copiesX" is not.
    if (c.remaining() > word.size() && next != ' ' && next != '\t' && next != '-') continue;
    c.pos += word.size();
    return static_cast<RelationKind>(k);
  }
  return std::nullopt;
}

std::string_view read_block_line(tokens::Cursor& c) {
  std::size_t lf = c.source.find('\n', c.pos);
  std::string_view line = c.source.substr(c.pos, lf == std::string_view::npos ? std::string_view::npos : lf - c.pos);
  // Without a further LF the cursor goes to the end of the text, so a caller's loop still
  // finishes.
  c.pos = lf == std::string_view::npos ? c.source.size() : lf + 1;
  return tokens::trim(line);
}

const char* kind_display_name(RequirementKind k) {
  switch (k) {
    case RequirementKind::Requirement: return "Requirement";
    case RequirementKind::Functional: return "Functional Requirement";
    case RequirementKind::Interface: return "Interface Requirement";
    case RequirementKind::Performance: return "Performance Requirement";
    case RequirementKind::Physical: return "Physical Requirement";
    case RequirementKind::DesignConstraint: return "Design Constraint";
  }
  return "Requirement";
}

// These words are both the syntax that parse_relation_kind matches and the label drawn on the
// edge, so changing one changes both.
const char* relation_word(RelationKind k) {
  switch (k) {
    case RelationKind::Contains: return "contains";
    case RelationKind::Copies: return "copies";
    case RelationKind::Derives: return "derives";
    case RelationKind::Satisfies: return "satisfies";
    case RelationKind::Verifies: return "verifies";
    case RelationKind::Refines: return "refines";
    case RelationKind::Traces: return "traces";
  }
  return "contains";
}

std::expected<RequirementDiagram, ParseError> parse(std::string_view text) { return Parser(text).run(); }

}  // namespace plovex_diagrams::requirement
