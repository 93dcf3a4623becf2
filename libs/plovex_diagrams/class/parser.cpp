// Class diagram reader: lenient statement loop (classes, members, relations,
// notes, annotations, styles), with namespaces as the only source of errors
// besides the header.
#include <unordered_map>

#include "plovex_diagrams/class/class_diagram.h"
#include "plovex_diagrams/limits.h"

namespace plovex_diagrams::class_diagram {

namespace {

using tokens::Cursor;

// Counted from zero at the top level: blocks opened at depths 0 to 15 are accepted, so sixteen can
// sit inside one another and the next one ends the read.
constexpr std::size_t kMaxNamespaceDepth = 15;
// Compared with the index just past the closing "~", so both outer tildes count towards it.
constexpr std::size_t kMaxGenericBytes = 8192;
// Bounds the recursion of generic_list. At the bound the inner attempt gives up, and its caller
// then treats that "~" as a closing one.
constexpr int kMaxGenericNesting = 16;

// Moves by a whole code point rather than a byte, so a retry after unreadable text does not start
// in the middle of a multi-byte character.
void advance_one(Cursor& c) {
  std::size_t i = c.pos;
  next_code_point(c.source, i);
  c.pos = i;
}

// Index just past the leading Unicode white space of `s` from `i`.
std::size_t skip_unicode_ws(std::string_view s, std::size_t i) {
  while (i < s.size()) {
    std::size_t j = i;
    if (!tokens::is_unicode_whitespace(next_code_point(s, j))) break;
    i = j;
  }
  return i;
}

// Works on an index and leaves the cursor alone, because it serves the look-ahead in
// declaration_follows.
std::size_t skip_name_chars(std::string_view s, std::size_t i) {
  while (i < s.size()) {
    std::size_t j = i;
    char32_t ch = next_code_point(s, j);
    if (!(ch == '-' || ch == '_' || tokens::is_unicode_alphanumeric(ch))) break;
    i = j;
  }
  return i;
}

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ascii_word(char c) { return is_ascii_letter(c) || (c >= '0' && c <= '9') || c == '_'; }

// "<<", one or more characters up to the first ">", ">>".
std::optional<std::string_view> annotation(Cursor& c) {
  std::size_t start = c.pos;
  if (!c.starts_with("<<")) return std::nullopt;
  c.pos += 2;
  auto text = tokens::until_angle_close(c);
  // On failure the cursor returns to the "<<", so the caller may try another reading from the same
  // place.
  if (!text || !c.starts_with(">>")) {
    c.pos = start;
    return std::nullopt;
  }
  c.pos += 2;
  return *text;
}

RelationEnd end_marker(Cursor& c) {
  // The two-character markers are tested before the single "<" and ">". Otherwise "<|--" would be
  // taken as an arrow, leaving "|" where the link is expected.
  if (c.starts_with("<|") || c.starts_with("|>")) { c.pos += 2; return RelationEnd::Extension; }
  if (c.starts_with("()")) { c.pos += 2; return RelationEnd::Lollipop; }
  if (c.peek() == '*') { c.pos += 1; return RelationEnd::Composition; }
  // The letter "o" may also begin a class name. In "A --o B" a space follows, so it is a marker;
  // in "A --order" a letter follows, so nothing is consumed and the name is read whole.
  if (c.peek() == 'o') {
    std::size_t j = c.pos + 1;
    bool word = false;
    if (j < c.source.size()) {
      char32_t next = next_code_point(c.source, j);
      word = tokens::is_unicode_alphanumeric(next);
    }
    if (!word) { c.pos += 1; return RelationEnd::Aggregation; }
    return RelationEnd::None;
  }
  if (c.peek() == '<' || c.peek() == '>') { c.pos += 1; return RelationEnd::Arrow; }
  return RelationEnd::None;
}

// A quoted cardinality; a missing closing quote leaves the cursor after the
// opening one.
std::optional<std::string> cardinality(Cursor& c) {
  if (c.peek() != '"') return std::nullopt;
  ++c.pos;
  std::size_t close = c.source.find('"', c.pos);
  if (close == std::string_view::npos) return std::nullopt;
  std::string text(c.source.substr(c.pos, close - c.pos));
  c.pos = close + 1;
  return text;
}

// A generic parameter list after its opening "~"; returns the position after
// the closing "~".
std::optional<std::size_t> generic_list(std::string_view s, std::size_t i, int depth) {
  // The recursion opens one level per "~" that might start an inner list. Failure is reported as
  // nullopt, and the caller's own index is untouched by it.
  if (depth > kMaxGenericNesting) return std::nullopt;
  for (;;) {
    while (i < s.size() && s[i] == ' ') ++i;
    if (i >= s.size() || !is_ascii_letter(s[i])) return std::nullopt;
    while (i < s.size() && is_ascii_word(s[i])) ++i;
    // A "~" after a word is ambiguous: it may open an inner list or close this one. Opening is
    // tried first, and if that fails the same "~" is taken as the close below. For "~List~int~~"
    // the inner list starts at index 6 and ends at 10, then the last "~" closes the outer list and
    // 11 is returned.
    if (i < s.size() && s[i] == '~')
      if (auto nested = generic_list(s, i + 1, depth + 1)) i = *nested;
    while (i < s.size() && s[i] == ' ') ++i;
    if (i >= s.size()) return std::nullopt;
    if (s[i] == ',') { ++i; continue; }
    if (s[i] == '~') return i + 1;
    return std::nullopt;
  }
}

// Reads one text in a single pass and is good for one run, since run moves the diagram out.
// Statement readers may leave the cursor anywhere when they return false; statement puts it back
// before the next attempt. They store into the diagram only once their whole form has been read,
// so a failed attempt leaves no trace. The first error is kept in error_, and the statement loop
// stops as soon as it is set.
class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text), c_(text) {}

  std::expected<ClassDiagram, ParseError> run() {
    tokens::repeat(c_);
    if (!tokens::either_keyword(c_, "classDiagram-v2", "classDiagram")) return fail();
    tokens::repeat(c_);
    // Dereferencing error_ is sound because statements returns false just when it is set. A "}" at
    // the top level also ends the loop, and the diagram read up to there is returned.
    if (!statements(std::nullopt, 0)) return std::unexpected(*error_);
    for (auto& ns : d_.namespaces) {
      // Class lists are filled after reading because a later declaration can still move a class
      // into another namespace. Names come out in the order in which the classes were first
      // stored.
      for (const auto& cls : d_.classes)
        if (cls.namespace_name == ns.name) ns.classes.push_back(cls.name);
      // Catches a class that took the name of a namespace opened earlier. The opposite order,
      // class first, is caught in namespace_block.
      if (index_.count(ns.name)) return fail();
    }
    return std::move(d_);
  }

 private:
  std::unexpected<ParseError> fail() {
    // A recorded error is not overwritten, so the position reported is that of the first failure.
    if (!error_) error_ = ParseError::unexpected(c_.pos, text_);
    return std::unexpected(*error_);
  }
  // A namespace error ends reading; the statement counts as consumed.
  bool fatal() {
    fail();
    return true;
  }
  // Records the error without unwinding. Callers return normally, and the statement loop notices
  // error_ afterwards.
  void limit(std::string feature) {
    if (!error_) error_ = ParseError::create(ErrorKind::unsupported(std::move(feature)), c_.pos, c_.pos, text_);
  }

  // The index holds positions rather than pointers, since the class vector may reallocate as it
  // grows. A returned pointer is good only until the next class is appended.
  DiagramClass* find(std::string_view name) {
    auto it = index_.find(std::string(name));
    return it == index_.end() ? nullptr : &d_.classes[it->second];
  }

  // Finds a class or creates an empty one on first mention. The namespace is used for a new class
  // only: mentioning a known class inside another namespace does not move it. Returns null once
  // the class limit is hit, so callers that use the result must test it.
  DiagramClass* ensure(std::string_view name, const std::optional<std::string>& ns) {
    if (auto* c = find(name)) return c;
    // Tested before the append, so exactly kMaxNodes classes are accepted, and known names still
    // resolve when the table is full.
    if (d_.classes.size() >= limits::kMaxNodes) {
      limit("more than 5000 classes");
      return nullptr;
    }
    index_.emplace(std::string(name), d_.classes.size());
    DiagramClass c;
    c.name = std::string(name);
    c.namespace_name = ns;
    d_.classes.push_back(std::move(c));
    return &d_.classes.back();
  }

  // An engaged parameters value makes it a method, even when the list is empty: "run()" goes to
  // methods and "run" to attributes.
  void add_member(DiagramClass& c, std::string_view text) {
    auto m = parse_member(text);
    (m.parameters ? c.methods : c.attributes).push_back(std::move(m));
  }

  // Serves both the top level and namespace bodies. The closing "}" is left in place for the
  // caller to consume.
  bool statements(const std::optional<std::string>& ns, std::size_t depth) {
    for (;;) {
      tokens::repeat(c_);
      if (error_) return false;
      if (c_.at_end() || c_.peek() == '}') return true;
      auto r = statement(ns, depth);
      if (error_) return false;
      // Nothing matched, so one code point is dropped and reading resumes there, not at the next
      // line. This step guarantees progress on text that no reader accepts.
      if (!r) advance_one(c_);
    }
  }

  // Whether the text after "class " reads as a declaration.
  bool declaration_follows() const {
    // The caller has already matched "class ", so six characters are known to be there.
    std::string_view rest = c_.source.substr(c_.pos + 6);
    std::size_t i = skip_unicode_ws(rest, 0);
    if (i >= rest.size()) return true;
    i = skip_unicode_ws(rest, skip_name_chars(rest, i));
    if (i >= rest.size()) return true;
    std::string_view tail = rest.substr(i);
    // In "class Shape {" the scan stops at "{", which means a declaration. In "class A,B hot" it
    // stops at ",", so the style assignment is tried first; if that fails, statement still tries a
    // declaration later.
    return tail[0] == '[' || tail[0] == '{' || tail[0] == '~' || tail.starts_with("<<") || tail.starts_with(":::");
  }

  // Tries the statement forms in a fixed order, going back to start between attempts. True means
  // the text was consumed or an error was recorded; false means the caller should skip ahead.
  bool statement(const std::optional<std::string>& ns, std::size_t depth) {
    const std::size_t start = c_.pos;
    auto back = [&] { c_.pos = start; };
    if (tokens::expect_text(c_, "classDef")) {
      if (auto def = style::class_def(c_)) { d_.class_defs.push_back(std::move(*def)); return true; }
      back();
    }
    if (c_.starts_with("style ")) {
      // Steps over the five letters only, leaving the space in front of the text that the style
      // reader gets.
      c_.pos += 5;
      if (auto st = style::style_statement(c_)) { d_.styles.push_back(std::move(*st)); return true; }
      back();
    }
    if (c_.starts_with("class ") && !declaration_follows()) {
      c_.pos += 5;
      if (auto a = style::class_assignment(c_)) {
        // Assigning a style class to an unknown name creates that class, in the current namespace.
        for (const auto& id : a->ids)
          if (auto* cls = ensure(id, ns)) cls->css_classes.push_back(a->class_name);
        return true;
      }
      back();
    }
    if (tokens::expect_text(c_, "direction")) {
      tokens::skip_blanks(c_);
      if (auto dir = tokens::direction_keyword(c_)) { d_.direction = *dir; return true; }
      back();
    }
    // There is no fallback after this word: a malformed header ends the whole read instead of
    // being tried as another form.
    if (c_.starts_with("namespace")) return namespace_block(ns, depth);
    if (note()) return true;
    back();
    if (auto text = annotation(c_)) {
      tokens::skip_blanks(c_);
      if (auto name = tokens::name_token(c_)) {
        if (auto* cls = ensure(*name, ns)) cls->annotations.emplace_back(*text);
        return true;
      }
      back();
    }
    if (c_.starts_with("class ")) {
      if (declaration(ns)) return true;
      // A declaration also returns false when the class limit is reached. Stopping here keeps the
      // text from being tried again as a relation or member.
      if (error_) return true;
      back();
    }
    // Tried before the "name : member" form. In "Shape : +area()" a ":" stands where a link should
    // be, so the relation fails and the member form below takes it.
    if (relation(ns)) return true;
    back();
    if (auto name = tokens::name_token(c_)) {
      tokens::skip_blanks(c_);
      if (tokens::expect_char(c_, U':')) {
        tokens::skip_blanks(c_);
        std::size_t lf = c_.source.find('\n', c_.pos);
        if (lf == std::string_view::npos) lf = c_.source.size();
        std::string_view rest = tokens::trim(c_.source.substr(c_.pos, lf - c_.pos));
        // A colon with nothing after it on the line does not create the class; the statement
        // counts as unread.
        if (!rest.empty()) {
          c_.pos = lf;
          if (auto* cls = ensure(*name, ns)) add_member(*cls, rest);
          return true;
        }
      }
      back();
    }
    return false;
  }

  bool namespace_block(const std::optional<std::string>& ns, std::size_t depth) {
    // Checked on entry, before recursing through statements, so it also bounds the call stack.
    if (depth > kMaxNamespaceDepth) return fatal();
    c_.pos += 9;
    tokens::skip_blanks(c_);
    auto name = tokens::dotted_name(c_);
    if (!name) return fatal();
    tokens::repeat(c_);
    if (!tokens::expect_char(c_, U'{')) return fatal();
    std::string n(*name);
    // Names are compared across the whole diagram regardless of nesting, so a namespace cannot be
    // reopened in a second block.
    for (const auto& other : d_.namespaces)
      if (other.name == n) return fatal();
    if (find(n)) return fatal();
    // Stored before the body is read, which puts parents ahead of their children. The third field
    // is the enclosing namespace, or nothing at the top level.
    d_.namespaces.push_back(ClassNamespace{n, {}, ns});
    if (!statements(n, depth + 1)) return true;
    tokens::repeat(c_);
    // At the end of the text the brace may be missing, and the namespace is then accepted as it
    // stands.
    if (c_.peek() == '}') ++c_.pos;
    return true;
  }

  // Accepts a quoted text with an optional "for" target. The target is kept as a name only; no
  // class is created for it.
  bool note() {
    if (!tokens::expect_text(c_, "note")) return false;
    tokens::skip_blanks(c_);
    std::optional<std::string> target;
    if (tokens::expect_text(c_, "for ")) {
      tokens::skip_blanks(c_);
      auto name = tokens::name_token(c_);
      if (!name) return false;
      target = std::string(*name);
      tokens::skip_blanks(c_);
    }
    if (c_.peek() != '"') return false;
    std::size_t close = c_.source.find('"', c_.pos + 1);
    if (close == std::string_view::npos) return false;
    d_.notes.push_back(ClassNote{std::string(c_.source.substr(c_.pos + 1, close - c_.pos - 1)), target});
    c_.pos = close + 1;
    return true;
  }

  // Reads one member per line into the caller's unfinished class and stops in front of "}" or at
  // the end of the text. A false result makes the caller drop that class as a whole.
  bool body(DiagramClass& cls) {
    for (;;) {
      tokens::repeat(c_);
      if (c_.at_end() || c_.peek() == '}') return true;
      if (c_.starts_with("<<")) {
        auto text = annotation(c_);
        if (!text) return false;
        cls.annotations.emplace_back(*text);
        continue;
      }
      std::size_t lf = c_.source.find('\n', c_.pos);
      std::string_view line = c_.source.substr(c_.pos, lf == std::string_view::npos ? std::string_view::npos : lf - c_.pos);
      c_.pos = lf == std::string_view::npos ? c_.source.size() : lf + 1;
      // Divider lines such as "----" or ".." carry no member. A line that starts with "-->" is
      // exempt and goes on to parse_member.
      if ((line.starts_with("--") && !line.starts_with("-->")) || line.starts_with("..") || line.starts_with("==") ||
          line.starts_with("__"))
        continue;
      line = tokens::trim(line);
      if (!line.empty()) add_member(cls, line);
    }
  }

  // Builds the class in a local value and stores it at the very end, so a failure halfway through
  // leaves the diagram unchanged and the text free for another reading.
  bool declaration(const std::optional<std::string>& ns) {
    c_.pos += 6;
    tokens::skip_blanks(c_);
    auto name = tokens::name_token(c_);
    if (!name) return false;
    DiagramClass cls;
    cls.name = std::string(*name);
    cls.namespace_name = ns;
    if (c_.peek() == '~') {
      auto g = split_generic_suffix(c_.rest());
      if (!g) return false;
      cls.generic = std::move(g->first);
      // The remainder is the tail of the source, so its length gives the position just past the
      // generic list.
      c_.pos = c_.source.size() - g->second.size();
    }
    tokens::skip_blanks(c_);
    if (c_.starts_with("[\"")) {
      std::size_t close = c_.source.find('"', c_.pos + 2);
      // The first quote after the opening one must be followed directly by "]"; otherwise the
      // declaration is rejected.
      if (close == std::string_view::npos || c_.source.substr(close, 2) != "\"]") return false;
      cls.label = std::string(c_.source.substr(c_.pos + 2, close - c_.pos - 2));
      c_.pos = close + 2;
    }
    tokens::skip_blanks(c_);
    while (c_.starts_with("<<")) {
      auto text = annotation(c_);
      if (!text) return false;
      cls.annotations.emplace_back(*text);
      tokens::skip_blanks(c_);
    }
    tokens::skip_blanks(c_);
    if (c_.starts_with(":::")) {
      c_.pos += 3;
      auto id = tokens::identifier(c_);
      if (!id) return false;
      cls.css_classes.emplace_back(*id);
    }
    tokens::skip_blanks(c_);
    if (c_.peek() == '{') {
      ++c_.pos;
      if (!body(cls)) return false;
      tokens::repeat(c_);
      if (c_.peek() == '}') ++c_.pos;
    }
    // Repeated declarations merge. A new label or generic replaces the old one, lists are appended
    // with duplicates kept, and the namespace changes only when this declaration sits inside one.
    // Merging comes before the limit test, so it still works when the table is full.
    if (auto* old = find(cls.name)) {
      if (cls.label) old->label = std::move(cls.label);
      if (cls.generic) old->generic = std::move(cls.generic);
      old->annotations.insert(old->annotations.end(), cls.annotations.begin(), cls.annotations.end());
      old->css_classes.insert(old->css_classes.end(), cls.css_classes.begin(), cls.css_classes.end());
      old->attributes.insert(old->attributes.end(), cls.attributes.begin(), cls.attributes.end());
      old->methods.insert(old->methods.end(), cls.methods.begin(), cls.methods.end());
      if (ns) old->namespace_name = ns;
      return true;
    }
    if (d_.classes.size() >= limits::kMaxNodes) {
      limit("more than 5000 classes");
      return false;
    }
    index_.emplace(cls.name, d_.classes.size());
    d_.classes.push_back(std::move(cls));
    return true;
  }

  // Reads left to right: for A "1" *-- "many" B : owns, it takes the name, the cardinality "1",
  // the composition marker, the solid link, no right marker, "many", the second name and the
  // label.
  bool relation(const std::optional<std::string>& ns) {
    auto left = tokens::name_token(c_);
    if (!left) return false;
    tokens::skip_blanks(c_);
    ClassRelation r;
    r.from = std::string(*left);
    r.from_cardinality = cardinality(c_);
    tokens::skip_blanks(c_);
    r.from_end = end_marker(c_);
    if (c_.starts_with("--")) r.dashed = false;
    else if (c_.starts_with("..")) r.dashed = true;
    else return false;
    c_.pos += 2;
    r.to_end = end_marker(c_);
    tokens::skip_blanks(c_);
    r.to_cardinality = cardinality(c_);
    tokens::skip_blanks(c_);
    auto right = tokens::name_token(c_);
    if (!right) return false;
    r.to = std::string(*right);
    tokens::skip_blanks(c_);
    if (tokens::expect_char(c_, U':')) {
      tokens::skip_blanks(c_);
      std::size_t lf = c_.source.find('\n', c_.pos);
      if (lf == std::string_view::npos) lf = c_.source.size();
      std::string_view text = tokens::trim(c_.source.substr(c_.pos, lf - c_.pos));
      c_.pos = lf;
      if (!text.empty()) r.label = std::string(text);
    }
    if (d_.relations.size() >= limits::kMaxEdges) {
      limit("more than 10000 relations");
      // True although nothing was stored: the recorded error ends the loop in statements.
      return true;
    }
    // Either end may be a class that was never declared. It is created here, in the namespace the
    // relation is written in.
    ensure(r.from, ns);
    ensure(r.to, ns);
    d_.relations.push_back(std::move(r));
    return true;
  }

  std::string_view text_;
  Cursor c_;
  ClassDiagram d_;
  std::unordered_map<std::string, std::size_t> index_;
  std::optional<ParseError> error_;
};

}  // namespace

// Scans linearly, as the name index lives in the parser and is not part of the result. The pointer
// refers into the classes vector, so changing that vector can invalidate it.
const DiagramClass* ClassDiagram::find_class(std::string_view name) const {
  for (const auto& c : classes)
    if (c.name == name) return &c;
  return nullptr;
}

// Takes the text apart from both ends: visibility in front, classifier behind, then the
// parentheses. "+area(r) double$" gives public, static, name "area", parameters "r" and return
// type "double".
ClassMember parse_member(std::string_view text) {
  ClassMember m;
  std::string_view t = tokens::trim(text);
  if (t.empty()) return m;
  switch (t.front()) {
    case '+': m.visibility = Visibility::Public; break;
    case '-': m.visibility = Visibility::Private; break;
    case '#': m.visibility = Visibility::Protected; break;
    case '~': m.visibility = Visibility::Package; break;
    default: break;
  }
  if (m.visibility != Visibility::None) t.remove_prefix(1);
  t = tokens::trim(t);
  // The emptiness tests matter for a text such as "+", where nothing is left once the sign is
  // removed.
  if (!t.empty() && t.back() == '$') {
    m.classifier = Classifier::Static;
    t.remove_suffix(1);
  } else if (!t.empty() && t.back() == '*') {
    m.classifier = Classifier::Abstract;
    t.remove_suffix(1);
  }
  std::size_t open = t.find('(');
  std::size_t close = open == std::string_view::npos ? open : t.find(')', open + 1);
  // Without a complete pair of parentheses the whole remainder becomes the name, so "+int size" is
  // an attribute named "int size".
  if (open != std::string_view::npos && close != std::string_view::npos) {
    m.name = std::string(tokens::trim(t.substr(0, open)));
    m.parameters = std::string(tokens::trim(t.substr(open + 1, close - open - 1)));
    std::string_view ret = tokens::trim(t.substr(close + 1));
    if (!ret.empty()) m.return_type = std::string(ret);
  } else {
    m.name = std::string(tokens::trim(t));
  }
  return m;
}

std::optional<std::pair<std::string, std::string_view>> split_generic_suffix(std::string_view text) {
  if (text.size() < 2 || text.front() != '~') return std::nullopt;
  auto end = generic_list(text, 1, 0);
  if (!end || *end > kMaxGenericBytes) return std::nullopt;
  // The first part loses the outer tildes and keeps the inner ones: "~List~int~~ x" gives
  // "List~int~" and " x".
  return std::make_pair(std::string(text.substr(1, *end - 2)), text.substr(*end));
}

// Decides each "~" by what follows it: a letter after optional white space makes it "<", anything
// else ">". "Map~K,List~V~~" becomes "Map<K,List<V>>".
std::string generic_to_angle_brackets(std::string_view generic) {
  std::string out;
  for (std::size_t i = 0; i < generic.size(); ++i) {
    if (generic[i] != '~') {
      out += generic[i];
      continue;
    }
    std::size_t j = skip_unicode_ws(generic, i + 1);
    out += j < generic.size() && is_ascii_letter(generic[j]) ? '<' : '>';
  }
  return out;
}

// Rebuilds display text from the parsed parts, putting a colon before the return type and the
// classifier last: "+area(r) double$" is shown as "+area(r) : double$".
std::string member_label(const ClassMember& m) {
  std::string out;
  switch (m.visibility) {
    case Visibility::Public: out += '+'; break;
    case Visibility::Private: out += '-'; break;
    case Visibility::Protected: out += '#'; break;
    case Visibility::Package: out += '~'; break;
    case Visibility::None: break;
  }
  out += m.name;
  if (m.parameters) out += "(" + *m.parameters + ")";
  if (m.return_type) out += " : " + *m.return_type;
  if (m.classifier == Classifier::Static) out += '$';
  if (m.classifier == Classifier::Abstract) out += '*';
  return out;
}

std::expected<ClassDiagram, ParseError> parse(std::string_view text) { return Parser(text).run(); }

}  // namespace plovex_diagrams::class_diagram
