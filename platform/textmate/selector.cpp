// Scope selectors of injections: alternatives ("," or "|"), conjunctions of
// operands, negation ("-"), groups in parentheses and descendant paths of
// scope names; a name part "*" stands for any one part. An alternative may
// start with "L:" (before the grammar's own patterns) or "R:" (after them).
#include <cctype>

#include "platform/textmate/internal.h"

namespace platform::textmate {

struct Selector::Node {
  enum class Kind : uint8_t { Path, Not, And, Or };
  Kind kind = Kind::Path;
  std::vector<std::string> path;
  std::vector<std::unique_ptr<Node>> children;

  bool matches(const std::vector<std::string_view>& scopes) const;
};

namespace {

bool name_matches(std::string_view selector, std::string_view scope) {
  if (selector.find('*') == std::string_view::npos) return scope_is_prefix(selector, scope);
  size_t i = 0, j = 0;
  while (i < selector.size()) {
    size_t ie = selector.find('.', i);
    if (ie == std::string_view::npos) ie = selector.size();
    if (j > scope.size()) return false;
    size_t je = scope.find('.', j);
    if (je == std::string_view::npos) je = scope.size();
    if (j == scope.size()) return false;
    std::string_view a = selector.substr(i, ie - i);
    std::string_view b = scope.substr(j, je - j);
    if (a != "*" && a != b) return false;
    i = ie + 1;
    j = je + 1;
  }
  return true;
}

class Tokens {
 public:
  explicit Tokens(std::string_view text) {
    size_t i = 0;
    while (i < text.size()) {
      char c = text[i];
      if (std::isspace(static_cast<unsigned char>(c))) {
        ++i;
      } else if ((c == 'L' || c == 'R' || c == 'B') && i + 1 < text.size() && text[i + 1] == ':') {
        list_.emplace_back(text.substr(i, 2));
        i += 2;
      } else if (c == ',' || c == '|' || c == '-' || c == '(' || c == ')') {
        list_.emplace_back(text.substr(i, 1));
        ++i;
      } else {
        size_t j = i;
        while (j < text.size()) {
          char d = text[j];
          bool ok = std::isalnum(static_cast<unsigned char>(d)) || d == '_' || d == '.' || d == '*' || d == ':' ||
                    d == '+' || static_cast<unsigned char>(d) >= 0x80 || (d == '-' && j > i);
          if (!ok) break;
          ++j;
        }
        if (j == i) ++j;  // an unknown character stands alone and is skipped
        else list_.emplace_back(text.substr(i, j - i));
        i = j;
      }
    }
  }
  std::string_view peek() const { return pos_ < list_.size() ? list_[pos_] : std::string_view(); }
  void next() { ++pos_; }
  bool done() const { return pos_ >= list_.size(); }

 private:
  std::vector<std::string_view> list_;
  size_t pos_ = 0;
};

bool is_identifier(std::string_view t) {
  return !t.empty() && t != "," && t != "|" && t != "-" && t != "(" && t != ")" && !(t.size() == 2 && t[1] == ':');
}

using NodePtr = std::unique_ptr<Selector::Node>;

}  // namespace

namespace {
NodePtr parse_inner(Tokens& t);

NodePtr parse_operand(Tokens& t) {
  std::string_view tok = t.peek();
  if (tok == "-") {
    t.next();
    NodePtr child = parse_operand(t);
    if (!child) return nullptr;
    auto n = std::make_unique<Selector::Node>();
    n->kind = Selector::Node::Kind::Not;
    n->children.push_back(std::move(child));
    return n;
  }
  if (tok == "(") {
    t.next();
    NodePtr inner = parse_inner(t);
    if (t.peek() == ")") t.next();
    return inner;
  }
  if (is_identifier(tok)) {
    auto n = std::make_unique<Selector::Node>();
    n->kind = Selector::Node::Kind::Path;
    while (is_identifier(t.peek())) {
      n->path.emplace_back(t.peek());
      t.next();
    }
    return n;
  }
  return nullptr;
}

NodePtr parse_conjunction(Tokens& t) {
  auto n = std::make_unique<Selector::Node>();
  n->kind = Selector::Node::Kind::And;
  while (NodePtr operand = parse_operand(t)) n->children.push_back(std::move(operand));
  return n;
}

NodePtr parse_inner(Tokens& t) {
  auto n = std::make_unique<Selector::Node>();
  n->kind = Selector::Node::Kind::Or;
  n->children.push_back(parse_conjunction(t));
  while (t.peek() == "|" || t.peek() == ",") {
    t.next();
    n->children.push_back(parse_conjunction(t));
  }
  return n;
}
}  // namespace

bool Selector::Node::matches(const std::vector<std::string_view>& scopes) const {
  switch (kind) {
    case Kind::Path: {
      size_t at = 0;
      for (const std::string& part : path) {
        while (at < scopes.size() && !name_matches(part, scopes[at])) ++at;
        if (at == scopes.size()) return false;
        ++at;
      }
      return true;
    }
    case Kind::Not:
      return !children.front()->matches(scopes);
    case Kind::And:
      if (children.empty()) return false;
      for (const auto& c : children)
        if (!c->matches(scopes)) return false;
      return true;
    case Kind::Or:
      for (const auto& c : children)
        if (c->matches(scopes)) return true;
      return false;
  }
  return false;
}

Selector::Selector(std::string_view text) {
  Tokens t(text);
  while (!t.done()) {
    InjectionPriority priority = InjectionPriority::Normal;
    std::string_view tok = t.peek();
    if (tok == "L:") priority = InjectionPriority::Left;
    if (tok == "R:") priority = InjectionPriority::Right;
    if (tok.size() == 2 && tok[1] == ':') t.next();
    NodePtr conj = parse_conjunction(t);
    if (!conj->children.empty()) alternatives_.emplace_back(priority, std::move(conj));
    if (t.peek() == "," || t.peek() == "|") {
      t.next();
    } else if (!t.done()) {
      t.next();  // a stray token: skip it
    }
  }
}

Selector::~Selector() = default;
Selector::Selector(Selector&&) noexcept = default;

std::optional<InjectionPriority> Selector::match(const std::vector<std::string_view>& scopes) const {
  for (const auto& [priority, node] : alternatives_) {
    if (node->matches(scopes)) return priority;
  }
  return std::nullopt;
}

}  // namespace platform::textmate
