// The importer's working state and the steps that share it. Internal to
// the library; the tests include it to check single steps.
#pragma once

#include <chrono>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "nuv_office_import/docx.h"
#include "platform/xml/xml.h"

namespace nuv_office_import::docx {

namespace nd = nuv_document;
namespace px = platform::xml;
using px::NodeId;

// Result and Status share one error type, so a step can hand on another step's failure with
// std::unexpected(x.error()) whatever its own value type is.
template <class T>
using Result = std::expected<T, OfficeImportError>;
using Status = std::expected<void, OfficeImportError>;

// Namespace URIs are matched by their ends, as Word writes several forms.
inline constexpr std::string_view kWordNs = "/wordprocessingml/2006/main";
// Used in two ways: as a namespace ending, and with "/officeDocument" appended as the ending of
// the main relationship's Type in check_package_relationships. A trailing slash added here would
// break the second use.
inline constexpr std::string_view kRelNs = "/officeDocument/2006/relationships";
inline constexpr std::string_view kPackageRelNs = "/package/2006/relationships";
inline constexpr std::string_view kDrawingNs = "/drawingml/2006/main";
inline constexpr std::string_view kWordDrawingNs = "/drawingml/2006/wordprocessingDrawing";
// A whole URN rather than the tail of a path. The ends_with comparison still fits, because a
// string ends with itself.
inline constexpr std::string_view kVmlNs = "urn:schemas-microsoft-com:vml";
inline constexpr std::string_view kCompatibilityNs = "/markup-compatibility/2006";
inline constexpr std::string_view kMathNs = "/officeDocument/2006/math";

// One budget serves a whole import and is passed on by const reference. A step that built its own
// would start the 15 seconds afresh and could lose the cancel flag. The steady clock keeps a
// change of the system time from lengthening or cutting the budget.
struct ImportBudget {
  CancelFlag cancel;
  std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
};
// The budget is polled and nothing interrupts a running step, so a loop whose length depends on
// the input has to call this itself, as read_package does for each archive entry.
Status check_import_budget(const ImportBudget& budget);

// A parsed part; the tree and its text live together.
using XmlPart = px::Document;

// Both maps are keyed by the full entry name, such as "word/styles.xml", and read_package puts an
// entry into at most one of them. The transparent comparator allows lookups by string_view without
// building a string. Views returned by required_part point into xml_parts, so the package must
// outlive them.
struct DocxPackage {
  std::map<std::string, std::string, std::less<>> xml_parts;
  std::map<std::string, std::string, std::less<>> media_parts;
};

// Fails for malformed text and also for a tree that is too deep, with different error kinds, so
// callers pass the error on unchanged.
Result<XmlPart> parse_xml_part(std::string_view text);
// The view is borrowed from the package; changing or destroying that map entry leaves it dangling.
Result<std::string_view> required_part(const DocxPackage& package, std::string_view name);
// There are three outcomes: an error for a part that exists but cannot be parsed, an empty
// optional for an absent part, and the parsed tree. Callers test the outer result first and the
// optional second.
Result<std::optional<XmlPart>> read_optional_part(const DocxPackage& package, std::string_view name);

// Element tests and lookups.
inline bool ends_with(std::string_view s, std::string_view suffix) { return s.ends_with(suffix); }
// The element test comes first, so text nodes may be passed in while walking siblings. Matching
// the end of the URI accepts the different prefixes under which the same vocabulary is written.
inline bool is_w(const XmlPart& x, NodeId n, std::string_view local) {
  const px::Node& node = x[n];
  return node.is_element() && node.name == local && ends_with(node.ns, kWordNs);
}
inline bool is_w_any(const XmlPart& x, NodeId n) { return x[n].is_element() && ends_with(x[n].ns, kWordNs); }
// Looks at direct children, not deeper descendants, and gives the first match or px::kNoNode.
// Callers compare with kNoNode before they use the id as an index.
NodeId child_element(const XmlPart& x, NodeId element, std::string_view local);
// The `w:val` of that child.
std::optional<std::string_view> child_value(const XmlPart& x, NodeId element, std::string_view local);
// An attribute in the WordprocessingML namespace.
std::optional<std::string_view> w_attribute(const XmlPart& x, NodeId element, std::string_view local);
// An attribute whose namespace URI ends with `ns_suffix` (empty: no namespace).
std::optional<std::string_view> attribute_in(const XmlPart& x, NodeId element, std::string_view ns_suffix,
                                             std::string_view local);
// Decimal digits with one optional leading "+", within 64 bits.
std::optional<std::uint64_t> plain_unsigned(std::string_view text);

// An empty optional means that nothing was set, which differs from an explicit value. The plain
// flags have no such third state: false covers both "off" and "not mentioned". num_id and
// list_level have the types of the two key halves of DocxConverter::numbering.
struct ParagraphFormat {
  std::optional<std::uint64_t> list_level;
  std::optional<std::string> num_id;
  TypographySignature typography;
  std::optional<nd::BlockType> block_kind;
  bool bold = false, italic = false, monospace = false, strike = false;
  bool list_style = false;
  std::optional<nd::BlockAlignment> alignment;
};

// A default-constructed level is a numbered one that draws a marker and starts at 1. Whether a
// marker is drawn is kept apart from its shape, so bullet alone does not tell whether a paragraph
// is a list item.
struct NumberingLevel {
  bool bullet = false;
  // False for a level whose number format is "none": it draws no marker, so
  // its paragraphs are no list items.
  bool marker = true;
  std::uint64_t start = 1;
};

struct PendingImage {
  std::size_t position = 0;
  nd::BlockData block;
};

// The notes of the import report.
namespace notes {
// Notes are collected by their text and reported in byte order. Rewording the start of one can
// therefore move it in the report, and two notes with equal text would appear as one.
inline constexpr std::string_view kStyles =
    "Dominant Word fonts, sizes, and spacing are imported as editable NUV styles. Unsupported fonts use standard "
    "substitutes; colors, per-run sizes, and page layout may differ.";
inline constexpr std::string_view kFlattened =
    "Tracked changes were flattened to their accepted text; revision history was not imported.";
inline constexpr std::string_view kTableGrid =
    "No-op Word table-grid revisions were ignored because the recorded and current column widths are identical.";
inline constexpr std::string_view kCommentsOmitted = "Word comments were omitted by Final Text import.";
inline constexpr std::string_view kUnresolvedStyle = "Some Word styles could not be resolved; default formatting was used.";
inline constexpr std::string_view kContainers = "Unsupported block containers were flattened or omitted.";
inline constexpr std::string_view kPageLayout =
    "Word page layout, headers, and footers are not imported; NUV document layout is used.";
inline constexpr std::string_view kTables =
    "Tables use the first row as a Markdown header; merged cells, widths, and cell layout are simplified.";
inline constexpr std::string_view kTableImages = "Images inside table cells were moved after their table.";
inline constexpr std::string_view kNumbering = "Some list numbering could not be resolved; those items became paragraphs.";
inline constexpr std::string_view kTabs =
    "Repeated layout tabs in prose were normalized to spaces; surnames and initials stay together. Code and single "
    "tabs are preserved.";
inline constexpr std::string_view kImages =
    "Images are imported as separate blocks; Word wrapping, cropping, and floating positions are simplified.";
inline constexpr std::string_view kObjects =
    "Unsupported, missing, or external images and embedded objects were replaced by text placeholders.";
inline constexpr std::string_view kEquations = "Word equations were replaced by text placeholders.";
inline constexpr std::string_view kBreaks = "Page and column breaks became line breaks.";
inline constexpr std::string_view kHyperlinks = "Unresolved, internal, or unsafe hyperlinks were imported as plain text.";
inline constexpr std::string_view kElements =
    "Unsupported Word elements (such as fields, notes, comments, or revisions) were flattened or omitted.";
inline constexpr std::string_view kDecimal = "Non-decimal list markers were converted to decimal numbering.";
inline constexpr std::string_view kRestart = "Custom list restart rules were simplified to restart after a parent item.";
inline constexpr std::string_view kUnsafeLinks = "Unsafe hyperlinks were imported as plain text.";
inline constexpr std::string_view kImageFormats =
    "Unsupported image formats were omitted (PNG, JPEG, GIF, and WebP are supported).";
inline constexpr std::string_view kExternal = "External resources were not loaded.";
inline constexpr std::string_view kInlineChanges =
    "Word inline changes in each paragraph became one block-level decision; accepting or restoring that block applies "
    "all its changes together.";
inline constexpr std::string_view kTimestamps =
    "Revision authors are preserved; Word revision timestamps are not stored in NUV.";
inline constexpr std::string_view kCommentSpacing =
    "Leading or trailing spacing in comment authors or bodies was normalized for rich Markdown storage.";
inline constexpr std::string_view kComments =
    "Word comments retain author and plain-text body; text ranges are widened to their containing block, and "
    "comment dates and rich text formatting are not stored.";
}  // namespace notes

inline constexpr std::string_view kPlaceholderText = "[Image or object omitted]";
inline constexpr std::string_view kImageAltDefault = "Imported image";
inline constexpr std::string_view kEquationPlaceholder = "[Equation omitted]";
// Stays in force when the body's section properties yield no width. At 914400 EMU to the inch,
// 5943600 is 6.5 inches.
inline constexpr std::uint64_t kDefaultTextWidthEmu = 5943600;
inline constexpr std::size_t kMaxBlocks = 5000;
inline constexpr std::size_t kMaxCells = 64;
inline constexpr std::size_t kMaxRows = 1000;
inline constexpr std::size_t kMaxStyleChain = 32;
inline constexpr std::size_t kMaxReviewRecords = 5000;

using RoleStats = std::map<std::string, std::map<TypographySignature, std::uint64_t>, std::less<>>;

// The state of a single import, built by parse_docx_package and passed by reference to the steps.
// Styles, numbering and relationships are filled in before walk_blocks runs, since the body refers
// to them by id. The tree pointers are borrowed from locals of parse_docx_package, so a converter
// must not outlive that call. A NodeId has meaning only together with the tree it was taken from.
struct DocxConverter {
  const XmlPart* document = nullptr;  // word/document.xml
  // Stays null when the package has no word/styles.xml, which is an accepted document.
  const XmlPart* styles_part = nullptr;
  ParagraphFormat default_format;
  std::vector<StagedImage> staged_images;
  std::vector<PendingImage> pending_images;
  std::vector<nd::FrontMatterRevision> review_changes;
  std::optional<std::string> default_paragraph_style;
  std::map<std::string, NodeId, std::less<>> styles;
  std::map<std::pair<std::string, std::uint64_t>, NumberingLevel> numbering;
  std::map<std::pair<std::string, std::uint64_t>, std::uint64_t> list_counters;
  std::map<std::string, std::string, std::less<>> hyperlinks;
  std::map<std::string, std::string, std::less<>> images;
  std::map<NodeId, std::pair<std::size_t, std::size_t>> paragraph_blocks;
  // The outer key is the role and the inner key a whole signature, so texts that differ in one
  // field are tallied apart. dominant_typography reduces this to one signature per role after the
  // body has been walked.
  RoleStats typography_stats;
  std::uint64_t text_width_emu = kDefaultTextWidthEmu;
  // Being an ordered set, it supplies both promises of report_notes: ascending byte order and no
  // repeats.
  std::set<std::string, std::less<>> notes;
  bool preserve_review = false;
  bool prior_text_view = false;

  // The lookup uses the view, and a string is built only for a note not yet held. Steps can
  // therefore repeat a note for each paragraph or image at the cost of a lookup.
  void note(std::string_view text) {
    if (notes.find(text) == notes.end()) notes.emplace(text);
  }
};

// ---- Properties, styles index, numbering, relationships ----
void read_paragraph_properties(const XmlPart& x, ParagraphFormat& format, NodeId ppr);
void read_run_properties(const XmlPart& x, ParagraphFormat& format, NodeId rpr);
// Returns nothing, so it has no way to end the import, unlike the numbering and relationship
// readers below, whose errors parse_docx_package passes on.
void read_styles_index(DocxConverter& c, const XmlPart& styles);
Status read_numbering_levels(DocxConverter& c, const XmlPart& numbering);
Status read_document_relationships(DocxConverter& c, const XmlPart& rels, const DocxPackage& package);
// The extension of an accepted image, nothing for an unsupported format.
Result<std::optional<std::string>> check_image_part(std::string_view bytes);
// An empty result leaves the converter's default width in place.
std::optional<std::uint64_t> text_width_emu(const XmlPart& x, NodeId sect_pr);

// ---- Styles and typography ----
Status resolve_style(DocxConverter& c, std::string_view style_id, ParagraphFormat& format,
                     std::vector<std::string>& visited);
namespace paragraph_styles {
void read_spacing(const XmlPart& x, NodeId ppr, TypographySignature& signature);
void read_fonts_and_size(const XmlPart& x, NodeId rpr, TypographySignature& signature);
void tally_typography(DocxConverter& c, std::string_view role, const TypographySignature& signature,
                      std::string_view text);
// Takes finished tallies; calling it before the body has been walked would miss the text still to
// come.
std::map<std::string, TypographySignature> dominant_typography(const RoleStats& stats);

struct ListMarker {
  nd::BlockType kind;
  std::size_t consumed = 0;
};
std::optional<ListMarker> parse_list_marker(std::string_view text);
}  // namespace paragraph_styles

// ---- Body ----
struct BlockBuilder {
  std::string text;
  std::vector<nd::StyleRange> ranges;
  nd::BlockType kind;
  nd::BlockAlignment alignment = nd::BlockAlignment::Left;
};
// Adds to the caller's vector, which parse_docx_package passes in empty for the body. The
// converter's lookup tables must be complete by then. On failure the caller drops the vector, so
// whatever it holds at that moment does not reach the result.
Status walk_blocks(DocxConverter& c, NodeId container, const ImportBudget& budget, std::vector<nd::BlockData>& blocks);
Result<std::vector<nd::BlockData>> paragraph_to_blocks(DocxConverter& c, NodeId paragraph);
nd::BlockData paragraph_piece(const BlockBuilder& builder, std::size_t start, std::size_t end);
bool is_revision_markup(const XmlPart& x, NodeId element);
Result<std::string> comment_text(const XmlPart& x, NodeId comment);
bool has_ancestor(const XmlPart& x, NodeId n, std::string_view local);

// ---- Review ----
namespace review {
OfficeImportError refusal(std::string_view reason);
// An error here ends the import. The value answers a smaller question: true means that the
// kTableGrid note belongs in the report. It runs before walk_blocks, so a refusal comes before any
// conversion work.
Result<bool> check_review_support(const DocxPackage& package, const XmlPart& document, const ImportBudget& budget);
Status convert_paragraph(DocxConverter& c, NodeId paragraph, std::vector<nd::BlockData>& blocks);
// Runs after walk_blocks, since a comment's text range is widened to the block that contains it
// and the blocks exist only then.
Result<std::vector<nd::FrontMatterComment>> import_comments(const DocxPackage& package, const XmlPart& document,
                                                            DocxConverter& c);
Result<std::string> read_comment_id(const XmlPart& x, NodeId element);
}  // namespace review

// ---- Readability ----
namespace readability {
bool normalize_layout_tabs(nd::BlockData& block);
}  // namespace readability

}  // namespace nuv_office_import::docx
