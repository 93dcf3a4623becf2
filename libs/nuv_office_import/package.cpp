// Reading the Word file and its package, checking the fixed parts, and the
// conversion steps in their order.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "nuv_office_import/docx_internal.h"
#include "platform/unicode/unicode.h"
#include "platform/zip/zip.h"

namespace nuv_office_import {

// Only InvalidDocument and ReadFailed append the message; the other two kinds have a fixed
// sentence, and a message set on them would not be shown.
std::string error_text(const OfficeImportError& error) {
  switch (error.kind) {
    case OfficeImportError::Kind::InvalidDocument: return std::string(kInvalidPrefix) + error.message;
    case OfficeImportError::Kind::LimitExceeded: return std::string(kLimitText);
    case OfficeImportError::Kind::Canceled: return std::string(kCanceledText);
    case OfficeImportError::Kind::ReadFailed: return std::string(kReadFailedPrefix) + error.message;
  }
  // Reached only if kind holds a value outside the enumerators. With no default case in the
  // switch, a compiler can warn when a new Kind is left out.
  return std::string(kLimitText);
}

namespace docx {

namespace {

constexpr std::string_view kMainContentType =
    "application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml";
constexpr std::string_view kMacroContentType = "application/vnd.ms-word.document.macroEnabled.main+xml";
// None of the eight bytes is zero, so a view built from the plain literal covers them all.
constexpr std::string_view kCompoundFileSignature = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
constexpr std::string_view kEmptyFile = "the file is empty";
constexpr std::string_view kCompoundFile = "expected an OpenXML ZIP package; encrypted Word files are not supported";
constexpr std::string_view kNotAPackage = "expected an OpenXML ZIP package; this file is not a Word document";
constexpr std::string_view kMacroDocument =
    "expected a DOCX main document content type (macro-enabled files are not supported)";
constexpr std::string_view kNotAWordPackage =
    "expected a DOCX main document content type; this package is not a Word document";
// These parts are read in both import modes. The names are compared exactly, letter case included,
// and have no leading slash, unlike the part names inside [Content_Types].xml.
constexpr std::string_view kFixedParts[] = {"[Content_Types].xml", "_rels/.rels", "word/document.xml",
                                            "word/styles.xml", "word/numbering.xml", "word/_rels/document.xml.rels",
                                            "word/comments.xml"};

// Word keeps a listing as one paragraph per line; consecutive code blocks of
// the import become one block with a line per paragraph.
void join_code_lines(std::vector<nd::BlockData>& blocks) {
  // A fenced block with an info string does not count, so a listing marked with a language is
  // neither extended nor appended to another.
  auto is_code = [](const nd::BlockData& b) {
    return b.block_type.kind == nd::BlockType::Kind::FencedCodeBlock && b.block_type.info().empty();
  };
  // Compacts in place: the blocks before `out` are finished, and `out` never passes `i`. For a
  // paragraph followed by code lines a, b and c, the paragraph and a are kept, b and c are
  // appended to a, and the vector shrinks to two blocks, the second holding a, b and c on three
  // lines.
  std::size_t out = 0;
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    if (out > 0 && is_code(blocks[i]) && is_code(blocks[out - 1])) {
      blocks[out - 1].text.edit() += '\n';
      blocks[out - 1].text.edit() += blocks[i].text;
      continue;
    }
    // The test avoids moving a block onto itself, which could leave it emptied.
    if (out != i) blocks[out] = std::move(blocks[i]);
    ++out;
  }
  blocks.resize(out);
}

// A null flag means that the import cannot be cancelled. Relaxed order is enough, because the flag
// announces no other data that would have to be visible with it.
bool cancel_set(const CancelFlag& cancel) { return cancel && cancel->load(std::memory_order_relaxed); }

bool over_budget(const ImportBudget& budget) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - budget.started).count() > kBudgetSeconds;
}

// The archive's path rule: no leading "/", no "\" or ":", no "." or ".."
// piece; empty pieces pass.
bool safe_entry_name(std::string_view name) {
  if (name.starts_with('/')) return false;
  if (name.find_first_of("\\:") != std::string_view::npos) return false;
  std::size_t start = 0;
  while (true) {
    // Cuts the name at each slash and tests the last piece before accepting. "word/../x" fails at
    // its second piece and "word/.." at its last, while "word/media/" passes with an empty last
    // piece, as folder entries end in a slash.
    const std::size_t slash = name.find('/', start);
    const std::string_view piece = name.substr(start, slash == std::string_view::npos ? name.npos : slash - start);
    if (piece == "." || piece == "..") return false;
    if (slash == std::string_view::npos) return true;
    start = slash + 1;
  }
}

// The reader's refusals of sizes are limits, the rest invalid documents.
OfficeImportError zip_error(const std::string& text) {
  namespace pz = platform::zip;
  // The reader reports errors as text, so they are told apart by comparing with its own constants.
  // A size refusal with any other wording would reach the user as an invalid document.
  if (text == pz::kTooManyEntries || text == pz::kEntryTooLarge || text == pz::kTotalTooLarge ||
      text == pz::kRatioTooHigh)
    return OfficeImportError::limit();
  return OfficeImportError::invalid(text);
}

// Goes through the archive once and applies the name, encryption and declared-size rules to every
// entry, including those it does not read. One bad name in an unused entry therefore refuses the
// whole file. The result holds copies of the parts that later steps may ask for.
Result<DocxPackage> read_package(std::string_view bytes, const ImportBudget& budget, DocxImportMode mode) {
  namespace pz = platform::zip;
  // The per-entry figure given to the reader is the 8 MiB for entries that are read. The 32 MiB
  // bound on declared sizes is tested in the loop below.
  pz::ReadLimits limits;
  limits.max_entries = kMaxEntries;
  limits.max_entry_bytes = kMaxReadEntryBytes;
  limits.max_total_bytes = kMaxTotalDeclaredBytes;
  limits.max_ratio = kMaxCompressionRatio;
  auto reader = pz::ZipReader::open(bytes, limits);
  if (!reader) return std::unexpected(zip_error(reader.error()));
  if (reader->size() > kMaxEntries) return std::unexpected(OfficeImportError::limit());

  DocxPackage package;
  std::set<std::string, std::less<>> seen;
  std::uint64_t total = 0;
  for (std::size_t i = 0; i < reader->size(); ++i) {
    // Checked once per entry, so a cancel or timeout takes effect between entries and not in the
    // middle of inflating one.
    if (auto s = check_import_budget(budget); !s) return std::unexpected(s.error());
    const pz::EntryInfo& info = reader->entry(i);
    if (info.encrypted) return std::unexpected(OfficeImportError::invalid(std::string(pz::kEncrypted)));
    const std::string& name = info.name;
    // The name is recorded only after it has passed the path rule. Repeats are refused because the
    // maps would keep the first entry while another program might use the last, and the two would
    // show different documents.
    if (!safe_entry_name(name) || !seen.insert(name).second)
      return std::unexpected(OfficeImportError::invalid("unsafe or duplicate archive path"));
    // The middle test catches a sum that wraps around 64 bits, which would otherwise look small.
    // Two entries of 32 MiB reach the total of 64 MiB exactly and pass; one further declared byte
    // is refused.
    if (info.declared_size > kMaxEntryDeclaredBytes || total + info.declared_size < total ||
        total + info.declared_size > kMaxTotalDeclaredBytes)
      return std::unexpected(OfficeImportError::limit());
    total += info.declared_size;

    bool xml = std::find(std::begin(kFixedParts), std::end(kFixedParts), name) != std::end(kFixedParts);
    // Keeping review marks needs more than the fixed parts, as check_review_support is given the
    // whole package. "word/footnotes.xml" is thus read in PreserveReview mode and skipped in
    // FinalText mode, where its content is not checked either.
    if (!xml && mode == DocxImportMode::PreserveReview && name.starts_with("word/") && name.ends_with(".xml"))
      xml = true;
    // An entry already taken as XML is not stored a second time as media, and folder entries,
    // which end in a slash, have no bytes to keep.
    const bool media = !xml && name.starts_with("word/media/") && !name.ends_with('/') && !name.ends_with('\\');
    if (!xml && !media) continue;
    // Tested before inflating, so an entry that admits to being too large costs no work. The size
    // is tested again after reading, because the declared figure is merely what the archive says
    // about itself.
    if (info.declared_size > kMaxReadEntryBytes) return std::unexpected(OfficeImportError::limit());
    auto data = reader->read(i);
    if (!data) return std::unexpected(zip_error(data.error()));
    if (data->size() > kMaxReadEntryBytes) return std::unexpected(OfficeImportError::limit());
    if (xml) {
      // Later steps take this text as UTF-8. A part stored as UTF-16 with a byte order mark fails
      // here, since those mark bytes cannot occur in UTF-8. Media bytes skip the test, as they are
      // not text.
      if (!platform::unicode::is_valid_utf8(*data)) return std::unexpected(OfficeImportError::invalid("stream did not contain valid UTF-8"));
      package.xml_parts.emplace(name, std::move(*data));
    } else {
      package.media_parts.emplace(name, std::move(*data));
    }
  }
  return package;
}

// Scans the nodes by index rather than descending the tree, so nesting does not matter, and stops
// at the first match. The predicate is called for elements only, and node 0 is not offered to it.
bool any_element(const XmlPart& x, auto&& predicate) {
  for (NodeId n = 1; n < x.size(); ++n)
    if (x[n].is_element() && predicate(n)) return true;
  return false;
}

// Accepts the package only if an element names the main part together with the DOCX content type,
// both compared exactly. A type declared for a file extension has no PartName and so does not
// count.
Status check_content_types(const DocxPackage& package) {
  auto text = required_part(package, "[Content_Types].xml");
  if (!text) return std::unexpected(text.error());
  auto x = parse_xml_part(*text);
  if (!x) return std::unexpected(x.error());
  const bool declared = any_element(*x, [&](NodeId n) {
    auto part = attribute_in(*x, n, "", "PartName");
    auto type = attribute_in(*x, n, "", "ContentType");
    return part && type && *part == "/word/document.xml" && *type == kMainContentType;
  });
  if (!declared) {
    // Only a macro-enabled document declares its main part with the macro
    // content type; any other package is simply not a Word document.
    const bool macro = any_element(*x, [&](NodeId n) {
      auto part = attribute_in(*x, n, "", "PartName");
      auto type = attribute_in(*x, n, "", "ContentType");
      return part && type && *part == "/word/document.xml" && *type == kMacroContentType;
    });
    return std::unexpected(OfficeImportError::invalid(std::string(macro ? kMacroDocument : kNotAWordPackage)));
  }
  return {};
}

// Looks for a package relationship that leads to word/document.xml, the part read afterwards, so
// that the file's own statement of its main document and the part imported agree.
Status check_package_relationships(const DocxPackage& package) {
  auto text = required_part(package, "_rels/.rels");
  if (!text) return std::unexpected(text.error());
  auto x = parse_xml_part(*text);
  if (!x) return std::unexpected(x.error());
  const bool found = any_element(*x, [&](NodeId n) {
    if ((*x)[n].name != "Relationship" || !ends_with((*x)[n].ns, kPackageRelNs)) return false;
    auto type = attribute_in(*x, n, "", "Type");
    auto target = attribute_in(*x, n, "", "Target");
    auto mode = attribute_in(*x, n, "", "TargetMode");
    // The target may be written from the package root with a slash or relative to it without one.
    // A missing TargetMode means internal; a target marked External is refused even if its name
    // matches.
    return type && type->ends_with(std::string(kRelNs) + "/officeDocument") && target &&
           (*target == "/word/document.xml" || *target == "word/document.xml") && (!mode || *mode != "External");
  });
  if (!found) return std::unexpected(OfficeImportError::invalid("unsupported main document relationship"));
  return {};
}

// Runs the steps in a fixed order: read the package, check its declarations, parse the main part,
// load the lookup tables, convert the body, then attach comments. Each failure returns at once,
// and the result is put together only at the end, so no half-filled one can escape. The parsed
// trees are locals that must stay in place until then, because the converter points at them.
Result<DocxImportResult> parse_docx_package(std::string_view bytes, const ImportBudget& budget, DocxImportMode mode) {
  auto package = read_package(bytes, budget, mode);
  if (!package) return std::unexpected(package.error());

  if (auto s = check_content_types(*package); !s) return std::unexpected(s.error());
  if (auto s = check_package_relationships(*package); !s) return std::unexpected(s.error());
  auto document_text = required_part(*package, "word/document.xml");
  if (!document_text) return std::unexpected(document_text.error());
  auto document = parse_xml_part(*document_text);
  if (!document) return std::unexpected(document.error());
  const NodeId root = document->root();
  if (!is_w(*document, root, "document"))
    return std::unexpected(OfficeImportError::invalid("unsupported Word XML namespace"));
  NodeId body = px::kNoNode;
  for (NodeId c = (*document)[root].first_child; c != px::kNoNode; c = (*document)[c].next_sibling) {
    if ((*document)[c].is_element()) {
      if (is_w(*document, c, "body")) body = c;
      break;
    }
  }
  if (body == px::kNoNode) return std::unexpected(OfficeImportError::invalid("missing document body"));

  // An absent styles, numbering or relationships part is accepted and leaves its tables empty; one
  // that is present but cannot be parsed ends the import.
  auto styles = read_optional_part(*package, "word/styles.xml");
  if (!styles) return std::unexpected(styles.error());
  auto numbering = read_optional_part(*package, "word/numbering.xml");
  if (!numbering) return std::unexpected(numbering.error());
  auto rels = read_optional_part(*package, "word/_rels/document.xml.rels");
  if (!rels) return std::unexpected(rels.error());

  DocxConverter c;
  c.document = &*document;
  c.preserve_review = mode == DocxImportMode::PreserveReview;
  // The section properties directly under the body belong to the last section, and the width they
  // give is used for the whole document. Earlier sections keep theirs inside paragraphs, where
  // child_element does not look.
  if (NodeId sect = child_element(*document, body, "sectPr"); sect != px::kNoNode)
    if (auto width = text_width_emu(*document, sect)) c.text_width_emu = *width;
  c.note(notes::kStyles);
  // Revision marks are reported as flattened in FinalText mode only; the other mode carries them
  // into review_changes.
  if (mode == DocxImportMode::FinalText &&
      any_element(*document, [&](NodeId n) { return is_revision_markup(*document, n); }))
    c.note(notes::kFlattened);
  if (*styles) {
    c.styles_part = &**styles;
    read_styles_index(c, **styles);
  }
  if (*numbering)
    if (auto s = read_numbering_levels(c, **numbering); !s) return std::unexpected(s.error());
  if (*rels)
    if (auto s = read_document_relationships(c, **rels, *package); !s) return std::unexpected(s.error());
  if (c.preserve_review) {
    // Placed after the tables are loaded and before the walk, so an unsupported kind of review
    // mark refuses the document before any block is made.
    auto grid = review::check_review_support(*package, *document, budget);
    if (!grid) return std::unexpected(grid.error());
    if (*grid) c.note(notes::kTableGrid);
  }
  std::vector<nd::BlockData> blocks;
  if (auto s = walk_blocks(c, body, budget, blocks); !s) return std::unexpected(s.error());

  std::vector<nd::FrontMatterComment> comments;
  // Either sign is enough for the note: a comments part with no reference to it in the body, or a
  // reference whose part is absent.
  if (!c.preserve_review) {
    if (package->xml_parts.contains("word/comments.xml") ||
        any_element(*document, [&](NodeId n) { return is_w(*document, n, "commentReference"); }))
      c.note(notes::kCommentsOmitted);
  } else {
    auto imported = review::import_comments(*package, *document, c);
    if (!imported) return std::unexpected(imported.error());
    comments = std::move(*imported);
  }
  // import_comments is not given the budget, so time spent there, or a cancel that came meanwhile,
  // is noticed here before a result is built.
  if (auto s = check_import_budget(budget); !s) return std::unexpected(s.error());
  // Review marks refer to blocks by position, so listings are joined only
  // when there are none.
  if (comments.empty() && c.review_changes.empty()) join_code_lines(blocks);
  // Callers rely on at least one block, so a body that yields nothing becomes a document with one
  // default block.
  if (blocks.empty()) blocks.emplace_back();

  DocxImportResult result;
  result.role_typography = paragraph_styles::dominant_typography(c.typography_stats);
  result.blocks = std::move(blocks);
  result.front_matter.comments = std::move(comments);
  result.front_matter.revisions = std::move(c.review_changes);
  result.staged_images = std::move(c.staged_images);
  result.report_notes.assign(c.notes.begin(), c.notes.end());
  return result;
}

}  // namespace

// Cancel is looked at before the clock, so a user who stops an import that is also out of time
// sees "Import canceled" and not the limit message.
Status check_import_budget(const ImportBudget& budget) {
  if (cancel_set(budget.cancel)) return std::unexpected(OfficeImportError::canceled());
  if (over_budget(budget)) return std::unexpected(OfficeImportError::limit());
  return {};
}

Result<XmlPart> parse_xml_part(std::string_view text) {
  // The parser is not given the budget, so the node cap is what bounds its work on one part. An
  // error it reports becomes an invalid document; too much depth, measured on the finished tree,
  // becomes a limit.
  auto x = px::parse(text, {.max_nodes = kMaxXmlNodes});
  if (!x) return std::unexpected(OfficeImportError::invalid(x.error()));
  if (x->max_depth() > kMaxAncestors) return std::unexpected(OfficeImportError::limit());
  // The move is spelled out because the tree sits inside another expected object; without it the
  // return would copy the tree.
  return std::move(*x);
}

Result<std::string_view> required_part(const DocxPackage& package, std::string_view name) {
  auto it = package.xml_parts.find(name);
  if (it == package.xml_parts.end()) return std::unexpected(OfficeImportError::invalid("missing " + std::string(name)));
  return std::string_view(it->second);
}

Result<std::optional<XmlPart>> read_optional_part(const DocxPackage& package, std::string_view name) {
  auto it = package.xml_parts.find(name);
  if (it == package.xml_parts.end()) return std::optional<XmlPart>();
  auto x = parse_xml_part(it->second);
  if (!x) return std::unexpected(x.error());
  return std::optional<XmlPart>(std::move(*x));
}

NodeId child_element(const XmlPart& x, NodeId element, std::string_view local) {
  for (NodeId c = x[element].first_child; c != px::kNoNode; c = x[c].next_sibling)
    if (is_w(x, c, local)) return c;
  return px::kNoNode;
}

std::optional<std::string_view> w_attribute(const XmlPart& x, NodeId element, std::string_view local) {
  for (const px::Attribute& a : x.attributes(element))
    if (a.name == local && ends_with(a.ns, kWordNs)) return std::string_view(a.value);
  return std::nullopt;
}

// An empty suffix asks for attributes without a namespace, not for any namespace. It needs its own
// branch because every string ends with the empty string, so ends_with would accept them all.
std::optional<std::string_view> attribute_in(const XmlPart& x, NodeId element, std::string_view ns_suffix,
                                             std::string_view local) {
  for (const px::Attribute& a : x.attributes(element)) {
    if (a.name != local) continue;
    if (ns_suffix.empty() ? a.ns.empty() : ends_with(a.ns, ns_suffix)) return std::string_view(a.value);
  }
  return std::nullopt;
}

// Nothing is returned both when the child is missing and when it has no val attribute. For
// elements such as w:b, which may stand alone to mean "on", a caller has to look for the child
// itself to tell the two apart.
std::optional<std::string_view> child_value(const XmlPart& x, NodeId element, std::string_view local) {
  const NodeId c = child_element(x, element, local);
  if (c == px::kNoNode) return std::nullopt;
  return w_attribute(x, c, "val");
}

// "+12" gives 12; an empty text, a lone "+", "-1" and " 5" give nothing. Refusing is left to the
// caller, which can fall back to a default.
std::optional<std::uint64_t> plain_unsigned(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char ch : text) {
    if (ch < '0' || ch > '9') return std::nullopt;
    const std::uint64_t digit = static_cast<std::uint64_t>(ch - '0');
    // Tests before multiplying, as the product itself could wrap. With 1844674407370955161 read so
    // far, a next digit 5 gives exactly the largest 64-bit value and passes, while 6 lowers the
    // bound by one and is refused.
    if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

std::expected<DocxImportResult, OfficeImportError> import_docx_bytes(std::string_view bytes, const CancelFlag& cancel,
                                                                     DocxImportMode mode) {
  // The clock starts here, so for import_docx_file the time spent reading from disk does not count
  // against the budget.
  ImportBudget budget{cancel, std::chrono::steady_clock::now()};
  if (cancel_set(cancel)) return std::unexpected(OfficeImportError::canceled());
  // The size is tested before the content, so a file over the cap is reported as a limit whatever
  // its first bytes are.
  if (bytes.size() > kMaxFileBytes || over_budget(budget)) return std::unexpected(OfficeImportError::limit());
  if (bytes.empty()) return std::unexpected(OfficeImportError::invalid(std::string(kEmptyFile)));
  // These four bytes open the first local file record of a ZIP archive. An archive without entries
  // begins differently and is turned away here as well.
  if (bytes.size() < 4 || bytes.substr(0, 4) != std::string_view("PK\x03\x04", 4)) {
    // An encrypted Word file is a compound file; anything else is simply not a
    // Word document, and saying "encrypted" would send the user the wrong way.
    const bool compound = bytes.starts_with(kCompoundFileSignature);
    return std::unexpected(OfficeImportError::invalid(std::string(compound ? kCompoundFile : kNotAPackage)));
  }
  return parse_docx_package(bytes, budget, mode);
}

std::expected<DocxImportResult, OfficeImportError> import_docx_file(const std::string& path, const CancelFlag& cancel,
                                                                    DocxImportMode mode) {
  const std::size_t slash = path.find_last_of("/\\");
  const std::string_view file = std::string_view(path).substr(slash == std::string::npos ? 0 : slash + 1);
  // The last dot of the file name counts, with folders cut off first: "a.b.DOCX" is accepted,
  // while "reports.docx/notes" has no extension. Lower-casing touches ASCII letters only and so
  // does not depend on the locale.
  const std::size_t dot = file.rfind('.');
  std::string extension = dot == std::string_view::npos ? std::string() : std::string(file.substr(dot + 1));
  for (char& ch : extension)
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  if (extension != "docx")
    return std::unexpected(OfficeImportError::invalid("choose a .docx file (DOC and RTF are not supported yet)"));
  if (cancel_set(cancel)) return std::unexpected(OfficeImportError::canceled());

  // Opened without following a final symbolic link, so the type check below
  // is about the file that is read.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) {
    if (errno == ELOOP) return std::unexpected(OfficeImportError::invalid("expected a regular file"));
    return std::unexpected(OfficeImportError::read_failed(std::strerror(errno)));
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    // errno is saved first because close may overwrite it. The read loop below does the same.
    const int e = errno;
    ::close(fd);
    return std::unexpected(OfficeImportError::read_failed(std::strerror(e)));
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return std::unexpected(OfficeImportError::invalid("expected a regular file"));
  }
  std::string bytes;
  // One byte more than the limit is enough to tell an oversized file from one of exactly 32 MiB:
  // import_docx_bytes then sees a size above the limit and refuses it, without the rest having
  // been read.
  const std::size_t cap = static_cast<std::size_t>(kMaxFileBytes) + 1;
  // The extra byte leaves room for the read that reports the end. A 1000-byte file gets a buffer
  // of 1001: the first read can fill 1000, and the next returns 0 without the buffer growing. A
  // reported size of zero is not relied on, and reading starts with 64 KiB.
  bytes.resize(std::min<std::size_t>(cap, st.st_size > 0 ? static_cast<std::size_t>(st.st_size) + 1 : 65536));
  std::size_t filled = 0;
  while (filled < cap) {
    // The recorded size is merely a first guess, as the file may grow while it is read. Growing a
    // full buffer before the read also prevents a request for zero bytes, whose result of 0 would
    // look like the end of the file.
    if (filled == bytes.size()) bytes.resize(std::min(cap, bytes.size() * 2));
    const ssize_t n = ::read(fd, bytes.data() + filled, bytes.size() - filled);
    if (n < 0) {
      // A signal can interrupt the read before any byte arrives; that is no failure, and the same
      // read is tried again.
      if (errno == EINTR) continue;
      const int e = errno;
      ::close(fd);
      return std::unexpected(OfficeImportError::read_failed(std::strerror(e)));
    }
    if (n == 0) break;
    filled += static_cast<std::size_t>(n);
  }
  ::close(fd);
  // Cuts off the unused tail, which holds zero bytes and would otherwise be handed on as part of
  // the archive.
  bytes.resize(filled);
  return import_docx_bytes(bytes, cancel, mode);
}

}  // namespace docx
}  // namespace nuv_office_import
