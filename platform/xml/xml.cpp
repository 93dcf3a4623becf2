// The XML reader: libxml2's SAX2 events built into our own compact tree.
#include "platform/xml/xml.h"

#include <libxml/parser.h>
#include <libxml/xmlerror.h>

#include <algorithm>
#include <climits>
#include <mutex>
#include <string>
#include <unordered_set>

namespace platform::xml {

// Holds one copy of each distinct name and namespace URI. An unordered_set leaves its elements in
// place when it grows, so views handed out earlier stay valid as long as the set lives.
struct Document::Names {
  std::unordered_set<std::string> strings;
  std::string_view intern(const xmlChar* s) {
    if (s == nullptr) return {};
    return *strings.emplace(reinterpret_cast<const char*>(s)).first;
  }
};

// Node 0 is the document itself and exists before any parsing, which lets root() and the builder
// index it unconditionally.
Document::Document() : names_(std::make_unique<Names>()) {
  Node document;
  document.kind = Node::Kind::Document;
  nodes_.push_back(std::move(document));
}
Document::Document(Document&&) noexcept = default;
Document& Document::operator=(Document&&) noexcept = default;
Document::~Document() = default;

// Comments and processing instructions may stand before the root element, so the search passes
// over them. kNoNode means no element was found, which parse() turns into an error.
NodeId Document::root() const {
  for (NodeId c = nodes_[0].first_child; c != kNoNode; c = nodes_[c].next_sibling)
    if (nodes_[c].is_element()) return c;
  return kNoNode;
}

// All elements share one attribute array. start() adds an element's attributes in one go, so each
// element owns the unbroken range from attr_begin up to, not including, attr_end.
std::span<const Attribute> Document::attributes(NodeId element) const {
  const Node& n = nodes_[element];
  return std::span<const Attribute>(attributes_).subspan(n.attr_begin, n.attr_end - n.attr_begin);
}

// The returned pointer leads into the document's own array and must not outlive it.
const Attribute* Document::attribute(NodeId element, std::string_view ns, std::string_view name) const {
  for (const Attribute& a : attributes(element))
    if (a.name == name && a.ns == ns) return &a;
  return nullptr;
}

// Without entity substitution the parser hands over an ampersand written as
// "&amp;" in an attribute as "&#38;" (every other reference comes decoded),
// so that sequence always stands for one ampersand.
std::string attribute_value(std::string_view raw) {
  constexpr std::string_view kAmpersand = "&#38;";
  if (raw.find('&') == std::string_view::npos) return std::string(raw);
  std::string out;
  out.reserve(raw.size());
  // The scan goes on after each match and never rereads its own output. "&#38;#38;" matches at 0,
  // gives "&", resumes at 5 and copies "#38;", so the result is "&#38;" and is not decoded a
  // second time.
  std::size_t at = 0;
  for (std::size_t hit; (hit = raw.find(kAmpersand, at)) != std::string_view::npos; at = hit + kAmpersand.size()) {
    out.append(raw.substr(at, hit - at));
    out += '&';
  }
  out.append(raw.substr(at));
  return out;
}

struct Builder {
  Document doc;
  xmlParserCtxtPtr context = nullptr;
  // The path from the document node to the innermost open element; its back is the parent of the
  // next node. It is never empty, since end() won't pop the last entry.
  std::vector<NodeId> open{0};
  std::size_t max_nodes = 0;
  std::size_t count = 0;
  bool doctype = false;
  bool too_many = false;
  std::string error;

  // Called before a node is created, so the tree never grows past the budget. The document node,
  // attributes and text merged into an existing node are not counted.
  bool admit() {
    if (++count <= max_nodes) return true;
    too_many = true;
    xmlStopParser(context);
    return false;
  }

  NodeId append(Node node) {
    const NodeId parent = open.back();
    const NodeId id = static_cast<NodeId>(doc.nodes_.size());
    node.parent = parent;
    // The stack size is the new node's depth, held at 65535 rather than wrapping around.
    node.depth = static_cast<std::uint16_t>(std::min<std::size_t>(open.size(), 0xFFFF));
    doc.max_depth_ = std::max(doc.max_depth_, node.depth);
    // This reference is good only until the push_back below, which may move the whole array, so
    // the links to the new node are set first.
    Node& p = doc.nodes_[parent];
    if (p.last_child == kNoNode) p.first_child = id;
    else doc.nodes_[p.last_child].next_sibling = id;
    p.last_child = id;
    doc.nodes_.push_back(std::move(node));
    return id;
  }

  void text(const xmlChar* data, int length) {
    if (length <= 0) return;
    Node& parent = doc.nodes_[open.back()];
    // One run of text can arrive in several calls, split at references and CDATA sections. Joining
    // them gives a single node: "x &amp; &#x41;<![CDATA[<y>]]>" becomes "x & A<y>". Any other node
    // in between starts a new one.
    if (parent.last_child != kNoNode && doc.nodes_[parent.last_child].kind == Node::Kind::Text) {
      doc.nodes_[parent.last_child].text.append(reinterpret_cast<const char*>(data), static_cast<std::size_t>(length));
      return;
    }
    if (!admit()) return;
    Node node;
    node.kind = Node::Kind::Text;
    node.text.assign(reinterpret_cast<const char*>(data), static_cast<std::size_t>(length));
    const NodeId id = append(std::move(node));
    doc.nodes_[id].subtree_end = id + 1;
  }

  void start(const xmlChar* localname, const xmlChar* uri, int nb_attributes, const xmlChar** attributes) {
    if (!admit()) return;
    Node node;
    node.kind = Node::Kind::Element;
    node.ns = doc.names_->intern(uri);
    node.name = doc.names_->intern(localname);
    node.attr_begin = static_cast<std::uint32_t>(doc.attributes_.size());
    for (int i = 0; i < nb_attributes; ++i) {
      // libxml2 passes five pointers per attribute: local name, prefix, namespace URI, start of
      // value and end of value. The value is not null-terminated, so its length has to come from
      // the last two.
      const xmlChar** a = attributes + 5 * i;
      Attribute attribute;
      attribute.name = doc.names_->intern(a[0]);
      attribute.ns = doc.names_->intern(a[2]);
      attribute.value = attribute_value(
          std::string_view(reinterpret_cast<const char*>(a[3]), static_cast<std::size_t>(a[4] - a[3])));
      doc.attributes_.push_back(std::move(attribute));
    }
    node.attr_end = static_cast<std::uint32_t>(doc.attributes_.size());
    // append() runs before the push, so the element is linked under its parent and not under
    // itself.
    open.push_back(append(std::move(node)));
  }

  void end() {
    if (open.size() <= 1) return;
    // Nodes are stored in document order, so everything added since the element opened is its
    // descendant, and the current size is one past the last of them.
    doc.nodes_[open.back()].subtree_end = static_cast<NodeId>(doc.nodes_.size());
    open.pop_back();
  }

  void leaf(Node::Kind kind, const xmlChar* target, const xmlChar* value) {
    if (!admit()) return;
    Node node;
    node.kind = kind;
    node.name = doc.names_->intern(target);
    if (value) node.text = reinterpret_cast<const char*>(value);
    const NodeId id = append(std::move(node));
    doc.nodes_[id].subtree_end = id + 1;
  }

  Document finish() {
    // The document node never passes through end(), so its subtree is closed here. The tree is
    // moved out, so a builder serves one parse.
    doc.nodes_[0].subtree_end = static_cast<NodeId>(doc.nodes_.size());
    return std::move(doc);
  }
};

namespace {

Builder& builder_of(void* ctx) { return *static_cast<Builder*>(ctx); }

// Prefixes and namespace declarations are dropped here; nodes and attributes keep just the
// resolved URI.
void on_start(void* ctx, const xmlChar* localname, const xmlChar*, const xmlChar* uri, int, const xmlChar**,
              int nb_attributes, int, const xmlChar** attributes) {
  builder_of(ctx).start(localname, uri, nb_attributes, attributes);
}

void on_end(void* ctx, const xmlChar*, const xmlChar*, const xmlChar*) { builder_of(ctx).end(); }

void on_characters(void* ctx, const xmlChar* data, int length) { builder_of(ctx).text(data, length); }

void on_comment(void* ctx, const xmlChar* value) { builder_of(ctx).leaf(Node::Kind::Comment, nullptr, value); }

void on_instruction(void* ctx, const xmlChar* target, const xmlChar* data) {
  builder_of(ctx).leaf(Node::Kind::ProcessingInstruction, target, data);
}

// A document type declaration ends the parse before its internal subset
// (and any entity declared there) is read.
void on_doctype(void* ctx, const xmlChar*, const xmlChar*, const xmlChar*) {
  Builder& b = builder_of(ctx);
  // The flag lets parse() tell this stop from a syntax error.
  b.doctype = true;
  xmlStopParser(b.context);
}

void on_error(void* ctx, xmlErrorPtr error) {
  if (error == nullptr || error->level < XML_ERR_ERROR) return;
  Builder& b = builder_of(ctx);
  // The first error is kept, as later ones are often only its consequences.
  if (!b.error.empty()) return;
  std::string message = error->message ? error->message : "malformed XML";
  while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
  b.error = "XML error at line " + std::to_string(error->line) + ": " + message;
}

}  // namespace

std::expected<Document, std::string> parse(std::string_view text, const ParseOptions& options) {
  static std::once_flag init;
  std::call_once(init, [] { xmlInitParser(); });

  xmlSAXHandler sax{};
  // Without this mark libxml2 would use neither the namespace-aware callbacks nor serror.
  sax.initialized = XML_SAX2_MAGIC;
  sax.startElementNs = &on_start;
  sax.endElementNs = &on_end;
  sax.characters = &on_characters;
  sax.cdataBlock = &on_characters;
  sax.ignorableWhitespace = &on_characters;
  sax.comment = &on_comment;
  sax.processingInstruction = &on_instruction;
  sax.internalSubset = &on_doctype;
  sax.serror = &on_error;

  Builder b;
  b.max_nodes = options.max_nodes;
  // The builder's address is the ctx of every callback, so b must stay in place until the context
  // is freed. The context is stored in b before any input is fed, because admit() and on_doctype()
  // stop the parser through it.
  b.context = xmlCreatePushParserCtxt(&sax, &b, nullptr, 0, nullptr);
  if (b.context == nullptr) return std::unexpected(std::string("XML parser could not be created"));
  // No network, no DTD loading, no entity substitution; errors come to us.
  xmlCtxtUseOptions(b.context, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  // The push parser keeps our handler, which the options call may touch.
  b.context->sax->internalSubset = &on_doctype;
  b.context->sax->externalSubset = nullptr;
  b.context->sax->getEntity = nullptr;
  b.context->sax->entityDecl = nullptr;
  b.context->sax->resolveEntity = nullptr;

  // xmlParseChunk takes an int length, so feeding 1 MiB at a time keeps the cast in range for text
  // of any size.
  constexpr std::size_t kChunk = std::size_t{1} << 20;
  std::size_t at = 0;
  // The body runs once even for empty text, with n = 0 and last true, so the parser is still told
  // that the input has ended.
  do {
    const std::size_t n = std::min(kChunk, text.size() - at);
    const bool last = at + n == text.size();
    xmlParseChunk(b.context, text.data() + at, static_cast<int>(n), last ? 1 : 0);
    at += n;
    if (b.doctype || b.too_many || !b.error.empty()) break;
  } while (at < text.size());
  // Read before the context is freed.
  const bool well_formed = b.context->wellFormed != 0;
  xmlFreeParserCtxt(b.context);
  b.context = nullptr;

  // The specific reasons come first, because a parse stopped early may also count as malformed.
  if (b.doctype) return std::unexpected(std::string(kDocumentTypeRefused));
  if (b.too_many) return std::unexpected(std::string(kTooManyNodes));
  if (!b.error.empty()) return std::unexpected(std::move(b.error));
  if (!well_formed || b.doc.root() == kNoNode) return std::unexpected(std::string("XML error: malformed document"));
  return b.finish();
}

}  // namespace platform::xml
