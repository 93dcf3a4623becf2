/*
 * Writes the document body in two phases: write_body first checks every comment and revision and
 * sorts them by block position, then walks the blocks and emits the XML. Blocks with a comment or
 * live change, and deleted blocks, go through reviewed_paragraph, which takes apart the plain
 * paragraph from docx_block_xml and wraps its runs in marks; the others are written plainly with
 * their list numbering. Refused review data therefore stops the export before a relationship is
 * added. One counter runs through the whole body to number the revision marks.
 */
#include "office_export/docx_review.h"

#include <map>

#include "nuv_document/lib.h"

namespace office_export::docx_review {

namespace nd = nuv_document;
using Kind = nd::BlockType::Kind;
using nd::RevisionKind;

bool is_supported_kind(const nd::BlockType& type) {
  switch (type.kind) {
    case Kind::Paragraph:
    case Kind::Heading1:
    case Kind::Heading2:
    case Kind::Heading3:
    case Kind::Heading4:
    case Kind::Heading5:
    case Kind::Heading6:
    case Kind::Blockquote: return true;
    default: return false;
  }
}

std::string review_refusal(std::size_t index, std::string_view reason) {
  return "Cannot preserve Word review at block " + std::to_string(index + 1) + ": " + std::string(reason) +
         ". Keep the .nuv.md original; choose Final text only if you want an export without review.";
}

// An XML reader turns literal line breaks and tabs in an attribute into spaces, so they become
// character references. This must follow escape_xml, which would otherwise escape the ampersand of
// "&#10;" again.
std::string attribute_escape(std::string_view text) {
  std::string escaped = escape_xml(text);
  std::string out;
  out.reserve(escaped.size());
  for (char c : escaped) {
    switch (c) {
      case '\n': out += "&#10;"; break;
      case '\r': out += "&#13;"; break;
      case '\t': out += "&#9;"; break;
      default: out += c;
    }
  }
  return out;
}

namespace {

// The search resumes behind the inserted text. content_types_xml relies on this, because its
// replacement itself ends with the text searched for and would otherwise be found again without
// end. `from` must not be empty.
void replace_all(std::string& s, std::string_view from, std::string_view to) {
  std::size_t at = 0;
  while ((at = s.find(from, at)) != std::string::npos) {
    s.replace(at, from.size(), to);
    at += to.size();
  }
}

// Covers C0, DEL and C1 controls. It tests decoded characters, not bytes: "À" is C3 80 in UTF-8,
// and its second byte alone would look like a C1 control.
bool has_control(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    Utf8Char c = decode_utf8(text, i);
    if (c.value <= 0x1F || (c.value >= 0x7F && c.value <= 0x9F)) return true;
    i += c.length;
  }
  return false;
}

}  // namespace

std::string deleted_runs(std::string_view runs) {
  std::string out(runs);
  // The trailing space keeps tags such as <w:tab/> from matching. It also means the opening tag
  // must carry an attribute; with a bare <w:t> only the closing tag would be renamed.
  replace_all(out, "<w:t ", "<w:delText ");
  replace_all(out, "</w:t>", "</w:delText>");
  return out;
}

std::expected<void, std::string> check_block_for_review(std::size_t index, const nd::BlockData& block) {
  if (!is_valid_xml_text(block.text)) return std::unexpected(review_refusal(index, kReasonText));
  for (const nd::StyleRange& r : block.ranges) {
    if (r.style.kind != nd::InlineStyle::Kind::Link) continue;
    const std::string_view url = r.style.url();
    std::string lower = ascii_lower(url);
    if (has_control(url) ||
        !(lower.starts_with("https://") || lower.starts_with("http://") || lower.starts_with("mailto:")))
      return std::unexpected(review_refusal(index, kReasonLink));
  }
  return {};
}

std::expected<nd::BlockData, std::string> snapshot_block(const nd::FrontMatterRevision& change, std::size_t index,
                                                         const nd::BlockData* live) {
  // A snapshot is either an annotated block, which brings its own type, alignment and ranges, or
  // bare text. Bare text has no ranges and borrows type and alignment from the live block; without
  // one it keeps the BlockData defaults.
  if (change.text.starts_with("nuv-block:")) {
    auto parsed = nd::parse_block_annotation(change.text);
    if (!parsed) return std::unexpected(review_refusal(index, kReasonSnapshot));
    return std::move(*parsed);
  }
  nd::BlockData block;
  block.text = change.text;
  if (live) {
    block.block_type = live->block_type;
    block.alignment = live->alignment;
  }
  return block;
}

std::string revision_attributes(const nd::FrontMatterRevision& change, std::uint64_t& counter) {
  // A revision without `extra` gets an empty author attribute, not a missing one.
  std::string out = " w:id=\"" + std::to_string(counter) + "\" w:author=\"" +
                    (change.extra ? attribute_escape(*change.extra) : std::string()) + "\"";
  ++counter;
  return out;
}

std::expected<std::string, std::string> reviewed_paragraph(const nd::BlockData& block,
                                                           const nd::FrontMatterRevision* change,
                                                           std::span<const std::size_t> comment_ids,
                                                           std::vector<DocxRelationship>& relationships,
                                                           std::uint64_t& counter) {
  // Only text paragraphs are reviewed, so no pictures and no table width are passed.
  auto xml = docx_block_xml(0, block, relationships, {}, 0);
  if (!xml) return std::unexpected(xml.error());
  const std::string& p = *xml;
  if (p.size() < 11 || !p.starts_with("<w:p>") || !p.ends_with("</w:p>"))
    return std::unexpected(std::string(kMappingFailed));
  // Strips "<w:p>" (5 characters) and "</w:p>" (6), hence the 11 here and in the length test
  // above.
  std::string_view inner = std::string_view(p).substr(5, p.size() - 11);
  std::size_t end_props = inner.find("</w:pPr>");
  if (end_props == std::string_view::npos) return std::unexpected(std::string(kPropertiesMissing));
  // The properties are kept without their closing tag so that a paragraph mark can still be added
  // inside them; the return statement closes them again. The 8 below is the length of "</w:pPr>".
  std::string props(inner.substr(0, end_props));
  std::string_view runs = inner.substr(end_props + 8);
  std::string content;
  for (std::size_t id : comment_ids) content += "<w:commentRangeStart w:id=\"" + std::to_string(id) + "\"/>";
  // A whole inserted or deleted paragraph needs two marks, each with its own id: one in the
  // properties for the paragraph mark, one around the runs. Without the first, rejecting an
  // insertion or accepting a deletion would leave an empty paragraph behind.
  if (change && (change->kind == RevisionKind::Inserted || change->kind == RevisionKind::Deleted)) {
    const char* word = change->kind == RevisionKind::Inserted ? "ins" : "del";
    std::string a = revision_attributes(*change, counter);
    props += std::string("<w:rPr><w:") + word + a + "/></w:rPr>";
    std::string b = revision_attributes(*change, counter);
    content += std::string("<w:") + word + b + ">";
    content += change->kind == RevisionKind::Inserted ? std::string(runs) : deleted_runs(runs);
    content += std::string("</w:") + word + ">";
  } else if (change) {
    // An edit keeps the paragraph itself, so its mark stays untouched: the earlier runs are
    // written as deleted, followed by the current runs as inserted.
    std::string a = revision_attributes(*change, counter);
    auto earlier = snapshot_block(*change, 0, &block);
    if (!earlier) return std::unexpected(earlier.error());
    content += "<w:del" + a + ">" + deleted_runs(docx_inline_runs(earlier->text, earlier->ranges, relationships)) +
               "</w:del>";
    std::string b = revision_attributes(*change, counter);
    content += "<w:ins" + b + ">" + std::string(runs) + "</w:ins>";
  } else {
    content += runs;
  }
  // The ranges opened before the change close after it, so a comment spans both the old and the
  // new text. The reference run ties the range to its entry in the comments part.
  for (std::size_t id : comment_ids) {
    const std::string sid = std::to_string(id);
    content += "<w:commentRangeEnd w:id=\"" + sid + "\"/><w:r><w:commentReference w:id=\"" + sid + "\"/></w:r>";
  }
  return "<w:p>" + props + "</w:pPr>" + content + "</w:p>";
}

std::expected<std::string, std::string> write_body(std::span<const nd::BlockData> blocks,
                                                   const nd::FrontMatter& review,
                                                   std::vector<DocxRelationship>& relationships,
                                                   std::span<const OfficePicture> pictures,
                                                   std::uint32_t content_width, const docx_lists::NumberingPlan& plan) {
  if (review.comments.size() + review.revisions.size() > kMaxReviewRecords)
    return std::unexpected(std::string(kTooManyRecords));
  const std::size_t count = blocks.size();
  std::map<std::size_t, std::vector<std::size_t>> comment_ids;
  for (std::size_t i = 0; i < review.comments.size(); ++i) {
    const nd::FrontMatterComment& c = review.comments[i];
    const std::size_t b = static_cast<std::size_t>(c.block);
    if (is_blank(c.author) || is_blank(c.text) || !is_valid_xml_text(c.author) || !is_valid_xml_text(c.text))
      return std::unexpected(review_refusal(b, kReasonComment));
    // The range test comes first because it guards the access to blocks[b].
    if (c.block >= count || !is_supported_kind(blocks[b].block_type))
      return std::unexpected(review_refusal(b, kReasonCommentBlock));
    if (auto ok = check_block_for_review(b, blocks[b]); !ok) return std::unexpected(ok.error());
    // The id of a comment is its position in the front matter; comments_xml numbers its entries
    // the same way.
    comment_ids[b].push_back(i);
  }
  std::map<std::size_t, std::vector<const nd::FrontMatterRevision*>> deletions;
  std::map<std::size_t, const nd::FrontMatterRevision*> live_changes;
  std::map<std::size_t, nd::BlockData> deleted_versions;  // by revision position
  for (std::size_t i = 0; i < review.revisions.size(); ++i) {
    const nd::FrontMatterRevision& r = review.revisions[i];
    const std::size_t b = static_cast<std::size_t>(r.block);
    if (r.extra && !is_valid_xml_text(*r.extra)) return std::unexpected(review_refusal(b, kReasonAuthor));
    if (r.kind == RevisionKind::Deleted) {
      auto earlier = snapshot_block(r, b, nullptr);
      if (!earlier) return std::unexpected(earlier.error());
      if (auto ok = check_block_for_review(b, *earlier); !ok) return std::unexpected(ok.error());
      // A deleted block is no longer among the live ones, so its position means "before this
      // block" and may equal the count: with 3 blocks, position 3 is a deletion after the last
      // one, while an insertion or edit there is refused.
      if (r.block > count || !is_supported_kind(earlier->block_type))
        return std::unexpected(review_refusal(b, kReasonDeleted));
      deletions[b].push_back(&r);
      deleted_versions.emplace(i, std::move(*earlier));
      continue;
    }
    if (r.block >= count || !is_supported_kind(blocks[b].block_type))
      return std::unexpected(review_refusal(b, kReasonTracked));
    if (auto ok = check_block_for_review(b, blocks[b]); !ok) return std::unexpected(ok.error());
    // A live block takes one insertion or edit at most. Deletions at the same position do not
    // count, and several of them keep their record order.
    if (live_changes.contains(b)) return std::unexpected(review_refusal(b, kReasonOverlap));
    live_changes[b] = &r;
    if (r.kind == RevisionKind::Modified) {
      auto earlier = snapshot_block(r, b, &blocks[b]);
      if (!earlier) return std::unexpected(earlier.error());
      if (auto ok = check_block_for_review(b, *earlier); !ok) return std::unexpected(ok.error());
      // The marks written for an edit cover only runs, so a different type or alignment would be
      // lost. Bare-text snapshots pass, having copied both from the live block.
      if (!(earlier->block_type == blocks[b].block_type) || earlier->alignment != blocks[b].alignment)
        return std::unexpected(review_refusal(b, kReasonTypeChange));
    }
  }

  std::string body;
  // Two tables written back to back would merge into one when the document is
  // read; an empty paragraph between them keeps them apart, as word processors do.
  auto append = [&body](std::string_view xml) {
    if (xml.starts_with("<w:tbl>") && body.ends_with("</w:tbl>")) body += "<w:p/>";
    body += xml;
  };
  std::uint64_t counter = 0;
  const std::vector<std::size_t> no_comments;
  // Runs one step past the last block to write the deletions placed at the end.
  for (std::size_t p = 0; p <= count; ++p) {
    if (auto d = deletions.find(p); d != deletions.end()) {
      for (const nd::FrontMatterRevision* r : d->second) {
        // The stored pointers point into review.revisions, so the difference gives back the
        // position under which the checked snapshot was saved.
        const std::size_t position = static_cast<std::size_t>(r - review.revisions.data());
        auto xml = reviewed_paragraph(deleted_versions.at(position), r, no_comments, relationships, counter);
        if (!xml) return std::unexpected(xml.error());
        append(*xml);
      }
    }
    if (p == count) break;
    auto change = live_changes.find(p);
    auto comments = comment_ids.find(p);
    // Reviewed blocks skip list numbering, since the check has limited them to paragraphs,
    // headings and quotes.
    if (change != live_changes.end() || comments != comment_ids.end()) {
      auto xml = reviewed_paragraph(blocks[p], change != live_changes.end() ? change->second : nullptr,
                                    comments != comment_ids.end() ? comments->second : no_comments, relationships,
                                    counter);
      if (!xml) return std::unexpected(xml.error());
      append(*xml);
      continue;
    }
    auto xml = docx_block_xml(p, blocks[p], relationships, pictures, content_width);
    if (!xml) return std::unexpected(xml.error());
    // The plan is indexed by live block, so deleted paragraphs written in between do not shift it.
    docx_lists::insert_numbering(*xml, plan, p);
    append(*xml);
  }
  return body;
}

std::string comments_xml(std::span<const nd::FrontMatterComment> comments) {
  std::string out =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><w:comments "
      "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">";
  for (std::size_t i = 0; i < comments.size(); ++i) {
    out += "<w:comment w:id=\"" + std::to_string(i) + "\" w:author=\"" + attribute_escape(comments[i].author) + "\">";
    std::string_view body = comments[i].text;
    // Each line becomes a paragraph: "a\nb" gives two, and a trailing line break adds an empty
    // one. On the last line `lf` is npos, and substr takes the rest.
    for (;;) {
      std::size_t lf = body.find('\n');
      out += "<w:p>";
      append_docx_text_runs(out, body.substr(0, lf), RunFormat{});
      out += "</w:p>";
      if (lf == std::string_view::npos) break;
      body.remove_prefix(lf + 1);
    }
    out += "</w:comment>";
  }
  out += "</w:comments>";
  return out;
}

std::string content_types_xml(const nd::FrontMatter& review) {
  std::string out =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
      "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">\n"
      "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>\n"
      "<Default Extension=\"xml\" ContentType=\"application/xml\"/>\n"
      "<Default Extension=\"png\" ContentType=\"image/png\"/>\n"
      "<Override PartName=\"/word/document.xml\" "
      "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>\n"
      "<Override PartName=\"/word/styles.xml\" "
      "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml\"/>\n"
      "<Override PartName=\"/word/numbering.xml\" "
      "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.numbering+xml\"/>\n"
      "</Types>";
  // The comments part is declared only when there are comments, so the package must contain
  // word/comments.xml in exactly that case. Revisions live in the body and need no part.
  if (!review.comments.empty())
    replace_all(out, "</Types>",
                "<Override PartName=\"/word/comments.xml\" "
                "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.comments+xml\"/>"
                "</Types>");
  return out;
}

}  // namespace office_export::docx_review
