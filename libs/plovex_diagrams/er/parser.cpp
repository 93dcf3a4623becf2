// Entity-relationship reader: lenient, statement by statement; text that
// forms no statement is passed over one character at a time.
#include <unordered_map>

#include "plovex_diagrams/er/er.h"
#include "plovex_diagrams/limits.h"

namespace plovex_diagrams::er {

namespace {

using tokens::Cursor;

// Stops at a line break, so the parts of a statement that are separated by this call must stand on
// one line.
void skip_inline_blanks(Cursor& c) {
  while (c.peek() == ' ' || c.peek() == '\t' || c.peek() == '\r') ++c.pos;
}

// Leading Unicode white space (line breaks included) from the cursor.
std::size_t whitespace_after(const Cursor& c) {
  // The cursor itself does not move; the caller gets an index and decides whether to use it. j
  // runs to the end of the next code point, and i follows only if that code point was white space.
  std::size_t i = c.pos;
  while (i < c.source.size()) {
    std::size_t j = i;
    if (!tokens::is_unicode_whitespace(next_code_point(c.source, j))) break;
    i = j;
  }
  return i;
}

// Steps over a whole code point, so the cursor does not end up inside a multi-byte character.
// run() checks for the end of the text before calling it.
void advance_one(Cursor& c) {
  std::size_t i = c.pos;
  next_code_point(c.source, i);
  c.pos = i;
}

// The marks as written on the left of the connector. ZeroOrOne is taken here as either |o or o|,
// while second_symbol() knows only o|, so "A o|--|o B" is no relationship.
std::optional<Cardinality> first_symbol(Cursor& c) {
  auto v = tokens::keyword_value<Cardinality>(c, {{"||", Cardinality::ExactlyOne},
                                                  {"|o", Cardinality::ZeroOrOne},
                                                  {"o|", Cardinality::ZeroOrOne},
                                                  {"}|", Cardinality::OneOrMore},
                                                  {"}o", Cardinality::ZeroOrMore}});
  if (!v) return std::nullopt;
  return *v;
}

std::optional<Cardinality> second_symbol(Cursor& c) {
  auto v = tokens::keyword_value<Cardinality>(c, {{"||", Cardinality::ExactlyOne},
                                                  {"o|", Cardinality::ZeroOrOne},
                                                  {"|{", Cardinality::OneOrMore},
                                                  {"o{", Cardinality::ZeroOrMore}});
  if (!v) return std::nullopt;
  return *v;
}

// The worded forms may follow white space, line breaks included, because they are looked for at
// `after`. The symbols are looked for at the cursor itself, which has not moved by then. 13 and 2
// are the lengths of the two worded forms.
std::optional<ErRelationshipKind> connector(Cursor& c) {
  std::size_t after = whitespace_after(c);
  std::string_view rest = c.source.substr(after);
  if (rest.starts_with("optionally to")) {
    c.pos = after + 13;
    return ErRelationshipKind::NonIdentifying;
  }
  if (rest.starts_with("to")) {
    c.pos = after + 2;
    return ErRelationshipKind::Identifying;
  }
  auto v = tokens::keyword_value<ErRelationshipKind>(c, {{"--", ErRelationshipKind::Identifying},
                                                         {"..", ErRelationshipKind::NonIdentifying},
                                                         {".-", ErRelationshipKind::NonIdentifying},
                                                         {"-.", ErRelationshipKind::NonIdentifying}});
  if (!v) return std::nullopt;
  return *v;
}

// Removes whole runs of quotes, not one pair. A text of two quotes is used up by the first loop
// and comes back empty.
std::string_view strip_quotes(std::string_view s) {
  while (!s.empty() && s.front() == '"') s.remove_prefix(1);
  while (!s.empty() && s.back() == '"') s.remove_suffix(1);
  return s;
}

// The first blank or tab ends the type, the quoted comment is cut off next, and the remaining
// words are the name followed by keys. The line: string name PK, FK "the "name" here" gives type
// string, name "name", keys PK and FK, and the comment "the " with its trailing blank.
ErAttribute attribute_line(std::string_view line) {
  ErAttribute a;
  std::size_t cut = line.find_first_of(" \t");
  a.type = std::string(line.substr(0, cut));
  // A single word such as varchar(255) is a type with an empty name.
  if (cut == std::string_view::npos) return a;
  std::string_view rest = tokens::trim(line.substr(cut + 1));
  if (rest.empty()) return a;
  // The comment lies between the first two quotes, and whatever follows the second is dropped. A
  // lone quote is left in the text as part of a word.
  if (auto q1 = rest.find('"'); q1 != std::string_view::npos) {
    if (auto q2 = rest.find('"', q1 + 1); q2 != std::string_view::npos) {
      a.comment = std::string(rest.substr(q1 + 1, q2 - q1 - 1));
      rest = tokens::trim(rest.substr(0, q1));
    }
  }
  // Words at runs of Unicode white space.
  std::vector<std::string_view> words;
  // start is npos between words and otherwise the index of the current word's first byte.
  std::size_t i = 0, start = std::string_view::npos;
  while (i < rest.size()) {
    std::size_t j = i;
    bool ws = tokens::is_unicode_whitespace(next_code_point(rest, j));
    if (ws && start != std::string_view::npos) {
      words.push_back(rest.substr(start, i - start));
      start = std::string_view::npos;
    } else if (!ws && start == std::string_view::npos) {
      start = i;
    }
    i = j;
  }
  // The last word has no white space after it to close it inside the loop.
  if (start != std::string_view::npos) words.push_back(rest.substr(start));
  if (words.empty()) return a;
  a.name = std::string(words[0]);
  // Words that are no key are ignored without an error, and the comparison is case-sensitive: in
  // "string x %% PK" the %% is skipped and PK counts, while "pk" adds nothing.
  for (std::size_t w = 1; w < words.size(); ++w) {
    std::string_view word = words[w];
    std::size_t p = 0;
    for (;;) {
      std::size_t comma = word.find(',', p);
      // "PK," splits into "PK" and an empty piece that matches no key, so commas may stand with or
      // without blanks around them.
      std::string_view piece = tokens::trim(word.substr(p, comma == std::string_view::npos ? word.npos : comma - p));
      if (piece == "PK") a.keys.push_back(AttributeKey::PK);
      else if (piece == "FK") a.keys.push_back(AttributeKey::FK);
      else if (piece == "UK") a.keys.push_back(AttributeKey::UK);
      if (comma == std::string_view::npos) break;
      p = comma + 1;
    }
  }
  return a;
}

// Tries a statement at the cursor and, where none fits, moves on by one code point. The cursor,
// the diagram, its name index and the first error are shared by all methods. A parser serves for
// one run, since run() moves the diagram out, and the text must outlive it because the cursor
// reads from it.
class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text), c_(text) {}

  std::expected<ErDiagram, ParseError> run() {
    tokens::repeat(c_);
    // Only the prefix is compared. What follows is read as statements, even on the same line, so
    // "erDiagram direction LR" sets the direction and the last letter of "erDiagramm" becomes an
    // entity.
    if (!c_.starts_with("erDiagram")) return std::unexpected(ParseError::unexpected(c_.pos, text_));
    c_.pos += 9;
    for (;;) {
      tokens::repeat(c_);
      // A broken limit does not stop the statement that met it; it is noticed here on the next
      // pass.
      if (error_) return std::unexpected(*error_);
      if (c_.at_end()) break;
      const std::size_t start = c_.pos;
      // In "foo bar" the tries at foo, oo and o fail, and bar, which ends its line, becomes an
      // entity. Advancing after each failure is what keeps the loop from standing still.
      if (statement()) continue;
      c_.pos = start;
      advance_one(c_);
    }
    if (error_) return std::unexpected(*error_);
    return std::move(d_);
  }

 private:
  // Only the first error is kept, with the cursor's position at that moment.
  void limit(std::string feature) {
    if (!error_) error_ = ParseError::create(ErrorKind::unsupported(std::move(feature)), c_.pos, c_.pos, text_);
  }

  // The pointer goes into a vector that ensure() may grow, so it must be fetched after that call
  // and not held across another one.
  ErEntity* find(std::string_view name) {
    auto it = index_.find(std::string(name));
    return it == index_.end() ? nullptr : &d_.entities[it->second];
  }

  // The first mention of a name fixes its place in the diagram; later mentions change nothing. At
  // the limit the entity is not added and an error is recorded, so callers cannot count on finding
  // it afterwards.
  void ensure(std::string_view name) {
    if (find(name)) return;
    if (d_.entities.size() >= limits::kMaxNodes) return limit("more than 5000 entities");
    // Uses the size before the push as the index of the new entity, so this line has to stay ahead
    // of push_back().
    index_.emplace(std::string(name), d_.entities.size());
    d_.entities.push_back(ErEntity{std::string(name), {}, {}, std::nullopt});
  }

  // Relationship, entity block and bare name all begin with a name, so each is tried from the same
  // start. relationship() and entity() change the diagram only once their whole form has matched,
  // which is why resetting the cursor is enough to undo a failed try. On false the cursor may be
  // anywhere; run() puts it back.
  bool statement() {
    const std::size_t start = c_.pos;
    auto back = [&] { c_.pos = start; };
    if (style::class_def_or_style(c_, d_.class_defs, d_.styles)) return true;
    if (tokens::expect_text(c_, "direction")) {
      tokens::skip_blanks(c_);
      if (auto dir = tokens::direction_keyword(c_)) {
        d_.direction = *dir;
        return true;
      }
      // Without a valid direction after it, the word is free to be read as the name of an entity.
      back();
    }
    if (relationship()) return true;
    back();
    if (entity()) return true;
    back();
    if (auto name = tokens::name_token(c_)) {
      skip_inline_blanks(c_);
      // A bare name counts only if nothing but blanks or a comment follows on its line; otherwise
      // every word of stray text would become an entity.
      if (c_.at_end() || c_.peek() == '\n' || c_.starts_with("%%")) {
        ensure(*name);
        return true;
      }
    }
    return false;
  }

  // Reads name, cardinality, connector, cardinality, name and an optional label. Words are tried
  // before symbols on both sides, and parse_cardinality_word() leaves the cursor alone when it
  // finds none, so the symbol is looked for at the same spot.
  bool relationship() {
    auto first = tokens::name_token(c_);
    if (!first) return false;
    skip_inline_blanks(c_);
    auto c1 = parse_cardinality_word(c_);
    if (!c1) c1 = first_symbol(c_);
    if (!c1) return false;
    auto kind = connector(c_);
    if (!kind) return false;
    auto c2 = parse_cardinality_word(c_);
    if (!c2) c2 = second_symbol(c_);
    if (!c2) return false;
    skip_inline_blanks(c_);
    auto second = tokens::name_token(c_);
    if (!second) return false;
    ErRelationship r{std::string(*first), std::string(*second), std::nullopt, *kind, *c1, *c2};
    skip_inline_blanks(c_);
    if (c_.peek() == ':') {
      ++c_.pos;
      skip_inline_blanks(c_);
      // The label takes the rest of the line, and the cursor stops at the line break rather than
      // after it.
      std::size_t lf = c_.source.find('\n', c_.pos);
      if (lf == std::string_view::npos) lf = c_.source.size();
      std::string_view text = tokens::trim(c_.source.substr(c_.pos, lf - c_.pos));
      c_.pos = lf;
      // A colon followed only by blanks leaves the label unset, while a pair of quotes with
      // nothing between them sets an empty label.
      if (!text.empty()) r.label = std::string(strip_quotes(text));
    }
    if (d_.relationships.size() >= limits::kMaxEdges) {
      limit("more than 10000 relationships");
      // Returns true although nothing was added, so that run() does not rewind and try the text
      // again, but meets the error on its next pass.
      return true;
    }
    ensure(r.first);
    ensure(r.second);
    d_.relationships.push_back(std::move(r));
    return true;
  }

  // Alias and class are optional, but the opening brace is required and must be on the same line.
  // "Y[alias]" alone is therefore no entity, and a "Z" with its brace on the next line is read as
  // a bare name.
  bool entity() {
    auto name = tokens::name_token(c_);
    if (!name) return false;
    skip_inline_blanks(c_);
    std::optional<std::string> alias;
    if (c_.peek() == '[') {
      std::size_t close = c_.source.find(']', c_.pos + 1);
      if (close == std::string_view::npos) return false;
      alias = std::string(c_.source.substr(c_.pos + 1, close - c_.pos - 1));
      c_.pos = close + 1;
    }
    skip_inline_blanks(c_);
    std::vector<std::string> classes;
    if (c_.starts_with(":::")) {
      c_.pos += 3;
      auto cls = tokens::identifier(c_);
      if (!cls) return false;
      classes.emplace_back(*cls);
    }
    skip_inline_blanks(c_);
    if (c_.peek() != '{') return false;
    ++c_.pos;
    std::vector<ErAttribute> attributes;
    for (;;) {
      tokens::repeat(c_);
      // A closing brace ends the block only where a line would start. In "string y }" it is one
      // more word of the attribute, and the block goes on. A block that is never closed runs to
      // the end of the text.
      if (c_.at_end() || c_.peek() == '}') break;
      std::size_t lf = c_.source.find('\n', c_.pos);
      std::string_view line = c_.source.substr(c_.pos, lf == std::string_view::npos ? std::string_view::npos : lf - c_.pos);
      c_.pos = lf == std::string_view::npos ? c_.source.size() : lf + 1;
      line = tokens::trim(line);
      if (!line.empty()) attributes.push_back(attribute_line(line));
    }
    if (c_.peek() == '}') ++c_.pos;
    // Applied only after the whole block is read. A second block for the same name appends its
    // attributes and classes, and its alias replaces the earlier one only if it has one. find()
    // gives null when ensure() met the limit.
    ensure(*name);
    if (ErEntity* e = find(*name)) {
      e->attributes.insert(e->attributes.end(), attributes.begin(), attributes.end());
      e->classes.insert(e->classes.end(), classes.begin(), classes.end());
      if (alias) e->alias = std::move(alias);
    }
    return true;
  }

  std::string_view text_;
  Cursor c_;
  ErDiagram d_;
  // Maps a name to its position in d_.entities. Positions stay right when the vector reallocates,
  // where pointers would not.
  std::unordered_map<std::string, std::size_t> index_;
  std::optional<ParseError> error_;
};

}  // namespace

// Scans the list, so the cost grows with the number of entities; the parser uses its own index
// instead. The pointer holds only until the list changes.
const ErEntity* ErDiagram::find_entity(std::string_view name) const {
  for (const auto& e : entities)
    if (e.name == name) return &e;
  return nullptr;
}

void ErDiagram::ensure_entity(std::string_view name) {
  if (find_entity(name)) return;
  entities.push_back(ErEntity{std::string(name), {}, {}, std::nullopt});
}

// Moves the cursor only on a match, past any leading white space and the word, so that a caller
// can try something else from the same place.
std::optional<Cardinality> parse_cardinality_word(tokens::Cursor& c) {
  static constexpr std::pair<std::string_view, Cardinality> kWords[] = {
      {"one or zero", Cardinality::ZeroOrOne},   {"zero or one", Cardinality::ZeroOrOne},
      {"one or more", Cardinality::OneOrMore},   {"one or many", Cardinality::OneOrMore},
      {"zero or more", Cardinality::ZeroOrMore}, {"zero or many", Cardinality::ZeroOrMore},
      {"only one", Cardinality::ExactlyOne},     {"many(1)", Cardinality::OneOrMore},
      {"many(0)", Cardinality::ZeroOrMore},      {"many", Cardinality::ZeroOrMore},
      {"1+", Cardinality::OneOrMore},            {"0+", Cardinality::ZeroOrMore},
  };
  std::size_t at = whitespace_after(c);
  std::string_view rest = c.source.substr(at);
  for (const auto& [word, value] : kWords) {
    if (!rest.starts_with(word)) continue;
    // The word must end at the end of the text or before a blank, tab, '-' or '.'. This lets "only
    // one--many(0)" stand without blanks, and keeps "many" from matching the start of "many(1)".
    if (rest.size() > word.size()) {
      char next = rest[word.size()];
      if (next != ' ' && next != '\t' && next != '-' && next != '.') continue;
    }
    c.pos = at + word.size();
    return value;
  }
  return std::nullopt;
}

// The spellings are those attribute_line() accepts. The return after the switch covers a value
// outside the enum.
const char* key_name(AttributeKey k) {
  switch (k) {
    case AttributeKey::PK: return "PK";
    case AttributeKey::FK: return "FK";
    case AttributeKey::UK: return "UK";
  }
  return "PK";
}

std::expected<ErDiagram, ParseError> parse(std::string_view text) { return Parser(text).run(); }

}  // namespace plovex_diagrams::er
