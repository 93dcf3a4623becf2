// Namespaced XML trees read from untrusted text.
//
// The reader is libxml2's SAX2 push of one in-memory text into a compact
// tree of our own: elements with their namespace URI, local name and
// attributes, text (character data and CDATA merged), comments and
// processing instructions. It never loads or reads a document type
// declaration: a DOCTYPE stops the parse with kDocumentTypeRefused, so no
// entity other than the five predefined ones and character references is
// ever expanded (an undeclared entity is a well-formedness error), and no
// network or file access ever happens. A node budget stops the parse as soon
// as it is exceeded.
//
// Nodes are numbered in document order starting with the document node (0);
// the descendants of a node are exactly the nodes after it up to its
// `subtree_end`, so walking a subtree is a loop over indices.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform::xml {

using NodeId = std::uint32_t;
inline constexpr NodeId kNoNode = 0xFFFFFFFFu;

inline constexpr std::string_view kDocumentTypeRefused = "document type declarations are not allowed";
inline constexpr std::string_view kTooManyNodes = "XML part has too many nodes";

struct Attribute {
  std::string_view ns;    // namespace URI, empty when unqualified
  std::string_view name;  // local name
  std::string value;
};

struct Node {
  enum class Kind : std::uint8_t { Document, Element, Text, Comment, ProcessingInstruction };
  Kind kind = Kind::Document;
  std::uint16_t depth = 0;  // ancestors, the document node included
  NodeId parent = kNoNode;
  NodeId first_child = kNoNode;
  NodeId last_child = kNoNode;
  NodeId next_sibling = kNoNode;
  NodeId subtree_end = 0;  // one past the last descendant
  std::string_view ns;     // elements: namespace URI
  std::string_view name;   // elements: local name; processing instructions: target
  std::string text;        // text, comments, processing-instruction data
  std::uint32_t attr_begin = 0, attr_end = 0;

  bool is_element() const { return kind == Kind::Element; }
};

struct ParseOptions {
  std::size_t max_nodes = 150000;  // the document node not counted
};

class Document {
 public:
  Document();
  Document(Document&&) noexcept;
  Document& operator=(Document&&) noexcept;
  ~Document();

  std::size_t size() const { return nodes_.size(); }
  const Node& operator[](NodeId id) const { return nodes_[id]; }
  // The root element; kNoNode for a document without one.
  NodeId root() const;
  // The deepest node's number of ancestors.
  std::uint16_t max_depth() const { return max_depth_; }

  // The attribute of an element with that namespace URI (empty: none) and
  // local name.
  const Attribute* attribute(NodeId element, std::string_view ns, std::string_view name) const;
  std::span<const Attribute> attributes(NodeId element) const;

 private:
  friend struct Builder;
  std::vector<Node> nodes_;
  std::vector<Attribute> attributes_;
  struct Names;
  std::unique_ptr<Names> names_;
  std::uint16_t max_depth_ = 0;
};

// Parses `text` (UTF-8, or with its own encoding declaration). Errors are
// libxml2's description with its line, kDocumentTypeRefused or kTooManyNodes.
std::expected<Document, std::string> parse(std::string_view text, const ParseOptions& options = {});

}  // namespace platform::xml
