// The sequence reader: a forgiving statement loop over the shared scanners.
// A statement that does not read leaves no trace; the loop drops one
// character and tries again from the next one.
#include <charconv>

#include "plovex_diagrams/limits.h"
#include "plovex_diagrams/sequence/sequence.h"

namespace plovex_diagrams::sequence {

using tokens::Cursor;

// Reads the text of a sequence diagram into a SequenceDiagram. parse makes one Reader and calls
// run, which checks the header and hands over to statements; that loop tries the statement readers
// in a fixed order at the shared cursor, and block calls back into it for the body of each
// section. The loop restores the cursor after a statement that did not read. A passed limit is
// recorded in error_, which stops the loop at every depth and makes run return the error in place
// of the diagram.
std::string_view fmt(SequenceBlockKind k) {
  switch (k) {
    case SequenceBlockKind::Loop: return "loop";
    case SequenceBlockKind::Alt: return "alt";
    case SequenceBlockKind::Opt: return "opt";
    case SequenceBlockKind::Par: return "par";
    case SequenceBlockKind::Critical: return "critical";
    case SequenceBlockKind::Break: return "break";
  }
  return "loop";
}

// message uses this for names that were not declared, with the id as the label, so such a name
// gets a box and not an actor figure.
SequenceParticipant SequenceParticipant::make(std::string id, std::string label) {
  return SequenceParticipant{std::move(id), std::move(label), ParticipantKind::Participant};
}

// Defined here, where SequenceBlock is complete: items can hold a SequenceBlock, which is only
// forward-declared where BlockSection is declared.
bool BlockSection::operator==(const BlockSection& o) const { return label == o.label && items == o.items; }

namespace {

bool ascii_space(char ch) { return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\f' || ch == '\r'; }

// End of text, ASCII white space or "%%" at byte `k` ahead of the cursor.
bool boundary_at(const Cursor& c, std::size_t k) {
  if (c.pos + k >= c.source.size()) return true;
  char ch = c.peek(k);
  return ascii_space(ch) || (ch == '%' && c.peek(k + 1) == '%');
}

// Text made up of blanks counts as absent, so "A->>B:" followed by spaces gives a message without
// text, not one with an empty text.
std::optional<std::string> non_empty(std::string_view t) {
  t = tokens::trim(t);
  if (t.empty()) return std::nullopt;
  return std::string(t);
}

// Falls back to 1 both for no digits and for a number that does not fit: "4294967296" gives 1,
// while "0" stays 0.
std::uint32_t read_u32_or_one(std::string_view digits) {
  if (digits.empty()) return 1;
  std::uint32_t v = 0;
  auto [p, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
  if (ec != std::errc() || p != digits.data() + digits.size()) return 1;
  return v;
}

// Turns each backslash followed by "n" into a line feed. A backslash has no escape of its own: two
// backslashes and an "n" give one backslash and a line feed, and a lone backslash at the end is
// kept.
std::string note_text(std::string_view t) {
  std::string out;
  out.reserve(t.size());
  for (std::size_t i = 0; i < t.size(); ++i) {
    if (t[i] == '\\' && i + 1 < t.size() && t[i + 1] == 'n') {
      out.push_back('\n');
      ++i;
    } else {
      out.push_back(t[i]);
    }
  }
  return out;
}

struct Arrow {
  std::string_view literal;
  SequenceLineStyle line;
  SequenceArrowHead head;
};
// The first match wins, so a literal must stand before any shorter one that it begins with: with
// "->" ahead of "->>", the text "A->>B" would match "->" and leave a ">" in front of the target.
constexpr Arrow kArrows[] = {
    {"-->>", SequenceLineStyle::Dashed, SequenceArrowHead::Arrow},
    {"--x", SequenceLineStyle::Dashed, SequenceArrowHead::Cross},
    {"--)", SequenceLineStyle::Dashed, SequenceArrowHead::NoHead},
    {"-->", SequenceLineStyle::Dashed, SequenceArrowHead::OpenArrow},
    {"->>", SequenceLineStyle::Solid, SequenceArrowHead::Arrow},
    {"-x", SequenceLineStyle::Solid, SequenceArrowHead::Cross},
    {"-)", SequenceLineStyle::Solid, SequenceArrowHead::NoHead},
    {"->", SequenceLineStyle::Solid, SequenceArrowHead::OpenArrow},
};

struct BlockWord {
  std::string_view word;
  SequenceBlockKind kind;
};
constexpr BlockWord kBlockWords[] = {
    {"loop", SequenceBlockKind::Loop},   {"critical", SequenceBlockKind::Critical},
    {"break", SequenceBlockKind::Break}, {"alt", SequenceBlockKind::Alt},
    {"opt", SequenceBlockKind::Opt},     {"par", SequenceBlockKind::Par},
};

// Good for one text and one run: run moves the diagram out and the remembered positions are not
// reset. Both text_ and the cursor only view the text, so it must stay alive until run returns.
class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text), c_(text) {}

  std::expected<SequenceDiagram, ParseError> run() {
    tokens::repeat(c_);
    if (!c_.starts_with("sequenceDiagram")) return std::unexpected(ParseError::unexpected(c_.pos, text_));
    c_.pos += 15;
    // The top level has no terminators, so a stray "end" with no arrow after it is not a stopping
    // point and is dropped like other unreadable text.
    d_.items = statements({}, 0);
    if (error_) return std::unexpected(*error_);
    return std::move(d_);
  }

 private:
  std::string_view text_;
  Cursor c_;
  SequenceDiagram d_;
  std::optional<ParseError> error_;
  std::size_t statements_ = 0;
  // A message that failed after its source identifier fails the same way
  // from every later start inside that identifier.
  std::size_t message_dead_until_ = 0;
  // The last search for a double quote: from where, and what it found.
  std::size_t quote_from_ = std::string_view::npos, quote_at_ = 0;

  // Keeps the first error. One message can get here several times, for its two names and then for
  // itself, and the later calls must not replace what was recorded.
  void limit(std::string feature) {
    if (!error_) error_ = ParseError::create(ErrorKind::unsupported(std::move(feature)), c_.pos, c_.pos, text_);
  }

  // The count covers all nesting levels, and the 20001st item sets the error. A block is pushed
  // after its sections have been read, so its contents are counted before the block itself.
  void push(std::vector<SequenceItem>& items, SequenceItem item) {
    if (++statements_ > kMaxStatements) return limit("more than 20000 sequence statements");
    items.push_back(std::move(item));
  }

  bool has_participant(std::string_view id) const {
    for (const auto& p : d_.participants)
      if (p.id == id) return true;
    return false;
  }

  // The first mention of an id fixes its label and kind: after "A->>B", a later "participant A as
  // Alice" changes nothing. The duplicate test comes before the limit, so known names still read
  // when the list is full.
  void add_participant(SequenceParticipant p) {
    if (has_participant(p.id)) return;
    if (d_.participants.size() >= kMaxParticipants) return limit("more than 2000 sequence participants");
    d_.participants.push_back(std::move(p));
  }

  // Repeats the last answer while it still holds. With quotes at 10 and 30, a search from 5 finds
  // 10, a call from 8 reuses it, and a call from 11 searches again and finds 30. Once nothing was
  // found, later starts get that answer at once, so many unclosed labels do not each scan to the
  // end of the text.
  std::size_t next_quote(std::size_t from) {
    bool stale = quote_from_ == std::string_view::npos || from < quote_from_ ||
                 (quote_at_ != std::string_view::npos && quote_at_ < from);
    if (stale) {
      quote_from_ = from;
      quote_at_ = text_.find('"', from);
    }
    return quote_at_;
  }

  // Returns at the end of the text, at an error or in front of a terminator, which is left unread
  // for block to look at. Terminators are tested before statements, so inside an alt the word
  // "else" followed by a blank ends the section even if an arrow comes next.
  std::vector<SequenceItem> statements(const std::vector<std::string_view>& terminators, std::size_t depth) {
    std::vector<SequenceItem> items;
    for (;;) {
      if (error_) return items;
      tokens::repeat(c_);
      if (c_.at_end() || starts_with_terminator(c_, terminators)) return items;
      std::size_t start = c_.pos;
      // message goes last because its source is a plain identifier, which may look like a keyword.
      // In "loop->>B" no boundary follows "loop", so block declines and message reads it.
      bool ok = title() || numbering() || participant() || activation(items, "activate", true) ||
                activation(items, "deactivate", false) || note(items) || block(items, depth) || message(items);
      if (error_) return items;
      if (!ok) {
        c_.pos = start;
        // Each pass takes either a statement or this one character, which is what guarantees that
        // the loop ends.
        next_code_point(c_.source, c_.pos);
      }
    }
  }

  bool fail(std::size_t start) {
    c_.pos = start;
    return false;
  }

  bool title() {
    if (!at_keyword(c_, "title")) return false;
    std::size_t start = c_.pos;
    c_.pos += 5;
    tokens::skip_blanks(c_);
    if (c_.peek() == ':') ++c_.pos;
    tokens::skip_blanks(c_);
    auto rest = tokens::skip_to_line_end(c_);
    if (!rest) return fail(start);
    d_.title = std::string(tokens::trim(*rest));
    return true;
  }

  // There is one numbering for the whole diagram, so the last such statement decides. "autonumber
  // 10 5" starts at 10 and steps by 5, the bare word gives 1 and 1, and "autonumber off" removes
  // an earlier setting.
  bool numbering() {
    if (!at_keyword(c_, "autonumber")) return false;
    c_.pos += 10;
    tokens::skip_blanks(c_);
    if (at_keyword(c_, "off")) {
      c_.pos += 3;
      d_.numbering.reset();
      return true;
    }
    Autonumber n;
    n.start = read_u32_or_one(*tokens::digits(c_));
    tokens::skip_blanks(c_);
    n.step = read_u32_or_one(*tokens::digits(c_));
    d_.numbering = n;
    return true;
  }

  bool participant() {
    if (!at_keyword(c_, "participant") && !at_keyword(c_, "actor")) return false;
    std::size_t start = c_.pos;
    auto kind = tokens::either_keyword_value<ParticipantKind>(c_, {"participant", ParticipantKind::Participant},
                                                              {"actor", ParticipantKind::Actor});
    if (!kind) return fail(start);
    tokens::skip_blanks(c_);
    auto id = tokens::identifier(c_);
    if (!id) return fail(start);
    tokens::skip_blanks(c_);
    std::string label(*id);
    // Requires white space or the end after "as": in "participant A asB" the label stays "A" and
    // "asB" is left to the loop.
    if (c_.remaining() >= 2 && c_.starts_with("as") &&
        (c_.remaining() == 2 || (ascii_space(c_.peek(2))))) {
      c_.pos += 2;
      tokens::skip_blanks(c_);
      if (c_.peek() == '"') {
        // The search is not bound to the line, so a quoted label may span several lines, and it is
        // kept untrimmed. Without a closing quote the whole statement fails before a participant
        // is added.
        std::size_t close = next_quote(c_.pos + 1);
        if (close == std::string_view::npos) return fail(start);
        label = std::string(text_.substr(c_.pos + 1, close - c_.pos - 1));
        c_.pos = close + 1;
      } else {
        auto rest = tokens::skip_to_line_end(c_);
        if (!rest) return fail(start);
        label = std::string(tokens::trim(*rest));
      }
    }
    add_participant(SequenceParticipant{std::string(*id), std::move(label), *kind});
    return true;
  }

  // Unlike message, this does not add the id to the participants.
  bool activation(std::vector<SequenceItem>& items, std::string_view keyword, bool active) {
    if (!at_keyword(c_, keyword)) return false;
    std::size_t start = c_.pos;
    c_.pos += keyword.size();
    tokens::skip_blanks(c_);
    auto id = tokens::identifier(c_);
    if (!id) return fail(start);
    push(items, SequenceActivation{std::string(*id), active});
    return true;
  }

  bool note(std::vector<SequenceItem>& items) {
    if (c_.remaining() < 4) return false;
    for (std::size_t k = 0; k < 4; ++k) {
      char ch = c_.peek(k);
      if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
      if (ch != "note"[k]) return false;
    }
    if (!boundary_at(c_, 4)) return false;
    std::size_t start = c_.pos;
    if (!tokens::either_keyword(c_, "Note", "note")) return fail(start);
    tokens::skip_blanks(c_);
    SequenceNote n;
    if (c_.starts_with("left of") || c_.starts_with("right of")) {
      bool left = c_.starts_with("left of");
      n.placement.kind = left ? NotePlacement::Kind::LeftOf : NotePlacement::Kind::RightOf;
      c_.pos += left ? 7 : 8;
      tokens::skip_blanks(c_);
      auto id = tokens::identifier(c_);
      if (!id) return fail(start);
      n.placement.ids.emplace_back(*id);
    } else if (c_.starts_with("over")) {
      n.placement.kind = NotePlacement::Kind::Over;
      c_.pos += 4;
      tokens::skip_blanks(c_);
      auto id = tokens::identifier(c_);
      if (!id) return fail(start);
      n.placement.ids.emplace_back(*id);
      for (;;) {
        tokens::skip_blanks(c_);
        if (c_.peek() != ',') break;
        ++c_.pos;
        tokens::skip_blanks(c_);
        auto more = tokens::identifier(c_);
        // A comma promises another id, so "Note over A,: x" fails as a whole instead of becoming a
        // note over A.
        if (!more) return fail(start);
        n.placement.ids.emplace_back(*more);
      }
    } else {
      return fail(start);
    }
    tokens::skip_blanks(c_);
    if (c_.at_end() || c_.peek() != ':') return fail(start);
    ++c_.pos;
    tokens::skip_blanks(c_);
    auto rest = tokens::skip_to_line_end(c_);
    if (!rest) return fail(start);
    // Trimming comes before the conversion, so line feeds made from a leading or trailing "\n"
    // pair stay in the note.
    n.text = note_text(tokens::trim(*rest));
    push(items, std::move(n));
    return true;
  }

  bool block(std::vector<SequenceItem>& items, std::size_t depth) {
    const BlockWord* word = nullptr;
    for (const auto& w : kBlockWords)
      if (c_.starts_with(w.word)) {
        word = &w;
        break;
      }
    // The boundary keeps longer words out: "parrot->>B" starts with "par" but is left to message.
    if (!word || !boundary_at(c_, word->word.size())) return false;
    // depth is the number of blocks already open around this one, so the check runs before the
    // recursion that would go one level deeper.
    if (depth + 1 > limits::kMaxNestingDepth) {
      limit("sequence blocks nested more than 64 deep");
      return false;
    }
    c_.pos += word->word.size();
    SequenceBlock b;
    b.kind = word->kind;
    tokens::skip_blanks(c_);
    b.label = non_empty(*tokens::until_line_break(c_));
    std::string_view separator;
    if (b.kind == SequenceBlockKind::Alt) separator = "else";
    if (b.kind == SequenceBlockKind::Par) separator = "and";
    if (b.kind == SequenceBlockKind::Critical) separator = "option";
    // Terminators are not inherited from outer blocks: inside a loop that stands in an alt, "else"
    // does not end the loop.
    std::vector<std::string_view> terminators{"end"};
    if (!separator.empty()) terminators.push_back(separator);
    // The first section repeats the label of the block, and it is added even when its body is
    // empty, so sections has at least one entry. "alt a", "else b", "end" gives two sections,
    // labelled "a" and "b".
    b.sections.push_back(BlockSection{b.label, statements(terminators, depth + 1)});
    while (!error_ && !separator.empty() && starts_with_terminator(c_, {separator})) {
      c_.pos += separator.size();
      tokens::skip_blanks(c_);
      auto label = non_empty(*tokens::until_line_break(c_));
      b.sections.push_back(BlockSection{std::move(label), statements(terminators, depth + 1)});
    }
    if (error_) return false;
    tokens::repeat(c_);
    // "end" is optional at the end of the text: a block still open there is kept as it stands.
    if (starts_with_terminator(c_, {"end"})) c_.pos += 3;
    push(items, std::move(b));
    return true;
  }

  bool message(std::vector<SequenceItem>& items) {
    std::size_t start = c_.pos;
    if (start < message_dead_until_) return false;
    auto from = tokens::identifier(c_);
    if (!from) return false;
    std::size_t from_end = c_.pos;
    // Remembers how far the failed source reached. After "abc" without an arrow, starts at its
    // second and third character are refused at once; otherwise a long word would be read again
    // from each of its characters.
    auto dead = [&] {
      message_dead_until_ = from_end;
      return fail(start);
    };
    tokens::skip_blanks(c_);
    const Arrow* arrow = nullptr;
    for (const auto& a : kArrows)
      if (c_.starts_with(a.literal)) {
        arrow = &a;
        break;
      }
    if (!arrow) return dead();
    c_.pos += arrow->literal.size();
    SequenceMessage m;
    m.from = std::string(*from);
    m.line = arrow->line;
    m.head = arrow->head;
    // One sign at most, directly after the arrow. "+" concerns the target but "-" the source:
    // "B-->>-A" ends the activation of B.
    if (c_.peek() == '+') {
      m.activate_target = true;
      ++c_.pos;
    } else if (c_.peek() == '-') {
      m.deactivate_source = true;
      ++c_.pos;
    }
    tokens::skip_blanks(c_);
    auto to = tokens::identifier(c_);
    if (!to) return dead();
    m.to = std::string(*to);
    // Names are added only once both ends have read, so a failed message leaves no participant
    // behind. The source goes first, which sets the order of first appearance.
    add_participant(SequenceParticipant::make(m.from, m.from));
    add_participant(SequenceParticipant::make(m.to, m.to));
    tokens::skip_blanks(c_);
    if (!c_.at_end() && c_.peek() == ':') {
      ++c_.pos;
      tokens::skip_blanks(c_);
      m.text = non_empty(*tokens::until_line_break(c_));
    }
    push(items, std::move(m));
    return true;
  }
};

}  // namespace

// The ':' case lets "title: Checkout" read like "title Checkout", while "titles" is refused.
bool at_keyword(const Cursor& c, std::string_view keyword) {
  if (!c.starts_with(keyword)) return false;
  return boundary_at(c, keyword.size()) || c.peek(keyword.size()) == ':';
}

// A ':' does not count here, so "end: x" does not close a block.
bool starts_with_terminator(const Cursor& c, const std::vector<std::string_view>& words) {
  for (auto w : words)
    if (c.starts_with(w) && boundary_at(c, w.size())) return true;
  return false;
}

// The diagram holds its own strings, so it may outlive the text it was read from.
std::expected<SequenceDiagram, ParseError> parse(std::string_view text) { return Reader(text).run(); }

}  // namespace plovex_diagrams::sequence
