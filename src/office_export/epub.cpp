/*
 * Builds an EPUB 3 book in memory from document blocks, front matter and a style, and returns the
 * bytes of the finished archive or an error text. write_epub drives the work: it settles the
 * metadata, loads the referenced image files into a resource list, has the blocks rendered to one
 * XHTML text, then writes navigation, package and stylesheet and zips the lot. The resource list
 * is the shared state: rendering looks images up in it by an id derived from their source, and
 * appends the formulas and diagrams it draws. Images must therefore be loaded before rendering,
 * and the manifest written after it. The smaller helpers turn text, links, labels and code into
 * pieces of markup.
 */
#include "office_export/epub.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <set>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "export/image_sources.h"
#include "mermaid_export/mermaid_export.h"
#include "nuv_document/lib.h"
#include "nuv_document/table_inline.h"
#include "nuv_document/table_of_contents.h"
#include "office_export/common.h"
#include "office_export/pictures.h"
#include "platform/base/percent.h"
#include "platform/image/image.h"

namespace office_export {

namespace nd = nuv_document;
namespace fs = std::filesystem;
using Kind = nd::BlockType::Kind;

namespace {

constexpr std::string_view kXhtmlNs = "http://www.w3.org/1999/xhtml";

// Two lowercase digits per byte, so "a b" becomes "612062". Different inputs give different
// outputs, and the result holds nothing that an XML id or a fragment would need escaped.
std::string hex_bytes(std::string_view text) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size() * 2);
  // The bytes are read as unsigned because a negative char, such as the first byte of "é" where
  // char is signed, would index before the start of the digit table.
  for (unsigned char c : text) {
    out += kDigits[c >> 4];
    out += kDigits[c & 0xF];
  }
  return out;
}

// Only the text is lowered, so the prefix must be passed in lower case or it can never match.
bool starts_with_ci(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && ascii_lower(text.substr(0, prefix.size())) == prefix;
}

// Link destinations the book keeps as links: web and mail addresses, and
// fragments naming an element of the document (when the ids are known).
// Other schemes and references to files, which a book does not hold,
// become plain text.
bool kept_link(std::string_view url, const std::set<std::string>* anchors) {
  if (starts_with_ci(url, "http://") || starts_with_ci(url, "https://") || starts_with_ci(url, "mailto:")) return true;
  if (!url.starts_with('#')) return false;
  // Without a set of ids there is nothing to check against, so each fragment link is kept.
  if (!anchors) return true;
  std::string_view fragment = url.substr(1);
  // An id is stored as plain text while a link may spell it percent-encoded, so both spellings are
  // tried: "#caf%C3%A9" finds the anchor "café". A bare "#" has an empty fragment, which is not
  // among the collected anchors, and becomes plain text.
  return anchors->contains(std::string(fragment)) || anchors->contains(platform::base::percent_decode(fragment));
}

// A link address as a valid address: spaces, controls and
// the characters URIs exclude are percent-encoded, and so is a "%" that
// does not begin an escape.
std::string uri_escape(std::string_view url) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  auto hex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); };
  std::string out;
  out.reserve(url.size());
  for (std::size_t i = 0; i < url.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(url[i]);
    // A "%" stays when two hex digits follow it: "%20" is left alone, while "100%" becomes
    // "100%25". The length test comes first so that the two look-aheads stay inside the text.
    const bool escape_percent = c == '%' && !(i + 2 < url.size() && hex(url[i + 1]) && hex(url[i + 2]));
    // Bytes from 0x80 up pass through unchanged, and so does "&". The result is thus not yet fit
    // for an attribute, and callers put it through escape_xml afterwards.
    if (c <= 0x20 || c == 0x7F || escape_percent || std::string_view("\"<>\\^`{|}").find(static_cast<char>(c)) !=
                                                          std::string_view::npos) {
      out += '%';
      out += kDigits[c >> 4];
      out += kDigits[c & 0xF];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// The pointer goes into the vector, so it must not be used after a resource has been appended,
// since that may move the elements.
const EpubResource* find_resource(const std::vector<EpubResource>& resources, std::string_view id) {
  for (const EpubResource& r : resources)
    if (r.id == id) return &r;
  return nullptr;
}

// The content document lies in the text folder beside the images folder, hence the step up. A
// fragment of the source is carried over, so "pic.svg#a" stored as images/image-1.svg gives
// "../images/image-1.svg#a"; a "#" with nothing after it is dropped.
std::string image_src(const EpubResource& resource, std::string_view source) {
  std::string out = "../" + resource.href;
  std::size_t hash = source.find('#');
  if (hash != std::string_view::npos && hash + 1 < source.size()) out += std::string(source.substr(hash));
  return out;
}

// Returns the whole file or the reason it could not be read. The file is opened first and then
// examined through its descriptor, so the type and size tested belong to the very file that is
// read, even if the path is replaced meanwhile.
std::expected<std::string, std::string> read_regular_file(const std::string& path) {
  // O_NONBLOCK keeps the open from waiting for a writer when the path names a FIFO; the
  // regular-file test then turns it down.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::unexpected(std::string(std::strerror(errno)));
  // Closes the descriptor on each way out. The error texts are built before the destructor runs,
  // so close cannot change the errno they report.
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0) return std::unexpected(std::string(std::strerror(errno)));
  if (!S_ISREG(st.st_mode)) return std::unexpected(std::string("not a regular file"));
  if (static_cast<std::uint64_t>(st.st_size) > export_print::kMaxImageFileBytes)
    return std::unexpected(std::string("the file is larger than 64 MiB"));
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(st.st_size));
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      // A read interrupted by a signal has failed without losing data and is simply repeated.
      if (errno == EINTR) continue;
      return std::unexpected(std::string(std::strerror(errno)));
    }
    if (n == 0) break;
    bytes.append(buf, static_cast<std::size_t>(n));
    // The size from fstat is no promise, as the file may grow while it is read. Testing again here
    // bounds the memory used to the limit plus one buffer.
    if (bytes.size() > export_print::kMaxImageFileBytes)
      return std::unexpected(std::string("the file is larger than 64 MiB"));
  }
  return bytes;
}

// The media type the bytes' signature names, if they are an image at all.
std::optional<std::string> sniffed_media_type(std::string_view bytes) {
  if (auto format = platform::image::sniff(bytes)) {
    switch (*format) {
      case platform::image::Format::Png: return "image/png";
      case platform::image::Format::Jpeg: return "image/jpeg";
      case platform::image::Format::Gif: return "image/gif";
      case platform::image::Format::Webp: return "image/webp";
    }
  }
  // SVG has no fixed signature, so the start of the text is examined: after an optional byte order
  // mark and white space it must open with "<" and hold "<svg" within the first 4096 bytes. An SVG
  // whose root element comes later than that is not recognised.
  std::string_view head = bytes.substr(0, 4096);
  if (head.starts_with("\xEF\xBB\xBF")) head.remove_prefix(3);
  std::size_t i = head.find_first_not_of(" \t\r\n");
  if (i != std::string_view::npos && head[i] == '<' && head.find("<svg") != std::string_view::npos)
    return "image/svg+xml";
  return std::nullopt;
}

// Pads to two digits for the timestamp: 7 gives "07" and 12 stays "12". It expects values that are
// not negative.
std::string two(int v) { return (v < 10 ? "0" : "") + std::to_string(v); }

}  // namespace

// The text begins with a space so it can be set directly behind a tag name. An alignment without a
// class gives an empty string, which leaves the tag bare.
std::string epub_align_class(nd::BlockAlignment alignment) {
  switch (alignment) {
    case nd::BlockAlignment::Center: return " class=\"align-center\"";
    case nd::BlockAlignment::Right: return " class=\"align-right\"";
    case nd::BlockAlignment::Justify: return " class=\"align-justify\"";
    default: return {};
  }
}

// The direction and alignment attributes of a block of running text: a
// right-to-left block is marked so and starts at the right edge unless it
// is centred.
std::string epub_text_attributes(const nd::BlockData& block, bool right_to_left) {
  if (!right_to_left) return epub_align_class(block.alignment);
  // For right-to-left text only Center survives; left-aligned and justified blocks both receive
  // the right-hand class.
  return " dir=\"rtl\"" + epub_align_class(block.alignment == nd::BlockAlignment::Center ? block.alignment
                                                                                          : nd::BlockAlignment::Right);
}

// A label may contain characters an id or a link cannot hold, so its bytes are written as hex:
// label "1" gives "footnote-31". References and definitions both build the id here, which makes
// the links meet their targets.
std::string epub_footnote_id(std::string_view label) { return "footnote-" + hex_bytes(label); }

std::string epub_figcaption(std::string_view text) {
  if (is_blank(text)) return {};
  return "<figcaption>" + escape_xml(text) + "</figcaption>";
}

// The key that ties a source text to its loaded file: "a.png" gives "image-612e706e67". Loading
// and rendering must both use it on the unchanged source. A fragment is part of the key, so
// "a.svg#x" and "a.svg#y" are separate resources.
std::string epub_resource_id(std::string_view source) { return "image-" + hex_bytes(source); }

bool is_remote_image(std::string_view source) {
  // The shortest prefix tested below, "data:", has five characters.
  if (source.size() < 5) return false;
  return starts_with_ci(source, "http://") || starts_with_ci(source, "https://") || starts_with_ci(source, "data:");
}

// Splits a source into a file path and a fragment, or returns nothing when it names no local file.
// No file is touched here. A relative path without a folder comes back still relative, and the
// caller has to decide whether that is acceptable.
std::optional<LocalImagePath> resolve_local_image_path(std::string_view source,
                                                       const std::optional<std::string>& folder) {
  std::string_view trimmed = trim_white(source);
  if (trimmed.empty() || is_remote_image(trimmed) || starts_with_ci(trimmed, "mailto:")) return std::nullopt;
  LocalImagePath out;
  std::size_t hash = trimmed.find('#');
  if (hash != std::string_view::npos) out.fragment = std::string(trimmed.substr(hash + 1));
  // The fragment is cut off before the path is decoded, so an encoded "#" stays part of the file
  // name: "a%23b.png#c" gives the path "a#b.png" and the fragment "c". Without a "#" the position
  // is npos and the whole text is the path.
  std::string_view path_part = trimmed.substr(0, hash);
  if (starts_with_ci(path_part, "file://")) path_part.remove_prefix(7);
  if (path_part.empty()) return std::nullopt;
  fs::path path(platform::base::percent_decode(path_part));
  if (path.is_relative() && folder) path = fs::path(*folder) / path;
  out.path = path.string();
  return out;
}

// Accepts a plain comma-separated list or one in square brackets, with or without quotes around
// the items. The value [tools, "open source", ] gives "tools" and "open source"; the empty piece
// behind the last comma is dropped.
std::vector<std::string> parse_subjects(std::string_view value) {
  std::string_view v = trim_white(value);
  if (v.size() >= 2 && v.front() == '[' && v.back() == ']') v = v.substr(1, v.size() - 2);
  std::vector<std::string> out;
  for (;;) {
    std::size_t comma = v.find(',');
    // At the last piece comma is npos, and substr then takes all that is left.
    std::string_view piece = trim_white(v.substr(0, comma));
    while (!piece.empty() && (piece.front() == '"' || piece.front() == '\'')) piece.remove_prefix(1);
    while (!piece.empty() && (piece.back() == '"' || piece.back() == '\'')) piece.remove_suffix(1);
    if (!piece.empty()) out.emplace_back(piece);
    if (comma == std::string_view::npos) break;
    v.remove_prefix(comma + 1);
  }
  return out;
}

std::string highlighted_code_xhtml(const nd::BlockData& block) {
  std::string_view code = block.text;
  auto result = highlight_code_block(block.block_type, code);
  std::string out;
  out.reserve(code.size() + code.size() / 4);
  // Filling the gaps between highlighted spans is what keeps uncoloured code in the output,
  // because text is copied from spans alone.
  for (const highlight::HighlightSpan& s : highlight::fill_span_gaps(code.size(), result_spans(result))) {
    // A span that is empty or reaches past the code is skipped, which keeps the substr below
    // within range.
    if (s.end > code.size() || s.start >= s.end) continue;
    std::string_view piece = code.substr(s.start, s.end - s.start);
    std::string colour = highlight::token_colour_hex(s.kind);
    if (colour.empty()) {
      append_escaped_xml(out, piece);
    } else {
      out += "<span style=\"color:#" + colour + "\">";
      append_escaped_xml(out, piece);
      out += "</span>";
    }
  }
  return out;
}

// Each run takes the first branch that fits, in the order formula, footnote, image, hard break,
// plain text, and is then wrapped in its styles. Formulas are appended to resources, so the caller
// must write its manifest after the last call. A null anchors pointer keeps all fragment links.
std::string epub_inline_xhtml(std::string_view text, std::span<const nd::StyleRange> ranges,
                              const std::map<std::string, std::uint64_t>& footnotes,
                              std::vector<EpubResource>& resources, const std::set<std::string>* anchors) {
  std::string out;
  auto runs = prepare_formula_runs(nd::inline_runs(text, ranges), text, ranges, false);
  for (FormulaRun& fr : runs) {
    const nd::InlineRun& run = fr.run;
    std::string content;
    if (fr.formula) {
      // The list only grows, and each formula adds one entry, so its size yields a number no other
      // formula has. With four resources present the next formula is math-5.
      const std::string id = "math-" + std::to_string(resources.size() + 1);
      const std::string href = "images/" + id + ".svg";
      // The formula markup escapes its alternative text; characters XML
      // cannot hold are taken out first.
      content = math_export::wrap_display_math_html(*fr.formula, "../" + href, xml_clean(run.text));
      // The bytes are moved out of the formula here, so the markup above has to be made first.
      resources.push_back(EpubResource{id, href, std::move(fr.formula->bytes), "image/svg+xml"});
    } else if (run.footnote) {
      // Numbers are stored under normalized labels, so the lookup normalizes too. A reference
      // without a number keeps its own text, which is also how references in table cells end up,
      // since they are rendered with an empty map.
      auto number = footnotes.find(nd::normalize_label(*run.footnote));
      if (number != footnotes.end())
        content = "<sup class=\"footnote-reference\"><a href=\"#" + epub_footnote_id(*run.footnote) + "\">" +
                  std::to_string(number->second) + "</a></sup>";
      else
        content = escape_xml(run.text);
    } else if (run.image) {
      const std::string& src = run.image->src;
      const EpubResource* res = find_resource(resources, epub_resource_id(src));
      if (!res && (starts_with_ci(src, "http://") || starts_with_ci(src, "https://"))) {
        // A book may not show images from the web: the image becomes a
        // link to its address (its text alone inside a link of its own).
        const std::string& label = run.text.empty() ? src : run.text;
        content =
            run.link ? escape_xml(label) : "<a href=\"" + escape_xml(uri_escape(src)) + "\">" + escape_xml(label) + "</a>";
      } else {
        // A source that has no resource and is not a web address, such as a "data:" one, is
        // written into the tag as it stands, apart from XML escaping.
        content = "<img src=\"" + escape_xml(res ? image_src(*res, src) : src) + "\" alt=\"" + escape_xml(run.text) +
                  "\"";
        if (!run.image->title.empty()) content += " title=\"" + escape_xml(run.image->title) + "\"";
        content += " />";
      }
    } else if (run.hard_break) {
      content = "<br />";
    } else {
      content = escape_xml(run.text);
    }
    // The wrapping order fixes the nesting: code is innermost and the link outermost. A run "x"
    // that is bold and italic becomes <strong><em>x</em></strong>.
    if (run.code) content = "<code>" + content + "</code>";
    if (run.italic) content = "<em>" + content + "</em>";
    if (run.bold) content = "<strong>" + content + "</strong>";
    if (run.strikethrough) content = "<del>" + content + "</del>";
    // When the link is not kept, the styled content remains and just the anchor around it is left
    // out.
    if (run.link && kept_link(*run.link, anchors)) {
      // Addresses are percent-encoded first and XML-escaped second, so "a b&c" becomes
      // "a%20b&amp;c".
      std::string a = "<a href=\"" + escape_xml(uri_escape(*run.link)) + "\"";
      if (run.link_title) a += " title=\"" + escape_xml(*run.link_title) + "\"";
      content = a + ">" + content + "</a>";
    }
    out += content;
  }
  return out;
}

// Renders the blocks in order into one XHTML text and gathers the navigation entries on the way.
// The caller passes resources already holding the image files; formulas and diagrams are added to
// it. The one failure reported is a diagram that was rendered to SVG but could not be turned into
// a picture.
std::expected<EpubDocument, std::string> epub_document_xhtml(std::span<const nd::BlockData> blocks,
                                                             std::string_view language,
                                                             std::vector<EpubResource>& resources,
                                                             bool adapt_diagrams, float content_width,
                                                             float content_height) {
  // Runs parallel to blocks: each heading in the outline has its slug at its own index, and the
  // other places stay empty.
  std::vector<std::string> slugs(blocks.size());
  for (const nd::HeadingOutlineEntry& e : nd::table_of_contents::heading_outline(blocks))
    if (e.block_index < slugs.size()) slugs[e.block_index] = e.slug;
  std::map<std::string, std::uint64_t> footnote_numbers;
  // Footnotes without a number are left out, and emplace keeps the first number if a label turns
  // up again.
  for (const nd::FootnoteReferenceNumber& f : nd::number_footnotes(blocks))
    if (f.number) footnote_numbers.emplace(nd::normalize_label(f.label), *f.number);
  const std::map<std::string, std::uint64_t> no_footnotes;
  std::map<std::string, bool> footnote_ids_used;
  // The ids are gathered before any block is rendered, so that a link near the start can point to
  // a heading or footnote further down.
  std::set<std::string> anchors;
  for (const std::string& slug : slugs)
    if (!slug.empty()) anchors.insert(slug);
  for (const nd::BlockData& b : blocks)
    if (b.block_type.kind == Kind::FootnoteDefinition) anchors.insert(epub_footnote_id(b.block_type.label()));

  EpubDocument doc;
  std::string body;
  // The title is escaped when it is taken from the first heading with text, so it goes into the
  // head below without a second escape.
  std::string title = "Document";
  for (const nd::BlockData& b : blocks)
    if (b.block_type.kind == Kind::Heading1 && !is_blank(b.text)) {
      title = escape_xml(trim_white(b.text));
      break;
    }
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    const nd::BlockData& block = blocks[i];
    const nd::BlockType& type = block.block_type;
    // Counts blocks from 1, for diagram ids and for error texts.
    const std::size_t n = i + 1;
    auto inline_xhtml = [&] {
      return epub_inline_xhtml(block.text, block.ranges, footnote_numbers, resources, &anchors);
    };
    // Blocks without an alignment class of their own start at the right
    // edge by their direction alone.
    const bool rtl = nd::reads_right_to_left(block);
    const std::string dir = rtl ? " dir=\"rtl\"" : "";
    switch (type.kind) {
      case Kind::Paragraph: body += "<p" + epub_text_attributes(block, rtl) + ">" + inline_xhtml() + "</p>"; break;
      case Kind::Heading1:
      case Kind::Heading2:
      case Kind::Heading3:
      case Kind::Heading4:
      case Kind::Heading5:
      case Kind::Heading6: {
        const int level = type.heading_level();
        const std::string lv = std::to_string(level);
        body += "<h" + lv + " id=\"" + escape_xml(slugs[i]) + "\"" + dir + ">" + inline_xhtml() + "</h" + lv + ">";
        // Only the two upper levels enter the navigation. The heading text is stored unescaped,
        // because write_epub first tests it for blankness and then escapes it.
        if (level <= 2)
          doc.navigation.push_back(EpubNavEntry{std::string(block.text), slugs[i], static_cast<std::uint8_t>(level)});
        break;
      }
      // Each item becomes a list of its own. For ordered items the start attribute carries the
      // number across: an item numbered 3 is written as <ol start="3"> with one entry, and one
      // without a number starts at 1.
      case Kind::BulletList: body += "<ul><li" + dir + ">" + inline_xhtml() + "</li></ul>"; break;
      case Kind::OrderedList:
        body += "<ol start=\"" + std::to_string(type.number.value_or(1)) + "\"><li" + dir + ">" + inline_xhtml() + "</li></ol>";
        break;
      case Kind::TaskList: {
        std::string item = "<li class=\"task-list-item\"" + dir + "><input type=\"checkbox\" disabled=\"disabled\"" +
                           (type.checked ? " checked=\"checked\"" : "") + " /> " + inline_xhtml() + "</li>";
        if (type.number)
          body += "<ol start=\"" + std::to_string(*type.number) + "\">" + item + "</ol>";
        else
          body += "<ul>" + item + "</ul>";
        break;
      }
      case Kind::Blockquote:
        body += "<blockquote><p" + epub_text_attributes(block, rtl) + ">" + inline_xhtml() + "</p></blockquote>";
        break;
      case Kind::FootnoteDefinition: {
        // A definition with a known number shows it, as in [2]; otherwise its label stands in the
        // brackets.
        auto number = footnote_numbers.find(nd::normalize_label(type.label()));
        const std::string id = epub_footnote_id(type.label());
        // A label defined twice keeps its id on the first definition only.
        const bool first = footnote_ids_used.emplace(id, true).second;
        body += "<aside class=\"footnote\"" + (first ? " id=\"" + id + "\"" : std::string()) + dir + "><sup>[" +
                (number != footnote_numbers.end() ? std::to_string(number->second) : escape_xml(type.label())) +
                "]</sup> " + inline_xhtml() + "</aside>";
        break;
      }
      case Kind::FencedCodeBlock:
      case Kind::CodeBlock: {
        std::string cls;
        std::string language_word = nd::code_language(type);
        if (!language_word.empty()) cls = " class=\"language-" + escape_xml(language_word) + "\"";
        body += "<pre><code" + cls + ">" + highlighted_code_xhtml(block) + "</code></pre>";
        break;
      }
      case Kind::HorizontalRule: body += "<hr />"; break;
      case Kind::Mermaid: {
        auto rendered = mermaid_export::render_mermaid_svg(block.text, false, adapt_diagrams, content_width,
                                                           content_height);
        // A diagram that cannot be rendered is kept as its source text and the export goes on,
        // unlike a failed rasterization below, which ends it.
        if (!rendered) {
          body += "<pre><code class=\"language-mermaid\">" + escape_xml(block.text) + "</code></pre>";
          break;
        }
        // Drawn at its own width, at most the text's (a narrower screen draws it smaller still).
        const float drawn_scale = rendered->width > content_width && content_width > 0 ? content_width / rendered->width : 1.0f;
        auto raster = rasterize_svg(rendered->svg, drawn_scale);
        if (!raster) return std::unexpected("EPUB diagram " + std::to_string(n) + ": " + raster.error());
        const std::string id = "mermaid-" + std::to_string(n);
        const std::string href = "images/" + id + ".png";
        body += "<figure class=\"mermaid-diagram\"><img src=\"../" + href +
                "\" alt=\"Mermaid diagram\" style=\"width: " + format_float(raster->width) +
                "px; max-width: 100%; height: auto;\" /></figure>";
        resources.push_back(EpubResource{id, href, std::move(raster->png), "image/png"});
        break;
      }
      case Kind::Image: {
        // write_epub fails earlier if an image block cannot be loaded, so the placeholder appears
        // when this function is called with a list that lacks the image.
        const EpubResource* res = find_resource(resources, epub_resource_id(type.src()));
        if (res) {
          body += "<figure><img src=\"" + escape_xml(image_src(*res, type.src())) + "\" alt=\"" +
                  escape_xml(block.text) + "\" style=\"" +
                  (type.width_percent ? "width: " + std::to_string(*type.width_percent) + "%; " : std::string()) +
                  "max-width: 100%; height: auto;\" />" + epub_figcaption(block.text) + "</figure>";
        } else {
          body += "<figure><p class=\"image-placeholder\">[Image: " + escape_xml(type.src()) + "]</p>" +
                  epub_figcaption(block.text) + "</figure>";
        }
        break;
      }
      case Kind::Table: {
        const auto& headers = type.headers();
        const auto& alignments = type.alignments();
        auto align_of = [&](std::size_t c) {
          return c < alignments.size() ? epub_align_class(alignments[c]) : std::string();
        };
        // A cell is stored as text with inline markup and is parsed here with the same function
        // write_epub uses to collect cell images, so both see the same sources.
        auto cell_xhtml = [&](const std::string& cell) {
          nd::BlockData parsed = nd::table_inline::cell_inline_runs(cell);
          return epub_inline_xhtml(parsed.text, parsed.ranges, no_footnotes, resources, &anchors);
        };
        body += "<table>\n<thead><tr>";
        for (std::size_t c = 0; c < headers.size(); ++c)
          body += "<th scope=\"col\"" + align_of(c) + ">" + cell_xhtml(headers[c]) + "</th>";
        body += "</tr></thead>\n<tbody>\n";
        for (const auto& row : type.rows()) {
          body += "<tr>";
          // Rows may be shorter or longer than the header. With three headers a row of one cell
          // gets two empty cells added, while a row of five keeps all five.
          const std::size_t columns = std::max(row.size(), headers.size());
          for (std::size_t c = 0; c < columns; ++c)
            body += "<td" + align_of(c) + ">" + (c < row.size() ? cell_xhtml(row[c]) : std::string()) + "</td>";
          body += "</tr>\n";
        }
        body += "</tbody>\n</table>\n";
        continue;  // the table text already ends its line
      }
    }
    body += '\n';
  }
  const std::string lang = escape_xml(language);
  doc.xhtml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<html xmlns=\"" + std::string(kXhtmlNs) + "\" lang=\"" +
              lang + "\" xml:lang=\"" + lang + "\">\n<head><title>" + title +
              "</title><link rel=\"stylesheet\" type=\"text/css\" href=\"../styles/nuv.css\" /></head>\n<body>\n" +
              body + "</body>\n</html>\n";
  return doc;
}

namespace {

// Values are held unescaped and are escaped when the package is written. The optional ones are
// absent rather than empty, and an absent one gets no element.
struct Metadata {
  std::string title, language, identifier;
  std::optional<std::string> creator, publisher, description, date;
  std::vector<std::string> subjects;
};

// The order of the fields decides, not the order of the keys: if "author" stands before "creator"
// in the front matter, "author" wins. Keys must be given in lower case, and fields with an empty
// value are passed over so that a later one can serve. The pointer stays valid as long as the
// front matter does.
const nd::FrontMatterField* first_field(const nd::FrontMatter* fm, std::initializer_list<std::string_view> keys) {
  if (!fm) return nullptr;
  for (const nd::FrontMatterField& f : fm->fields) {
    if (f.value.empty()) continue;
    const std::string key = ascii_lower(f.key);
    for (std::string_view k : keys)
      if (key == k) return &f;
  }
  return nullptr;
}

std::string css_text(const EpubInput& input) {
  std::string family = "System";
  if (input.front_matter && input.front_matter->font_family) family = *input.front_matter->font_family;
  const std::string normalized = normalize_font_family(family);
  // A font family other than serif or monospace falls back to sans-serif, so the book names
  // generic families and needs no font files.
  const char* css_family = normalized == "Serif" ? "serif" : normalized == "Monospace" ? "monospace" : "sans-serif";
  std::string css = "body {\n  font-family: " + std::string(css_family) + ";\n";
  if (input.front_matter && input.front_matter->base_font_size) {
    float size = *input.front_matter->base_font_size;
    // A size outside 8 to 28 is ignored and no font-size is written, which leaves the choice to
    // the reading system.
    if (size >= 8 && size <= 28) css += "  font-size: " + std::to_string(to_u32(size)) + "px;\n";
  }
  document_style::DocumentStyle style = input.style ? *input.style : document_style::DocumentStyle{};
  // The indent is used in the last rule, on paragraphs that are direct children of the body; those
  // inside quotes and figures are not indented by it.
  const float indent = document_style::role_typography(style, document_style::StyleRole::Paragraph).first_line_indent;
  css +=
      "  line-height: 1.5;\n  margin: 0 5%;\n}\nh1, h2, h3 { line-height: 1.2; }\n"
      "pre { white-space: pre-wrap; overflow-wrap: anywhere; }\ncode { font-family: monospace; }\n"
      "blockquote { border-left: 0.2em solid #999; margin-left: 0; padding-left: 1em; }\n"
      "svg { max-width: 100%; height: auto; }\nimg { max-width: 100%; height: auto; }\n"
      "table { border-collapse: collapse; width: 100%; }\n"
      "th, td { border: 1px solid #999; padding: 0.35em; overflow-wrap: anywhere; }\n"
      ".align-center { text-align: center; }\n.align-right { text-align: right; }\n"
      ".align-justify { text-align: justify; }\n.toc-h2 { margin-left: 1em; }\n"
      ".image-placeholder { font-style: italic; color: #555; }\n.task-list-item { list-style: none; }\n"
      ".task-list-item input { margin-right: 0.5em; }\nbody > p { text-indent: " +
      format_float(indent) + "px; }\n";
  return css;
}

// Remembers where a source was found, with block counted from 0. Whether it was inline decides if
// a web address is tolerated.
struct ImageReference {
  std::string source;
  std::size_t block = 0;
  bool inline_image = false;
};

void collect_inline_images(std::span<const nd::StyleRange> ranges, std::size_t block,
                           std::vector<ImageReference>& out) {
  for (const nd::StyleRange& r : ranges)
    if (r.style.kind == nd::InlineStyle::Kind::InlineImage) out.push_back({std::string(r.style.src()), block, true});
}

}  // namespace

// Any failure ends the export with a text and no partial archive; errors about images name the
// block, counted from 1, and the source.
std::expected<std::string, std::string> write_epub(const EpubInput& input) {
  const nd::FrontMatter* fm = input.front_matter;
  // A given time replaces the clock, which makes the modification date and the fallback identifier
  // repeatable.
  const std::int64_t now = input.now ? *input.now
                                     : std::chrono::duration_cast<std::chrono::seconds>(
                                           std::chrono::system_clock::now().time_since_epoch())
                                           .count();
  Metadata meta;
  if (auto* f = first_field(fm, {"title"})) {
    meta.title = f->value;
  } else {
    // Without a title in the front matter the first level-one heading that has text is used, and
    // "Untitled" remains if there is none.
    meta.title = "Untitled";
    for (const nd::BlockData& b : input.blocks)
      if (b.block_type.kind == Kind::Heading1 && !is_blank(b.text)) {
        meta.title = std::string(trim_white(b.text));
        break;
      }
  }
  auto* creator = first_field(fm, {"creator", "author"});
  if (creator) meta.creator = creator->value;
  auto* language = first_field(fm, {"language"});
  // "und" is the standard language tag for an undetermined language; the package needs some value
  // here.
  meta.language = language ? language->value : "und";
  auto* identifier = first_field(fm, {"identifier"});
  // Without an identifier of its own the book is named by the time in seconds, so two exports
  // within the same second share it. A time before 1970 counts as 0.
  meta.identifier = identifier ? identifier->value : "urn:nuv:" + std::to_string(now < 0 ? 0 : now);
  if (auto* s = first_field(fm, {"subject", "tags"})) meta.subjects = parse_subjects(s->value);
  if (auto* f = first_field(fm, {"publisher"})) meta.publisher = f->value;
  if (auto* f = first_field(fm, {"description"})) meta.description = f->value;
  if (auto* f = first_field(fm, {"date"})) meta.date = f->value;

  std::time_t t = static_cast<std::time_t>(now < 0 ? 0 : now);
  std::tm tm{};
  // The UTC form is needed because the text ends in "Z". Years count from 1900 and months from 0,
  // so time 0 gives 1970-01-01T00:00:00Z.
  gmtime_r(&t, &tm);
  const std::string modified = std::to_string(tm.tm_year + 1900) + "-" + two(tm.tm_mon + 1) + "-" + two(tm.tm_mday) +
                               "T" + two(tm.tm_hour) + ":" + two(tm.tm_min) + ":" + two(tm.tm_sec) + "Z";

  // Image files in order of first reference.
  std::vector<ImageReference> references;
  for (std::size_t i = 0; i < input.blocks.size(); ++i) {
    const nd::BlockData& b = input.blocks[i];
    if (b.block_type.kind == Kind::Image) references.push_back({b.block_type.src(), i, false});
    collect_inline_images(b.ranges, i, references);
    if (b.block_type.kind == Kind::Table) {
      // The parsed cell is a temporary that lives until the end of this statement; the sources are
      // copied into the references, so nothing points into it afterwards.
      for (const std::string& cell : b.block_type.headers())
        collect_inline_images(nd::table_inline::cell_inline_runs(cell).ranges, i, references);
      for (const auto& row : b.block_type.rows())
        for (const std::string& cell : row)
          collect_inline_images(nd::table_inline::cell_inline_runs(cell).ranges, i, references);
    }
  }
  std::vector<EpubResource> resources;
  for (const ImageReference& ref : references) {
    const std::string n = std::to_string(ref.block + 1);
    const std::string id = epub_resource_id(ref.source);
    // A source used several times is read and stored once.
    if (find_resource(resources, id)) continue;
    // An inline image from the web is skipped because rendering can do without its file, while an
    // image block from the web ends the export.
    if (is_remote_image(ref.source)) {
      if (ref.inline_image) continue;
      return std::unexpected("Remote image is not supported in block " + n + ": " + ref.source);
    }
    auto local = resolve_local_image_path(ref.source, input.document_folder);
    // A relative path would otherwise be looked up in the working directory of the process, which
    // has nothing to do with the document.
    if (!local || (fs::path(local->path).is_relative() && !input.document_folder))
      return std::unexpected("Image base directory is unavailable for block " + n + ": " + ref.source);
    std::string extension = ascii_lower(fs::path(local->path).extension().string());
    // The extension comes with its dot, so ".PNG" is lowered to ".png" and then cut to "png".
    if (!extension.empty()) extension.erase(0, 1);
    // The name is judged before the file is opened, so a file with an unsupported extension is not
    // read at all.
    std::string media_type;
    if (extension == "png") media_type = "image/png";
    else if (extension == "jpg" || extension == "jpeg") media_type = "image/jpeg";
    else if (extension == "gif") media_type = "image/gif";
    else if (extension == "svg") media_type = "image/svg+xml";
    else if (extension == "webp") media_type = "image/webp";
    else return std::unexpected("Unsupported image type in block " + n + ": " + ref.source);
    auto bytes = read_regular_file(local->path);
    if (!bytes) return std::unexpected("Failed to read image in block " + n + " (" + ref.source + "): " + bytes.error());
    // Only files that are images are put into the book; the signature
    // decides the media type when it differs from the name's.
    auto sniffed = sniffed_media_type(*bytes);
    if (!sniffed) return std::unexpected("Unsupported image type in block " + n + ": " + ref.source);
    media_type = *sniffed;
    // The name keeps the extension of the source even when the bytes tell another type: a JPEG
    // called a.png may become images/image-1.png, listed as image/jpeg. The number is unique
    // because each loaded file adds one entry.
    const std::string href = "images/image-" + std::to_string(resources.size() + 1) + "." + extension;
    resources.push_back(EpubResource{id, href, std::move(*bytes), media_type});
  }

  // The image files have to be in the list by now, and from here on it also contains the formulas
  // and diagrams.
  auto doc = epub_document_xhtml(input.blocks, meta.language, resources, input.adapt_diagrams, input.content_width,
                                 input.content_height);
  if (!doc) return std::unexpected(doc.error());

  const std::string lang = escape_xml(meta.language);
  const std::string title = escape_xml(meta.title);
  std::string nav = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<html xmlns=\"" + std::string(kXhtmlNs) +
                    "\" xmlns:epub=\"http://www.idpf.org/2007/ops\" lang=\"" + lang + "\" xml:lang=\"" + lang +
                    "\">\n<head><title>" + title + "</title></head>\n<body><nav epub:type=\"toc\" id=\"toc\"><h1>" +
                    title + "</h1><ol>\n";
  // The list of the navigation must have at least one entry, so a document without upper headings
  // links to its start.
  if (doc->navigation.empty()) nav += "<li><a href=\"text/document.xhtml\">Document</a></li>\n";
  for (const EpubNavEntry& e : doc->navigation) {
    // Entries of the navigation must have text: a blank heading is named
    // by its place.
    const std::string text = is_blank(xml_clean(e.text)) ? "Section" : escape_xml(e.text);
    nav += std::string("<li") + (e.level == 2 ? " class=\"toc-h2\"" : "") + "><a href=\"text/document.xhtml#" +
           escape_xml(uri_escape(e.id)) + "\">" + text + "</a></li>\n";
  }
  nav += "</ol></nav></body>\n</html>\n";

  // The package must state that the content document uses SVG. This is asked after rendering,
  // since formulas add their SVG resources there.
  bool svg = doc->xhtml.find("<svg") != std::string::npos;
  for (const EpubResource& r : resources) svg = svg || r.media_type == "image/svg+xml";
  const bool remote = doc->xhtml.find("src=\"http://") != std::string::npos ||
                      doc->xhtml.find("src=\"https://") != std::string::npos;
  // Properties share one attribute, separated by a space, so the case with both needs its own
  // text.
  std::string properties;
  if (svg && remote) properties = " properties=\"svg remote-resources\"";
  else if (svg) properties = " properties=\"svg\"";
  else if (remote) properties = " properties=\"remote-resources\"";

  // The unique-identifier attribute refers to the id "book-id" on dc:identifier, so the two must
  // stay alike. Title and language were escaped above and are inserted as they are.
  std::string opf =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<package xmlns=\"http://www.idpf.org/2007/opf\" version=\"3.0\" "
      "unique-identifier=\"book-id\">\n<metadata xmlns:dc=\"http://purl.org/dc/elements/1.1/\">\n"
      "<dc:identifier id=\"book-id\">" +
      escape_xml(meta.identifier) + "</dc:identifier>\n<dc:title>" + title + "</dc:title>\n<dc:language>" + lang +
      "</dc:language>\n";
  auto optional_line = [&](std::string_view tag, const std::optional<std::string>& value) {
    if (value) opf += "<" + std::string(tag) + ">" + escape_xml(*value) + "</" + std::string(tag) + ">\n";
  };
  optional_line("dc:creator", meta.creator);
  optional_line("dc:publisher", meta.publisher);
  optional_line("dc:description", meta.description);
  optional_line("dc:date", meta.date);
  for (const std::string& s : meta.subjects) opf += "<dc:subject>" + escape_xml(s) + "</dc:subject>\n";
  // EPUB 3 requires this modification time, in UTC and to the second.
  opf += "<meta property=\"dcterms:modified\">" + modified +
         "</meta>\n</metadata>\n<manifest>\n<item id=\"nav\" href=\"nav.xhtml\" media-type=\"application/xhtml+xml\" "
         "properties=\"nav\" />\n<item id=\"document\" href=\"text/document.xhtml\" "
         "media-type=\"application/xhtml+xml\"" +
         properties + " />\n<item id=\"style\" href=\"styles/nuv.css\" media-type=\"text/css\" />\n";
  // These ids begin with "image-", "math-" or "mermaid-" and so cannot clash with "nav",
  // "document" and "style". The media types are fixed texts chosen in the code and need no
  // escaping.
  for (const EpubResource& r : resources)
    opf += "<item id=\"" + escape_xml(r.id) + "\" href=\"" + escape_xml(r.href) + "\" media-type=\"" + r.media_type +
           "\" />\n";
  // The reading order is the one content document; the navigation is listed in the manifest but
  // not here.
  opf += "</manifest>\n<spine>\n<itemref idref=\"document\" />\n</spine>\n</package>\n";

  // Reading systems start from this file to find the package, so full-path must match the name of
  // the package entry below.
  const std::string container =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<container version=\"1.0\" "
      "xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\">\n<rootfiles><rootfile full-path=\"EPUB/package.opf\" "
      "media-type=\"application/oebps-package+xml\" /></rootfiles>\n</container>\n";

  const std::string css = css_text(input);
  ZipWriter zip;
  // The mimetype entry must come first in the archive, as the EPUB container format demands. The
  // array holds views, so the texts they refer to must live until the entries have been added.
  const std::pair<std::string_view, std::string_view> entries[] = {
      {"mimetype", "application/epub+zip"},
      {"META-INF/container.xml", container},
      {"EPUB/package.opf", opf},
      {"EPUB/nav.xhtml", nav},
      {"EPUB/text/document.xhtml", doc->xhtml},
      {"EPUB/styles/nuv.css", css},
  };
  for (const auto& [name, data] : entries)
    if (auto ok = zip_add_entry(zip, name, data); !ok) return std::unexpected(ok.error());
  // The href of a resource is relative to the package file, so the archive name needs the EPUB
  // folder in front: images/math-5.svg is stored as EPUB/images/math-5.svg.
  for (const EpubResource& r : resources)
    if (auto ok = zip_add_entry(zip, "EPUB/" + r.href, r.data); !ok) return std::unexpected(ok.error());
  return zip_finish(std::move(zip));
}

}  // namespace office_export
