/*
 * Builds a tree of Node values from the events of libyaml and words the errors with key path and
 * position. parse refuses oversized text and leaves the rest to a Builder, whose run takes one
 * event at a time: a start event pushes a Frame, an end event pops it, and attach hangs the
 * finished node on the innermost open frame or makes it the root. The children of a mapping lie
 * flat as key, value, key, value, so an even count means that a key comes next. count charges
 * nodes and bytes before they are attached, and aliases are charged for their whole expansion
 * before the copy is made.
 */
#include "platform/yaml/yaml.h"

#include <yaml.h>

#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace platform::yaml {

namespace {

// Bytes of a path kept on each side of the cut.
constexpr size_t kPathEndBytes = 24;

// Tests for the bit pattern 10xxxxxx, which in UTF-8 marks the second and later bytes of a
// character.
bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The path with its middle left out ("x[0][0]…[0][0]"): cut before a key or
// index where one starts near the cut, else between characters, never
// inside one.
std::string shortened_path(const std::string& path) {
  // Searches backwards from byte 24. In "roles.heading_1.font_size.…" the dots stand at 5, 15 and
  // 25, so the cut falls at 15 and leaves "roles.heading_1". A cut at 0 would leave nothing in
  // front, so it counts as not found.
  size_t head = path.find_last_of(".[", kPathEndBytes);
  if (head == std::string::npos || head == 0) {
    head = kPathEndBytes;
    while (head > 0 && is_continuation(path[head])) --head;
  }
  // The path must be at least kPathEndBytes long or this subtraction wraps around; Error::text
  // sends only paths above its own limit. The separator found stays in the tail, as in ".leaf".
  size_t tail = path.find_first_of(".[", path.size() - kPathEndBytes);
  if (tail == std::string::npos) {
    tail = path.size() - kPathEndBytes;
    while (tail < path.size() && is_continuation(path[tail])) ++tail;
  }
  return path.substr(0, head) + "\u2026" + path.substr(tail);
}

}  // namespace

std::string Error::text() const {
  std::string position;
  // Lines count from 1, so 0 is free to mean that no position is known.
  if (line != 0) position = " at line " + std::to_string(line) + " column " + std::to_string(column);
  // A long path (a deeply nested value) would push the reason out of a
  // one-line message: the reason comes first, the path after it, shortened.
  if (path.size() > kMaxLeadingPathBytes) return message + position + ", in " + shortened_path(path);
  std::string out;
  if (!path.empty()) {
    out = path;
    out += ": ";
  }
  out += message;
  out += position;
  return out;
}

Node Node::scalar(std::string text, Style style) {
  Node n;
  n.kind_ = Kind::Scalar;
  n.style_ = style;
  n.text_ = std::move(text);
  return n;
}

Node Node::sequence() {
  Node n;
  n.kind_ = Kind::Sequence;
  return n;
}

Node Node::mapping() {
  Node n;
  n.kind_ = Kind::Mapping;
  return n;
}

bool Node::is_null() const {
  if (kind_ != Kind::Scalar) return false;
  // The tag decides before style and text, so "!!null x" is null. With any other tag the node is
  // not null, whatever its text.
  if (tag_ == "tag:yaml.org,2002:null") return true;
  if (style_ != Style::Plain || !tag_.empty()) return false;
  return text_.empty() || text_ == "~" || text_ == "null" || text_ == "Null" || text_ == "NULL";
}

const Node* Node::find(std::string_view key) const {
  // Runs backwards so that the last of several equal keys wins. The test before the decrement
  // keeps the unsigned index from wrapping on an empty mapping. The pointer returned leads into
  // this node's children, so it ends with the node and may dangle once entries are added.
  for (size_t i = entry_count(); i-- > 0;) {
    const Node& k = this->key(i);
    if (k.is_scalar() && k.text() == key) return &value(i);
  }
  return nullptr;
}

void Node::push_item(Node item) { children_.push_back(std::move(item)); }

// Key and value must go in together: the place of a child, even or odd, is all that tells them
// apart.
void Node::push_entry(Node key, Node value) {
  children_.push_back(std::move(key));
  children_.push_back(std::move(value));
}

// Positions are left out, so an alias equals its anchor. Style counts, so a plain a differs from a
// quoted one, and mappings with the same entries in another order are unequal.
bool Node::operator==(const Node& other) const {
  return kind_ == other.kind_ && style_ == other.style_ && text_ == other.text_ &&
         tag_ == other.tag_ && children_ == other.children_;
}

// Builds the tree from the parser's events.
class Builder {
 public:
  // Neither the text nor the options are copied, and libyaml reads the input in place, so both
  // must outlive the builder.
  Builder(std::string_view text, const ParseOptions& options) : text_(text), options_(options) {
    yaml_parser_initialize(&parser_);
    // With the encoding fixed, libyaml does not look for UTF-16 by a byte order mark; such text
    // fails as invalid UTF-8.
    yaml_parser_set_encoding(&parser_, YAML_UTF8_ENCODING);
    // The library refuses a null input even when it is empty, as an empty
    // std::string_view may be.
    static constexpr unsigned char kNothing[1] = {0};
    yaml_parser_set_input_string(&parser_,
                                 text.empty() ? kNothing : reinterpret_cast<const unsigned char*>(text.data()),
                                 text.size());
  }
  ~Builder() { yaml_parser_delete(&parser_); }
  // The parser owns buffers that the destructor frees; a copy would free them twice.
  Builder(const Builder&) = delete;
  Builder& operator=(const Builder&) = delete;

  // Loops until the end of the stream, so a fault after the root node is still found before the
  // tree is handed out.
  std::expected<Node, Error> run() {
    bool have_document = false;
    bool have_root = false;
    Node root;
    while (true) {
      yaml_event_t event;
      if (!yaml_parser_parse(&parser_, &event)) return std::unexpected(parser_error());
      // Made only after a successful parse call, the guard frees the event on every way out of
      // this turn: break, error return or the final return.
      Event guard(event);
      const uint32_t line = static_cast<uint32_t>(event.start_mark.line + 1);
      const uint32_t column = static_cast<uint32_t>(event.start_mark.column + 1);
      switch (event.type) {
        case YAML_STREAM_START_EVENT:
        case YAML_DOCUMENT_END_EVENT:
        case YAML_NO_EVENT:
          break;
        case YAML_STREAM_END_EVENT:
          // Empty text or comments alone end the stream without a document start.
          if (!have_document) return std::unexpected(Error{std::string(kNoDocument), {}, 0, 0});
          return root;
        case YAML_DOCUMENT_START_EVENT:
          if (have_document) {
            return std::unexpected(Error{std::string(kMoreThanOneDocument), {}, line, column});
          }
          have_document = true;
          break;
        case YAML_SEQUENCE_START_EVENT:
        case YAML_MAPPING_START_EVENT: {
          // Tested before the push: with a limit of 64 the 65th open container is refused.
          if (frames_.size() >= options_.max_depth) {
            return std::unexpected(Error{std::string(kRecursionLimit), current_path(), line, column});
          }
          Frame frame;
          bool is_map = event.type == YAML_MAPPING_START_EVENT;
          frame.node = is_map ? Node::mapping() : Node::sequence();
          frame.node.set_position(line, column);
          const yaml_char_t* anchor =
              is_map ? event.data.mapping_start.anchor : event.data.sequence_start.anchor;
          const yaml_char_t* tag = is_map ? event.data.mapping_start.tag : event.data.sequence_start.tag;
          if (anchor != nullptr) frame.anchor = reinterpret_cast<const char*>(anchor);
          if (tag != nullptr) frame.node.tag_ = reinterpret_cast<const char*>(tag);
          // Noted before the container itself is counted, so the difference taken at its end
          // includes it.
          frame.nodes_at_start = nodes_;
          frame.bytes_at_start = bytes_;
          // Counted before the push, so that the path in an error names the slot in the parent.
          if (!count(1, 0, line, column)) return std::unexpected(std::move(error_));
          frames_.push_back(std::move(frame));
          break;
        }
        case YAML_SEQUENCE_END_EVENT:
        case YAML_MAPPING_END_EVENT: {
          // Popped first, so that count and attach below see the parent as the innermost open
          // node.
          Frame frame = std::move(frames_.back());
          frames_.pop_back();
          if (!frame.anchor.empty()) {
            // The kept copy counts against the budget like the nodes it copies.
            size_t nodes = nodes_ - frame.nodes_at_start;
            size_t bytes = bytes_ - frame.bytes_at_start;
            if (!count(nodes, bytes, line, column, true)) return std::unexpected(std::move(error_));
            // Stored only once the node is complete, so an alias inside its own anchor does not
            // find it. A later anchor of the same name replaces the earlier one. The copy must be
            // made before the node is moved away below.
            anchors_[frame.anchor] = Anchor{frame.node, nodes, bytes};
          }
          if (!attach(std::move(frame.node), root, have_root)) return std::unexpected(std::move(error_));
          break;
        }
        case YAML_SCALAR_EVENT: {
          const auto& s = event.data.scalar;
          Node node;
          node.kind_ = Kind::Scalar;
          // Taken by length, since an escape can put a zero byte into the text.
          node.text_.assign(reinterpret_cast<const char*>(s.value), s.length);
          switch (s.style) {
            case YAML_SINGLE_QUOTED_SCALAR_STYLE:
              node.style_ = Style::SingleQuoted;
              break;
            case YAML_DOUBLE_QUOTED_SCALAR_STYLE:
              node.style_ = Style::DoubleQuoted;
              break;
            case YAML_LITERAL_SCALAR_STYLE:
              node.style_ = Style::Literal;
              break;
            case YAML_FOLDED_SCALAR_STYLE:
              node.style_ = Style::Folded;
              break;
            default:
              node.style_ = Style::Plain;
              break;
          }
          // libyaml delivers tags expanded, so !!null arrives as the long form that is_null
          // compares with.
          if (s.tag != nullptr) node.tag_ = reinterpret_cast<const char*>(s.tag);
          node.set_position(line, column);
          if (!count(1, s.length, line, column)) return std::unexpected(std::move(error_));
          if (s.anchor != nullptr) {
            // The second charge is for the copy kept in anchors_.
            if (!count(1, s.length, line, column, true)) return std::unexpected(std::move(error_));
            anchors_[reinterpret_cast<const char*>(s.anchor)] = Anchor{node, 1, s.length};
          }
          if (!attach(std::move(node), root, have_root)) return std::unexpected(std::move(error_));
          break;
        }
        case YAML_ALIAS_EVENT: {
          auto it = anchors_.find(reinterpret_cast<const char*>(event.data.alias.anchor));
          if (it == anchors_.end()) {
            return std::unexpected(Error{std::string(kUnknownAnchor), current_path(), line, column});
          }
          if (!count(it->second.nodes, it->second.bytes, line, column, true)) {
            return std::unexpected(std::move(error_));
          }
          Node copy = it->second.node;
          // Only the top of the copy gets the position of the alias; nodes inside it keep the
          // place where they were written.
          copy.set_position(line, column);
          if (!attach(std::move(copy), root, have_root)) return std::unexpected(std::move(error_));
          break;
        }
      }
    }
  }

 private:
  struct Event {
    explicit Event(yaml_event_t& e) : event(e) {}
    ~Event() { yaml_event_delete(&event); }
    // A reference, so the event must be declared before its guard and thereby outlive it.
    yaml_event_t& event;
  };

  // A container whose end has not been read yet. An empty anchor means that it has none.
  struct Frame {
    Node node;
    std::string anchor;
    size_t nodes_at_start = 0;
    size_t bytes_at_start = 0;
    std::unordered_set<std::string> keys;  // scalar keys, when duplicates are refused
  };

  // A finished copy with the cost of repeating it once, its top node included.
  struct Anchor {
    Node node;
    size_t nodes = 0;
    size_t bytes = 0;
  };

  Error parser_error() {
    Error e;
    if (parser_.error == YAML_MEMORY_ERROR) {
      e.message = "out of memory";
      return e;
    }
    e.message = parser_.problem != nullptr ? parser_.problem : "invalid YAML";
    if (parser_.error == YAML_READER_ERROR) {
      // Position of the offending byte, from its offset.
      e.message = std::string(kInvalidUtf8);
      size_t offset = std::min(parser_.problem_offset, text_.size());
      std::string_view before = text_.substr(0, offset);
      size_t last_newline = before.rfind('\n');
      e.line = static_cast<uint32_t>(std::count(before.begin(), before.end(), '\n') + 1);
      e.column = static_cast<uint32_t>(
          last_newline == std::string_view::npos ? offset + 1 : offset - last_newline);
      // Returns without a path: the reader decodes ahead of the events, so the open frames may lie
      // well before the bad byte.
      return e;
    }
    e.line = static_cast<uint32_t>(parser_.problem_mark.line + 1);
    e.column = static_cast<uint32_t>(parser_.problem_mark.column + 1);
    // The context is what was being parsed, with the place where it began; the fault's own
    // position goes into line and column.
    if (parser_.context != nullptr) {
      e.message += ", ";
      e.message += parser_.context;
      e.message += " at line " + std::to_string(parser_.context_mark.line + 1) + " column " +
                   std::to_string(parser_.context_mark.column + 1);
    }
    e.path = current_path();
    return e;
  }

  // Adds to the node and byte budget; `copy` for aliases and kept anchors.
  bool count(size_t nodes, size_t bytes, uint32_t line, uint32_t column, bool copy = false) {
    // The totals only grow; closing a container gives nothing back. On false the error is ready in
    // error_ and the run must end.
    nodes_ += nodes;
    bytes_ += bytes;
    // The byte limit is an allowance on top of the size of the text, so a long document has a
    // larger budget than a short one.
    if (nodes_ > options_.max_nodes || bytes_ > options_.max_expanded_bytes + text_.size()) {
      std::string_view message = copy ? kRepetitionLimit : kTooManyNodes;
      error_ = Error{std::string(message), current_path(), line, column};
      return false;
    }
    return true;
  }

  // The path of the value about to be attached to the innermost open node.
  std::string current_path() const {
    std::string path;
    for (const Frame& f : frames_) {
      const auto& children = f.node.children_;
      // The number of items already attached is the index of the one being read: "a: [1, 2" fails
      // at a[2].
      if (f.node.kind_ == Kind::Sequence) {
        path += "[" + std::to_string(children.size()) + "]";
      } else if (children.size() % 2 == 1) {
        const Node& key = children.back();
        if (!path.empty()) path += '.';
        // A key that is itself a sequence or mapping has no short text, so a question mark stands
        // for it.
        path += key.is_scalar() ? key.text_ : std::string("?");
      } else {
        break;  // a key is being read: the mapping itself is the place
      }
    }
    return path;
  }

  bool attach(Node node, Node& root, bool& have_root) {
    if (frames_.empty()) {
      root = std::move(node);
      have_root = true;
      return true;
    }
    Frame& parent = frames_.back();
    auto& children = parent.node.children_;
    // An even count means that this node is a key. Keys are compared by text alone, so 1 and '1'
    // count as the same, and keys that are not scalars are not compared.
    if (parent.node.kind_ == Kind::Mapping && children.size() % 2 == 0 &&
        options_.refuse_duplicate_keys && node.is_scalar()) {
      if (!parent.keys.insert(node.text_).second) {
        // Built before the key is added, so the path ends at the mapping and not at the key.
        error_ = Error{"duplicate entry with key \"" + node.text_ + "\"", current_path(),
                       node.line_, node.column_};
        return false;
      }
    }
    children.push_back(std::move(node));
    return true;
  }

  std::string_view text_;
  const ParseOptions& options_;
  yaml_parser_t parser_;
  std::vector<Frame> frames_;
  std::unordered_map<std::string, Anchor> anchors_;
  size_t nodes_ = 0;
  size_t bytes_ = 0;
  // Filled by count and attach just before they return false; run then moves it into its result.
  Error error_;
};

std::expected<Node, Error> parse(std::string_view text, const ParseOptions& options) {
  // Comes before the parser is set up, so oversized text costs no more than this comparison. A
  // text of exactly the limit passes.
  if (text.size() > options.max_input_bytes) {
    return std::unexpected(Error{std::string(kInputTooLarge), {}, 0, 0});
  }
  Builder builder(text, options);
  return builder.run();
}

}  // namespace platform::yaml
