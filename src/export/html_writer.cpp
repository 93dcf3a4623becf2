/*
 * Builds one HTML string in memory from a list of document blocks. build_html first gathers what
 * single blocks cannot know by themselves (heading slugs, footnote numbers, highlight spans),
 * shares it through a BlockContext, then walks the blocks in order. For each block ListNesting
 * writes the list tags around it and append_block writes its element, with running text going
 * through html_inline and pictures through html_image_src. Errors travel up as sentences in
 * std::expected, and the first one ends the walk and drops the partly built string. Apart from the
 * helper threads that highlight code, everything runs on the calling thread.
 */
#include "export/html_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <thread>

#include "document_package/package.h"
#include "export/image_sources.h"
#include "export/math_export.h"
#include "export/text_util.h"
#include "mermaid_export/mermaid_export.h"
#include "nuv_document/lib.h"
#include "nuv_document/table_inline.h"
#include "nuv_document/table_of_contents.h"
#include "nuv_highlight/cache.h"
#include "platform/base/base64.h"
#include "platform/image/image.h"
#include "platform/unicode/unicode.h"

namespace export_print {

namespace nd = nuv_document;
using Kind = nd::BlockType::Kind;

namespace {

// kHead stops inside the head element so that build_html can put the title there. kStyle then
// closes the head and opens the body, so the two must be written in this order with the title
// between them.
constexpr std::string_view kHead =
    "<!DOCTYPE html>\n"
    "<html>\n"
    "<head>\n"
    "<meta charset=\"utf-8\">\n";
constexpr std::string_view kStyle =
    "<style>\n"
    "body { font-family: -apple-system, BlinkMacSystemFont, 'Segoe UI', Roboto, sans-serif; line-height: 1.6; "
    "max-width: 800px; margin: 40px auto; padding: 0 20px; color: #333; }\n"
    "h1 { border-bottom: 1px solid #eee; padding-bottom: 0.3em; }\n"
    "blockquote { border-left: 4px solid #ddd; padding-left: 15px; color: #777; margin: 1.5em 0; }\n"
    "code { background-color: #f5f5f5; padding: 2px 4px; border-radius: 4px; font-family: monospace; }\n"
    "table { border-collapse: collapse; table-layout: fixed; width: 100%; margin: 20px 0; }\n"
    "th, td { border: 1px solid #ddd; padding: 8px; text-align: left; white-space: normal; overflow-wrap: anywhere; "
    "word-break: break-word; }\n"
    "th { background-color: #f5f5f5; }\n"
    ".task-list-item { list-style: none; } .task-list-item input { margin-right: 0.5em; }\n"
    "</style>\n"
    "</head>\n"
    "<body>\n";

// Returns a whole declaration with its closing semicolon, because the paragraph case adds
// "text-indent" straight after it in the same style attribute.
std::string_view alignment_text(nd::BlockAlignment a) {
  switch (a) {
    case nd::BlockAlignment::Center: return "text-align: center;";
    case nd::BlockAlignment::Right: return "text-align: right;";
    default: return "text-align: left;";
  }
}

// Returns the bare word, unlike alignment_text, since the table cell writes "text-align: " and the
// semicolon itself. A column beyond the end of the alignments is left-aligned, so a row may have
// more cells than there are alignments.
std::string_view column_alignment(const std::vector<nd::BlockAlignment>& alignments, std::size_t i) {
  if (i >= alignments.size()) return "left";
  switch (alignments[i]) {
    case nd::BlockAlignment::Center: return "center";
    case nd::BlockAlignment::Right: return "right";
    default: return "left";
  }
}

// The highlight results of every code block with a language, by block
// index, through the shared highlight cache. Documents with many code
// blocks are highlighted on several threads (the service is thread-safe);
// a block without a result is written unhighlighted.
// Results already in the cache (an export job highlights its code blocks
// beforehand) are taken from it; the others are asked of the service
// directly, so that a long document does not flood the cache.
std::vector<std::vector<highlight::HighlightSpan>> highlight_code_blocks(std::span<const nd::BlockData> blocks) {
  // Sized for all blocks before any thread starts and not resized later. Each worker assigns to
  // the slots of the indexes it has drawn, so no two threads write the same element and no lock is
  // needed.
  std::vector<std::vector<highlight::HighlightSpan>> results(blocks.size());
  std::vector<std::size_t> code;
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    // Blocks without a language or without text keep an empty span list, which highlight_html
    // writes as plain escaped code.
    if (!nd::code_language(blocks[i].block_type).empty() && !blocks[i].text.empty()) code.push_back(i);
  }
  if (code.empty()) return results;
  std::shared_ptr<highlight::HighlightCache> cache = highlight::shared_cache();
  std::atomic<std::size_t> next{0};
  // Run by every pool thread and by the caller. The shared atomic counter hands out each position
  // of the code list once, so a thread that draws short blocks simply takes more of them. The
  // cancel flag is never set here; it is there because the service call takes one.
  auto work = [&] {
    const highlight::CancelFlag cancel = std::make_shared<std::atomic<bool>>(false);
    for (std::size_t k = next++; k < code.size(); k = next++) {
      const nd::BlockData& b = blocks[code[k]];
      const std::string language = nd::code_language(b.block_type);
      if (highlight::SharedResult hit = cache->lookup(language, b.text)) {
        // A cached result without success or spans leaves the slot empty, and the service is not
        // asked again for that block.
        if (hit->status && hit->spans) results[code[k]] = *hit->spans;
        continue;
      }
      highlight::HighlightRequest request;
      request.language = language;
      request.code = b.text;
      highlight::HighlightOutcome outcome = cache->service().highlight(request, cancel);
      if (outcome.status) results[code[k]] = std::move(outcome.spans);
    }
  };
  constexpr std::size_t kBlocksPerThread = 64;
  const std::size_t threads =
      std::min<std::size_t>(std::max(1u, std::thread::hardware_concurrency()), code.size() / kBlocksPerThread + 1);
  std::vector<std::thread> pool;
  for (std::size_t t = 1; t < threads; ++t) pool.emplace_back(work);
  work();
  // The workers hold references to the local variables of this function, so all of them must have
  // ended before it returns.
  for (std::thread& t : pool) t.join();
  return results;
}



// Folds the letters A to Z and nothing else, independent of the locale. Other bytes, such as those
// of accented letters in UTF-8, must be equal.
bool ascii_iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// Chooses the type from the extension in any letter case, so "Photo.JPG" gives image/jpeg. An
// extension outside this list gives nothing, which html_image_src reports as an unsupported image
// before it opens the file.
std::optional<std::string_view> image_mime(const std::string& path) {
  const std::string ext = detail::ascii_lower(std::filesystem::path(path).extension().string());
  if (ext == ".png") return "image/png";
  if (ext == ".jpg" || ext == ".jpeg") return "image/jpeg";
  if (ext == ".gif") return "image/gif";
  if (ext == ".webp") return "image/webp";
  if (ext == ".svg") return "image/svg+xml";
  return std::nullopt;
}

// Whether the bytes are what the MIME type says: the raster signature, or
// an SVG document (optional byte order mark, XML declaration, comments or
// doctype before an <svg element).
bool bytes_match_mime(std::string_view bytes, std::string_view mime) {
  using F = platform::image::Format;
  // An empty format means that no known raster signature was found. It then equals none of the
  // four raster formats below, so each of those comparisons fails as it should.
  const std::optional<F> format = platform::image::sniff(bytes);
  if (mime == "image/png") return format == F::Png;
  if (mime == "image/jpeg") return format == F::Jpeg;
  if (mime == "image/gif") return format == F::Gif;
  if (mime == "image/webp") return format == F::Webp;
  // From here on the expected type is SVG, so a file that carries a raster signature is refused.
  if (format) return false;
  // The "<svg" must appear within the first 4096 bytes, which keeps the search short for large
  // files. A longer comment or doctype before it makes the file count as no match.
  std::string_view head = bytes.substr(0, 4096);
  if (head.starts_with("\xEF\xBB\xBF")) head.remove_prefix(3);
  const std::size_t svg = head.find("<svg");
  if (svg == std::string_view::npos) return false;
  // The first character that is not blank must open a tag, so a plain text that merely mentions
  // "<svg" further on does not pass.
  const std::size_t first = head.find_first_not_of(" \t\r\n");
  return first != std::string_view::npos && head[first] == '<';
}

// Reads a regular file of at most the image size limit.
std::expected<std::string, std::string> read_regular_file(const std::string& path) {
  // O_NONBLOCK keeps the open from waiting for a writer when the path names a FIFO. The type and
  // size are then checked on the open descriptor, not on the path, so the checks apply to the very
  // file that is read.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::unexpected(std::string(std::strerror(errno)));
  // Closes the descriptor on every return below, including the error returns.
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0) return std::unexpected(std::string(std::strerror(errno)));
  if (S_ISDIR(st.st_mode)) return std::unexpected(std::string(std::strerror(EISDIR)));
  if (!S_ISREG(st.st_mode)) return std::unexpected(std::string("not a regular file"));
  if (static_cast<std::uint64_t>(st.st_size) > kMaxImageFileBytes)
    return std::unexpected(std::string("the file is larger than 64 MiB"));
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(st.st_size));
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      // A read interrupted by a signal has delivered nothing, so it is simply tried again.
      if (errno == EINTR) continue;
      return std::unexpected(std::string(std::strerror(errno)));
    }
    if (n == 0) break;
    bytes.append(buf, static_cast<std::size_t>(n));
    // The size from fstat is only a first check: the file may grow while it is being read, so the
    // limit is applied again to what has really arrived.
    if (bytes.size() > kMaxImageFileBytes) return std::unexpected(std::string("the file is larger than 64 MiB"));
  }
  return bytes;
}

// What append_block needs besides the block itself. The index and item_value change with every
// block; the pointers are set once by build_html and refer to its local variables. append_block
// follows them without a null check, so all of them must be set before the first call.
struct BlockContext {
  std::size_t index = 0;
  std::optional<std::uint64_t> item_value;  // an ordered item whose number does not follow the one before
  const std::vector<const std::string*>* heading_slugs = nullptr;  // per block, null without an entry
  const std::optional<std::string>* image_folder = nullptr;
  const std::map<std::size_t, std::uint64_t>* definitions = nullptr;
  const std::vector<std::vector<highlight::HighlightSpan>>* highlights = nullptr;
  const FootnoteLinkMap* references = nullptr;
  const HtmlExportInput* input = nullptr;
};

// Writes the value as it stands between double quotes, so the caller must already have escaped it
// or know that it needs no escaping, as with numbers and alignment texts.
void append_attr(std::string& out, std::string_view name, std::string_view escaped_value) {
  out += ' ';
  out += name;
  out += "=\"";
  out += escaped_value;
  out += '"';
}

// Must name the same kinds that append_block writes as li elements. build_html uses it to decide
// between opening an item and closing all lists, and an li of a kind left out here would end up
// outside any list.
bool is_list_item(const nd::BlockType& type) {
  return type.kind == Kind::BulletList || type.kind == Kind::OrderedList || type.kind == Kind::TaskList;
}

// The list elements around consecutive list items: one ul or ol per run of
// items at one indent, a deeper run nested inside the item before it, so a
// browser shows the nesting and numbers ordered items as the document does.
class ListNesting {
 public:
  // Opens what the item needs and returns the number to write on it, when
  // the list would not count to it by itself.
  std::optional<std::uint64_t> open_item(std::string& out, const nd::BlockType& type) {
    // A task item that has a number belongs in an ol, one without a number in a ul. An ordered
    // item without a number counts as 1.
    const bool ordered = type.kind == Kind::OrderedList || (type.kind == Kind::TaskList && type.number);
    const std::uint64_t number = type.number.value_or(1);
    // Closes the lists deeper than this item, and also a list at the same indent when it is of the
    // other sort, because ul and ol items cannot share one element. What remains on top is either
    // the list this item joins or a shallower one that it nests in.
    while (!open_.empty() && (open_.back().indent > type.indent ||
                              (open_.back().indent == type.indent && open_.back().ordered != ordered)))
      close_level(out);
    if (!open_.empty() && open_.back().indent == type.indent) {
      // Ends the item before this one, which was left open in case a deeper list followed. When a
      // new list is opened instead, the outer item stays open, so that the new list lies inside
      // it.
      out += "</li>\n";
    } else {
      if (ordered) {
        out += "<ol";
        if (number != 1) append_attr(out, "start", std::to_string(number));
        out += ">\n";
      } else {
        out += "<ul>\n";
      }
      // A new level starts by expecting its own first number, which the start attribute has
      // already set, so that item gets no value attribute.
      open_.push_back({type.indent, ordered, number});
    }
    Level& level = open_.back();
    std::optional<std::uint64_t> value;
    // The browser counts on by itself, so a number is written only where the document jumps. For
    // items 3, 4 and 7 the list opens with start 3, the items 3 and 4 need nothing, and 7 differs
    // from the expected 5 and gets the value 7; the next expected number is then 8.
    if (ordered && number != level.next) value = number;
    level.next = number + 1;
    return value;
  }
  void close_all(std::string& out) {
    while (!open_.empty()) close_level(out);
  }

 private:
  // One open list element. The next field is the number the browser would give to the following
  // item.
  struct Level {
    std::uint64_t indent;
    bool ordered;
    std::uint64_t next;
  };
  void close_level(std::string& out) {
    out += open_.back().ordered ? "</li>\n</ol>\n" : "</li>\n</ul>\n";
    open_.pop_back();
  }
  // The open lists from the outermost to the innermost. Their indents strictly increase, and each
  // of them has its latest li still open, which is why close_level writes the closing tag of the
  // item as well as that of the list.
  std::vector<Level> open_;
};

// Appends the element of one block and a line feed. The inline markup is built before the switch,
// so an error in it returns before this block has written anything. Errors in pictures, diagrams
// or table cells can leave half an element in out, so the caller must discard the string on
// failure.
std::expected<void, std::string> append_block(std::string& out, const nd::BlockData& block, const BlockContext& cx) {
  auto inline_html = html_inline(block.text, block.ranges, *cx.image_folder, *cx.references);
  if (!inline_html) return std::unexpected(std::move(inline_html.error()));
  std::optional<std::string> heading_id;
  if (const std::string* slug = (*cx.heading_slugs)[cx.index]) heading_id = escape_html(*slug);
  // A right-to-left block is marked so, and starts at the right edge unless
  // it is centred.
  const bool rtl = nd::reads_right_to_left(block);
  const std::string_view align = rtl && block.alignment != nd::BlockAlignment::Center
                                     ? alignment_text(nd::BlockAlignment::Right)
                                     : alignment_text(block.alignment);
  const std::string_view dir = rtl ? " dir=\"rtl\"" : "";
  const nd::BlockType& type = block.block_type;
  switch (type.kind) {
    case Kind::Paragraph: {
      const float indent =
          document_style::role_typography(cx.input->style, document_style::StyleRole::Paragraph).first_line_indent;
      out += "<p";
      out += dir;
      out += " style=\"";
      out += align;
      out += " text-indent: ";
      out += math_export::format_css_number(indent);
      out += "px;\">";
      out += *inline_html;
      out += "</p>";
      break;
    }
    case Kind::Heading1:
    case Kind::Heading2:
    case Kind::Heading3:
    case Kind::Heading4:
    case Kind::Heading5:
    case Kind::Heading6: {
      const std::string name = "h" + std::to_string(type.heading_level());
      out += '<';
      out += name;
      if (heading_id) append_attr(out, "id", *heading_id);
      out += dir;
      append_attr(out, "style", align);
      out += '>';
      out += *inline_html;
      out += "</";
      out += name;
      out += '>';
      break;
    }
    // A list item stays open: a deeper item that follows goes inside it
    // (ListNesting closes it).
    case Kind::BulletList:
    case Kind::OrderedList:
      out += "<li";
      if (cx.item_value) append_attr(out, "value", std::to_string(*cx.item_value));
      out += dir;
      append_attr(out, "style", align);
      out += '>';
      out += *inline_html;
      break;
    case Kind::TaskList:
      out += "<li class=\"task-list-item\"";
      if (cx.item_value) append_attr(out, "value", std::to_string(*cx.item_value));
      out += dir;
      append_attr(out, "style", align);
      out += "><input type=\"checkbox\" disabled=\"\"";
      if (type.checked) out += " checked=\"\"";
      out += "> ";
      out += *inline_html;
      break;
    case Kind::Blockquote:
      out += "<blockquote";
      out += dir;
      out += " style=\"";
      out += align;
      out += "\">";
      out += *inline_html;
      out += "</blockquote>";
      break;
    case Kind::FootnoteDefinition: {
      out += "<aside class=\"footnote\" id=\"";
      out += footnote_anchor_id(type.label());
      out += '"';
      out += dir;
      out += " style=\"";
      out += align;
      out += "\"><sup>[";
      // A definition that took part in the numbering shows its number, any other shows its own
      // label in the brackets. The id comes from the label in both cases, so it does not depend on
      // the numbering.
      auto number = cx.definitions->find(cx.index);
      if (number != cx.definitions->end()) {
        out += std::to_string(number->second);
      } else {
        append_escaped_html(out, type.label());
      }
      out += "]</sup> ";
      out += *inline_html;
      out += "</aside>";
      break;
    }
    case Kind::FencedCodeBlock:
    case Kind::CodeBlock: {
      out += "<pre style=\"";
      out += align;
      out += "\"><code";
      const std::string language = nd::code_language(type);
      if (!language.empty()) {
        out += " class=\"language-";
        append_escaped_html(out, language);
        out += '"';
      }
      out += '>';
      // Works on the raw block text and not on inline_html, so no inline styles appear inside
      // code. The highlight spans are byte offsets into that same text.
      out += highlight_html(block.text, (*cx.highlights)[cx.index]);
      out += "</code></pre>";
      break;
    }
    case Kind::Mermaid: {
      auto svg = mermaid_export::render_mermaid_svg(block.text, false, cx.input->mermaid_adapt_to_page,
                                                    cx.input->page_width, cx.input->page_height);
      // A diagram that cannot be rendered ends the whole export, whereas a formula that fails
      // falls back to its source text. The rendered SVG is markup and therefore goes in without
      // escaping.
      if (!svg) {
        return std::unexpected(std::string(kMermaidStopped) + mermaid_export::diagnostic_line(svg.error()));
      }
      out += "<figure class=\"mermaid-diagram\" style=\"";
      out += align;
      out += "\">";
      out += svg->svg;
      out += "</figure>";
      break;
    }
    case Kind::HorizontalRule:
      out += "<hr/>";
      break;
    case Kind::Image: {
      // The address comes back unescaped and is escaped when it is written below. The block text
      // serves twice, as the alternative text and as the caption.
      auto src = html_image_src(type.src(), *cx.image_folder);
      if (!src) return std::unexpected(std::move(src.error()));
      out += "<figure style=\"";
      out += align;
      out += "\"><img src=\"";
      append_escaped_html(out, *src);
      out += "\" alt=\"";
      append_escaped_html(out, block.text);
      // Without a width setting the picture keeps its own size, shrunk to
      // the column when wider.
      out += "\" style=\"max-width: 100%; ";
      if (type.width_percent) {
        out += "width: ";
        out += std::to_string(*type.width_percent);
        out += "%; ";
      }
      out += "height: auto;\"/><figcaption>";
      append_escaped_html(out, block.text);
      out += "</figcaption></figure>";
      break;
    }
    case Kind::Table: {
      const auto& alignments = type.alignments();
      // Writes one header or body cell straight into out. The index is the column, which selects
      // the alignment, and a failing picture in a cell is passed on and stops the export.
      auto cell = [&](std::string_view tag, std::size_t i, const std::string& text) -> std::expected<void, std::string> {
        auto html = html_table_cell(text, *cx.image_folder);
        if (!html) return std::unexpected(std::move(html.error()));
        out += '<';
        out += tag;
        out += " style=\"text-align: ";
        out += column_alignment(alignments, i);
        out += ";\">";
        out += *html;
        out += "</";
        out += tag;
        out += ">\n";
        return {};
      };
      out += "<table>\n<thead>\n<tr>\n";
      for (std::size_t i = 0; i < type.headers().size(); ++i) {
        if (auto r = cell("th", i, type.headers()[i]); !r) return r;
      }
      out += "</tr>\n</thead>\n<tbody>\n";
      for (const auto& row : type.rows()) {
        out += "<tr>\n";
        for (std::size_t i = 0; i < row.size(); ++i) {
          if (auto r = cell("td", i, row[i]); !r) return r;
        }
        out += "</tr>\n";
      }
      out += "</tbody>\n</table>";
      break;
    }
  }
  out += '\n';
  return {};
}

// The formula of a run whose byte range is exactly a Math range, rendered
// as SVG; nothing for other runs and for formulas that cannot be exported
// (those keep their source text).
std::optional<std::string> formula_html(std::string_view text, std::span<const nd::StyleRange> ranges,
                                        std::size_t start, const nd::InlineRun& run) {
  const std::size_t end = start + run.text.size();
  for (const nd::StyleRange& r : ranges) {
    // The range must match the run exactly. In "a $x$ b" the run "$x$" starts at byte 2 and ends
    // at 5, so only a Math range from 2 to 5 fits; a range that merely overlaps the run is passed
    // over.
    if (r.range.start != start || r.range.end != end || r.style.kind != nd::InlineStyle::Kind::Math) continue;
    const std::optional<nd::MathSource> source = nd::math_span_source(r, text);
    if (!source) continue;
    auto image = math_export::rasterize_formula(source->tex, source->display, false);
    if (!image) return std::nullopt;
    const std::string src = "data:image/svg+xml;base64," + platform::base::base64_encode(image->bytes);
    return math_export::wrap_display_math_html(*image, src, run.text);
  }
  return std::nullopt;
}

}  // namespace

void append_escaped_html(std::string& out, std::string_view text) {
  // Start of the stretch that has been looked at but not yet copied. Ordinary characters only move
  // the loop on, and a special one first copies the stretch before it. For "a<b" that appends "a",
  // then "&lt;", and the last line adds "b". Each input byte is handled once, so the "&" of a
  // replacement is not escaped again.
  std::size_t plain = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    std::string_view rep;
    switch (text[i]) {
      case '&': rep = "&amp;"; break;
      case '<': rep = "&lt;"; break;
      case '>': rep = "&gt;"; break;
      case '"': rep = "&quot;"; break;
      default: continue;
    }
    out.append(text.substr(plain, i - plain));
    out += rep;
    plain = i + 1;
  }
  out.append(text.substr(plain));
}

std::string escape_html(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  append_escaped_html(out, text);
  return out;
}

std::string highlight_html(std::string_view code, std::span<const highlight::HighlightSpan> spans) {
  std::string out;
  out.reserve(code.size() + code.size() / 4);
  // End of the code written so far. All code bytes come out once and in order whatever the spans
  // say, since gaps and the tail are added as plain text.
  std::size_t at = 0;
  for (const highlight::HighlightSpan& s : spans) {
    // Span ends beyond the code are cut to its length. With 10 bytes of code and the spans 0-3,
    // 2-5 and 8-20, the second is dropped because it starts before 3, and the third becomes 8-10.
    // Spans are therefore expected in order of their start; one that comes too late loses its
    // colour but not its text.
    const std::size_t start = static_cast<std::size_t>(std::min<std::uint64_t>(s.start, code.size()));
    const std::size_t end = static_cast<std::size_t>(std::min<std::uint64_t>(s.end, code.size()));
    if (start < at || start >= end) continue;
    append_escaped_html(out, code.substr(at, start - at));
    const std::string color = highlight::token_colour_hex(s.kind);
    if (color.empty()) {
      append_escaped_html(out, code.substr(start, end - start));
    } else {
      out += "<span style=\"color:#";
      out += color;
      out += "\">";
      append_escaped_html(out, code.substr(start, end - start));
      out += "</span>";
    }
    at = end;
  }
  append_escaped_html(out, code.substr(at));
  return out;
}

// Takes the first title field that is not blank; a blank one is passed over and the search goes
// on. Otherwise the file name without its last extension is used, so "report.final.md" gives
// "report.final". The name is cleaned to valid UTF-8 because a file name may hold any bytes while
// the page declares UTF-8.
std::string html_title(std::span<const nd::FrontMatterField> metadata, const std::optional<std::string>& document_path) {
  for (const nd::FrontMatterField& f : metadata) {
    if (!ascii_iequals(f.key, "title")) continue;
    const std::string_view value = detail::trim_unicode(f.value);
    if (!value.empty()) return std::string(value);
  }
  if (document_path) {
    return platform::unicode::sanitize_utf8(std::filesystem::path(*document_path).stem().string());
  }
  return std::string(kUntitledHtmlTitle);
}

// Different labels always give different ids, and the result needs no escaping in an attribute or
// after "#". The label "a1" becomes "footnote-6131". The loop takes unsigned bytes because a
// negative char would index outside the digit table.
std::string footnote_anchor_id(std::string_view label) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "footnote-";
  out.reserve(out.size() + label.size() * 2);
  for (unsigned char c : label) {
    out += kHex[c >> 4];
    out += kHex[c & 15];
  }
  return out;
}

bool is_safe_html_link(std::string_view target) {
  // Browsers drop leading controls and blanks and every tab or line break
  // before they read a scheme; read it the same way.
  std::string cleaned;
  cleaned.reserve(target.size());
  bool leading = true;
  for (char c : target) {
    const auto u = static_cast<unsigned char>(c);
    if (leading && u <= 0x20) continue;
    leading = false;
    if (c == '\t' || c == '\n' || c == '\r') continue;
    cleaned += c;
  }
  // A colon marks a scheme only when it comes before any slash, question mark, hash or backslash.
  // So "a/b:c" is relative, while "java", a line break and "script:x" join to "javascript:x" and
  // are refused. An empty target counts as relative, and one that begins with a colon has an empty
  // scheme and is refused.
  const std::size_t end = cleaned.find_first_of(":/?#\\");
  if (end == std::string::npos || cleaned[end] != ':') return true;  // relative address or anchor
  const std::string scheme = detail::ascii_lower(std::string_view(cleaned).substr(0, end));
  return scheme == "http" || scheme == "https" || scheme == "mailto";
}

// Gives nothing when the reference cannot be decoded or is empty, or when it is relative and the
// document has no folder. An empty folder, as for a document path without a directory, leaves the
// path relative to the working directory.
std::optional<std::string> resolve_html_image_path(std::string_view source,
                                                   const std::optional<std::string>& image_folder) {
  std::optional<std::string> decoded = nuv_package::decode_file_reference(source);
  if (!decoded || decoded->empty()) return std::nullopt;
  std::filesystem::path path(*decoded);
  if (path.is_absolute()) return *decoded;
  if (!image_folder) return std::nullopt;
  return (std::filesystem::path(*image_folder) / path).string();
}

std::expected<std::string, std::string> html_image_src(std::string_view source,
                                                       const std::optional<std::string>& image_folder) {
  const std::string trimmed(detail::trim_unicode(source));
  // A picture without an address is no error: it yields an empty src. Remote addresses and ready
  // data URIs are passed on below without being fetched or examined.
  if (trimmed.empty()) return std::string();
  if (trimmed.starts_with("data:") || trimmed.starts_with("http://") || trimmed.starts_with("https://")) {
    return trimmed;
  }
  const std::optional<std::string> path = resolve_html_image_path(trimmed, image_folder);
  if (!path) return std::unexpected(std::string(kCannotResolveImage) + trimmed);
  const std::optional<std::string_view> mime = image_mime(*path);
  if (!mime) return std::unexpected(std::string(kUnsupportedImage) + trimmed);
  auto bytes = read_regular_file(*path);
  if (!bytes) return std::unexpected(std::string(kCannotReadImage) + trimmed + ": " + bytes.error());
  if (!bytes_match_mime(*bytes, *mime)) return std::unexpected(std::string(kUnsupportedImage) + trimmed);
  std::string out = "data:";
  out += *mime;
  out += ";base64,";
  out += platform::base::base64_encode(*bytes);
  return out;
}

std::expected<std::string, std::string> html_inline(std::string_view text, std::span<const nd::StyleRange> ranges,
                                                    const std::optional<std::string>& image_folder,
                                                    const FootnoteLinkMap& references) {
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  std::size_t start = 0;
  std::string content;
  // The runs follow one another through the text, so the sum of their lengths is the byte offset
  // of the current run. formula_html compares that offset with the ranges, so it must be called
  // before start moves on.
  for (const nd::InlineRun& run : nd::inline_runs(text, ranges)) {
    content.clear();
    // Looking for "$" first spares most runs the search through all ranges.
    const bool has_math = !ranges.empty() && run.text.find('$') != std::string::npos;
    std::optional<std::string> formula = has_math ? formula_html(text, ranges, start, run) : std::nullopt;
    start += run.text.size();
    if (formula) {
      content = std::move(*formula);
    } else if (run.footnote) {
      // The link is built from the label of the definition block, the same string its id is made
      // from, so the two always agree. The pair (2, "a1") gives a link to "#footnote-6131" showing
      // 2. A reference without an entry keeps its source text.
      auto ref = references.find(*run.footnote);
      if (ref != references.end()) {
        const std::string number = std::to_string(ref->second.first);
        content = "<sup class=\"footnote-reference\"><a href=\"#" + footnote_anchor_id(ref->second.second) +
                  "\" aria-label=\"Footnote " + number + "\">" + number + "</a></sup>";
      } else {
        append_escaped_html(content, run.text);
      }
    } else if (run.image) {
      auto src = html_image_src(run.image->src, image_folder);
      if (!src) return std::unexpected(std::move(src.error()));
      content = "<img src=\"";
      append_escaped_html(content, *src);
      content += "\" alt=\"";
      append_escaped_html(content, run.image->alt);
      content += '"';
      if (!run.image->title.empty()) {
        content += " title=\"";
        append_escaped_html(content, run.image->title);
        content += '"';
      }
      content += '>';
    } else if (run.hard_break) {
      content = "<br>";
    } else {
      append_escaped_html(content, run.text);
    }
    // A refused target drops just the anchor; the content and its styles are still written.
    const bool link = run.link && is_safe_html_link(*run.link);
    if (link) {
      out += "<a href=\"";
      append_escaped_html(out, *run.link);
      out += '"';
      if (run.link_title) {
        out += " title=\"";
        append_escaped_html(out, *run.link_title);
        out += '"';
      }
      out += '>';
    }
    // Tags open in a fixed order and close in the reverse one, so they nest properly for every mix
    // of styles. Each run closes all it has opened, so neighbouring bold runs give separate strong
    // elements.
    if (run.strikethrough) out += "<del>";
    if (run.bold) out += "<strong>";
    if (run.italic) out += "<em>";
    if (run.code) out += "<code>";
    out += content;
    if (run.code) out += "</code>";
    if (run.italic) out += "</em>";
    if (run.bold) out += "</strong>";
    if (run.strikethrough) out += "</del>";
    if (link) out += "</a>";
  }
  return out;
}

std::expected<std::string, std::string> html_table_cell(std::string_view cell,
                                                        const std::optional<std::string>& image_folder) {
  const nd::BlockData parsed = nd::table_inline::cell_inline_runs(cell);
  // Cells are given no footnote numbers, so a reference inside a table keeps its source text. The
  // empty map is static because it is never changed and one can serve all cells.
  static const FootnoteLinkMap kNoReferences;
  return html_inline(parsed.text, parsed.ranges, image_folder, kNoReferences);
}

std::expected<std::string, std::string> build_html(const HtmlExportInput& input) {
  std::string out;
  std::size_t estimate = 4096;
  for (const nd::BlockData& b : input.blocks) estimate += b.text.size() + b.text.size() / 8 + 64;
  out.reserve(estimate);

  out += kHead;
  out += "<title>";
  append_escaped_html(out, html_title(input.metadata, input.document_path));
  out += "</title>\n";
  out += kStyle;

  // Stays empty for an untitled document, so a relative picture address there stops the export
  // with the "cannot resolve" sentence.
  std::optional<std::string> image_folder;
  if (input.document_path) {
    image_folder = std::filesystem::path(*input.document_path).parent_path().string();
  }
  const std::vector<nd::HeadingOutlineEntry> outline = nd::table_of_contents::heading_outline(input.blocks);
  // Holds pointers into outline, which must stay alive and unchanged until the last block is
  // written. The first outline entry of a block wins.
  std::vector<const std::string*> heading_slugs(input.blocks.size(), nullptr);
  for (const nd::HeadingOutlineEntry& e : outline) {
    if (e.block_index < heading_slugs.size() && !heading_slugs[e.block_index]) heading_slugs[e.block_index] = &e.slug;
  }
  std::map<std::size_t, std::uint64_t> definitions;
  FootnoteLinkMap references;
  for (const nd::FootnoteReferenceNumber& n : nd::number_footnotes(input.blocks)) {
    // Only references that have both a number and a definition block are linked. emplace keeps the
    // first entry, so a second reference to the same definition or with the same label changes
    // nothing.
    if (!n.number || !n.definition_block || *n.definition_block >= input.blocks.size()) continue;
    definitions.emplace(*n.definition_block, *n.number);
    references.emplace(n.label, std::make_pair(*n.number, input.blocks[*n.definition_block].block_type.label()));
  }

  BlockContext cx;
  cx.heading_slugs = &heading_slugs;
  const std::vector<std::vector<highlight::HighlightSpan>> highlights = highlight_code_blocks(input.blocks);
  cx.highlights = &highlights;
  cx.image_folder = &image_folder;
  cx.definitions = &definitions;
  cx.references = &references;
  cx.input = &input;
  ListNesting lists;
  for (std::size_t i = 0; i < input.blocks.size(); ++i) {
    cx.index = i;
    const nd::BlockType& type = input.blocks[i].block_type;
    cx.item_value.reset();
    // Must run before append_block: it closes the item before and opens the ul or ol that the new
    // li belongs in. Any block that is not a list item ends all open lists, so a list that goes on
    // after a paragraph starts as a new element, with its start number where that is not 1.
    if (is_list_item(type)) cx.item_value = lists.open_item(out, type);
    else lists.close_all(out);
    if (auto r = append_block(out, input.blocks[i], cx); !r) return std::unexpected(std::move(r.error()));
  }
  // Needed when the document ends with a list, whose last items and lists are still open at this
  // point.
  lists.close_all(out);
  out += "</body>\n</html>";
  return out;
}

}  // namespace export_print
