// Word comments and tracked changes kept as block-level review records,
// and the refusals of everything that cannot be kept exactly.
#include <algorithm>

#include "nuv_document/lib.h"
#include "nuv_office_import/docx_internal.h"

namespace nuv_office_import::docx::review {

namespace {

// Climbs the parent links from n's parent to the root, so n itself does not count as its own
// ancestor.
bool has_w_ancestor(const XmlPart& x, NodeId n, std::initializer_list<std::string_view> names) {
  for (NodeId p = x[n].parent; p != px::kNoNode; p = x[p].parent)
    for (std::string_view name : names)
      if (is_w(x, p, name)) return true;
  return false;
}

// Node ids run in document order, so the descendants of n are exactly the ids from n + 1 up to
// subtree_end. Only the name is compared, not the namespace, so a match in drawing, math or
// compatibility markup counts as well.
bool has_descendant_named(const XmlPart& x, NodeId n, std::initializer_list<std::string_view> names) {
  for (NodeId d = n + 1; d < x[n].subtree_end; ++d)
    if (x[d].is_element() && std::find(names.begin(), names.end(), x[d].name) != names.end()) return true;
  return false;
}

bool is_comment_marker(const XmlPart& x, NodeId n) {
  return is_w(x, n, "commentRangeStart") || is_w(x, n, "commentRangeEnd") || is_w(x, n, "commentReference");
}

// Nearest paragraph strictly above n. A node that wraps whole paragraphs, or sits between them,
// gets kNoNode, and the callers use that to detect markup that is not inside a single paragraph.
NodeId enclosing_paragraph(const XmlPart& x, NodeId n) {
  for (NodeId p = x[n].parent; p != px::kNoNode; p = x[p].parent)
    if (is_w(x, p, "p")) return p;
  return px::kNoNode;
}

// An optional "+", integer digits (leading zeros dropped, "0" for none
// left), optionally "." and fraction digits (trailing zeros dropped).
std::optional<std::string> normalize_decimal(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  const std::size_t dot = text.find('.');
  // Without a dot, find returns npos and substr takes the whole text. For "+007.50" the whole part
  // is "007" and the fraction "50", which gives "7.5" in the end.
  std::string_view whole = text.substr(0, dot);
  std::optional<std::string_view> fraction;
  if (dot != std::string_view::npos) fraction = text.substr(dot + 1);
  auto digits = [](std::string_view s) { return s.find_first_not_of("0123456789") == std::string_view::npos; };
  // Both sides of a dot need digits, so ".5" and "5." fail. A sign other than one leading "+"
  // fails the digit test, and so does a second dot, because it lands in the fraction.
  if (whole.empty() || !digits(whole) || (fraction && (fraction->empty() || !digits(*fraction)))) return std::nullopt;
  const std::size_t first = whole.find_first_not_of('0');
  std::string out = first == std::string_view::npos ? "0" : std::string(whole.substr(first));
  if (fraction) {
    const std::size_t last = fraction->find_last_not_of('0');
    // A fraction of zeros only is dropped together with its dot, so "3.00" and "3" compare equal.
    if (last != std::string_view::npos) {
      out += '.';
      out.append(fraction->substr(0, last + 1));
    }
  }
  return out;
}

// Lists the normalized column widths in order. One column with a missing or malformed width voids
// the whole list, so a grid that is only partly understood cannot pass as equal to another.
std::optional<std::vector<std::string>> grid_widths(const XmlPart& x, NodeId grid) {
  std::vector<std::string> out;
  for (NodeId c = x[grid].first_child; c != px::kNoNode; c = x[c].next_sibling) {
    if (!is_w(x, c, "gridCol")) continue;
    auto w = w_attribute(x, c, "w");
    if (!w) return std::nullopt;
    auto n = normalize_decimal(*w);
    if (!n) return std::nullopt;
    out.push_back(std::move(*n));
  }
  return out;
}

// A recorded grid change may be ignored only when it changes nothing: the old grid inside it has
// the same number of columns with the same widths as the table has now. A change from "2400" to
// "2400.0" passes, one from "2400" to "2500" does not.
bool ignorable_grid_change(const XmlPart& x, NodeId change) {
  if (!is_w(x, change, "tblGridChange")) return false;
  const NodeId parent = x[change].parent;
  if (parent == px::kNoNode || !is_w(x, parent, "tblGrid")) return false;
  // Anything in the grid besides columns and this one change, such as a second change, rules out
  // ignoring it.
  for (NodeId c = x[parent].first_child; c != px::kNoNode; c = x[c].next_sibling)
    if (x[c].is_element() && c != change && !is_w(x, c, "gridCol")) return false;
  const NodeId recorded = child_element(x, change, "tblGrid");
  if (recorded == px::kNoNode) return false;
  auto now = grid_widths(x, parent);
  auto before = grid_widths(x, recorded);
  // Both lists must be readable. Two unreadable ones are both nullopt, which would otherwise
  // compare equal.
  return now && before && *now == *before;
}

// Judges one element on its own ancestors and descendants. It sets grid_seen when an ignorable
// grid change turns up and does not clear it otherwise, so the caller can pass the same flag for
// the whole document.
Status check_element(const XmlPart& x, NodeId n, bool& grid_seen) {
  const std::string_view name = x[n].name;
  if (name == "conflictIns" || name == "conflictDel")
    return std::unexpected(refusal("conflicting edits cannot be represented as a single block decision"));
  if (is_w(x, n, "delText") && !has_w_ancestor(x, n, {"del"}))
    return std::unexpected(refusal("deleted text has no deletion revision"));
  if (is_revision_markup(x, n)) {
    // Has to come before the ins/del test below, which would refuse the grid change along with the
    // other kinds of revision.
    if (ignorable_grid_change(x, n)) {
      grid_seen = true;
      return {};
    }
    if (!is_w(x, n, "ins") && !is_w(x, n, "del"))
      return std::unexpected(refusal("moves, property changes, and structural revisions are unsupported"));
    // An insertion or deletion that wraps paragraphs has no paragraph above it and is refused
    // here. convert_paragraph therefore finds all remaining marks by scanning inside a single
    // paragraph.
    const NodeId paragraph = enclosing_paragraph(x, n);
    if (paragraph == px::kNoNode) return std::unexpected(refusal("a revision spans paragraph boundaries"));
    // Inside properties, only the mark on the paragraph break is accepted: p > pPr > rPr > ins or
    // del, with pPr directly under the enclosing paragraph. The same ins in the rPr of a run fails
    // this test.
    if (has_w_ancestor(x, n, {"pPr", "rPr"})) {
      const NodeId rpr = x[n].parent;
      const NodeId ppr = rpr == px::kNoNode ? px::kNoNode : x[rpr].parent;
      const bool mark = is_w(x, rpr, "rPr") && ppr != px::kNoNode && is_w(x, ppr, "pPr") && x[ppr].parent == paragraph;
      if (!mark) return std::unexpected(refusal("a revision changes unsupported paragraph or run properties"));
    }
    if (has_w_ancestor(x, n, {"tbl"})) return std::unexpected(refusal("tracked changes inside tables are unsupported"));
    if (has_w_ancestor(x, n, {"ins", "del"}))
      return std::unexpected(refusal("nested tracked changes cannot be separated safely"));
    // These are compared by name in any namespace, so math and VML content is caught too. Such
    // content would be lost when the tracked text is stored as a Markdown block.
    if (has_descendant_named(x, n,
                             {"sym", "pict", "ptab", "oMath", "object", "subDoc", "drawing", "fldChar", "altChunk",
                              "fldSimple", "instrText", "oMathPara", "delInstrText", "endnoteReference",
                              "AlternateContent", "footnoteReference"}))
      return std::unexpected(refusal("tracked media, fields, notes, or equations cannot be restored as a text block"));
  }
  if (is_comment_marker(x, n)) {
    // A range marker placed between paragraphs has no paragraph and passes this test.
    // import_comments refuses it later, when it requires all markers of a comment to share a
    // paragraph.
    const NodeId paragraph = enclosing_paragraph(x, n);
    if (paragraph != px::kNoNode && has_descendant_named(x, paragraph, {"pict", "object", "drawing"}))
      return std::unexpected(refusal("comments on media do not have a supported text block target"));
    if (has_w_ancestor(x, n, {"tbl", "del"}))
      return std::unexpected(refusal("comments in tables or deleted text do not have a surviving block target"));
  }
  return {};
}

// Collects insertions and deletions in document order. The mark on the paragraph break lies inside
// pPr and is therefore part of the list, next to those around runs.
std::vector<NodeId> revision_marks(const XmlPart& x, NodeId paragraph) {
  std::vector<NodeId> out;
  for (NodeId n = paragraph + 1; n < x[paragraph].subtree_end; ++n)
    if (is_w(x, n, "ins") || is_w(x, n, "del")) out.push_back(n);
  return out;
}

// A blank author is reduced to nullopt just like a missing one, so the two count as the same
// unknown author when convert_paragraph compares marks.
std::optional<std::string> mark_author(const XmlPart& x, NodeId mark) {
  auto author = w_attribute(x, mark, "author");
  if (!author) return std::nullopt;
  if (author->find_first_not_of(" \t\r\n\f\v") == std::string_view::npos) return std::nullopt;
  return std::string(*author);
}

}  // namespace

OfficeImportError refusal(std::string_view reason) {
  return OfficeImportError::invalid("Cannot preserve Word review: " + std::string(reason) +
                                    ". Import Final Text explicitly to accept the current text without review history");
}

// Returns the parsed number written out again instead of the attribute text, so anchors in the
// document and entries in comments.xml are matched on one form.
Result<std::string> read_comment_id(const XmlPart& x, NodeId element) {
  auto id = w_attribute(x, element, "id");
  auto value = id ? plain_unsigned(*id) : std::nullopt;
  if (!value) return std::unexpected(refusal("a comment has a missing or invalid identifier"));
  return std::to_string(*value);
}

// Runs over the main document first and then over the other parts below word/. The result is true
// when a grid change was ignored; whatever cannot be kept comes back as an error instead.
Result<bool> check_review_support(const DocxPackage& package, const XmlPart& document, const ImportBudget& budget) {
  bool grid_seen = false;
  for (NodeId n = 1; n < document.size(); ++n) {
    if (!document[n].is_element()) continue;
    if (auto s = check_import_budget(budget); !s) return std::unexpected(s.error());
    if (auto s = check_element(document, n, grid_seen); !s) return std::unexpected(s.error());
  }
  // Blocks are built from the main document alone, so revisions and comment markers in any other
  // part have nothing to attach to and are refused wherever they appear.
  for (const auto& [name, text] : package.xml_parts) {
    if (!name.starts_with("word/") || name == "word/document.xml") continue;
    auto x = parse_xml_part(text);
    if (!x) return std::unexpected(x.error());
    // Matches the companion parts of the comments, such as word/commentsExtended.xml, which carry
    // the reply and resolved state. comments.xml itself is left out of the attribute check.
    const bool extension = name.starts_with("word/comments") && name != "word/comments.xml";
    for (NodeId n = 1; n < x->size(); ++n) {
      if (!(*x)[n].is_element()) continue;
      if (is_revision_markup(*x, n) || is_comment_marker(*x, n))
        return std::unexpected(refusal("review in headers, footnotes, comments, or other secondary parts is unsupported"));
      if (!extension) continue;
      // A done attribute counts only with a true value, so done="0" passes. paraIdParent marks a
      // reply and is refused whatever its value.
      for (const px::Attribute& a : x->attributes(n))
        if ((a.name == "done" && (a.value == "true" || a.value == "on" || a.value == "1")) || a.name == "paraIdParent")
          return std::unexpected(
              refusal("threaded or resolved comments cannot be represented as independent active comments"));
    }
    if (auto s = check_import_budget(budget); !s) return std::unexpected(s.error());
  }
  return grid_seen;
}

// Appends the blocks of one paragraph and records their half-open index range in
// c.paragraph_blocks, which import_comments needs to find its targets. A paragraph with tracked
// changes also adds one record to c.review_changes, holding the block as Markdown.
Status convert_paragraph(DocxConverter& c, NodeId paragraph, std::vector<nd::BlockData>& blocks) {
  const XmlPart& x = *c.document;
  const std::vector<NodeId> marks = revision_marks(x, paragraph);
  if (marks.empty()) {
    // With five blocks already present and a paragraph that yields two, the recorded range is {5,
    // 7}.
    const std::size_t first = blocks.size();
    auto converted = paragraph_to_blocks(c, paragraph);
    if (!converted) return std::unexpected(converted.error());
    for (nd::BlockData& block : *converted) blocks.push_back(std::move(block));
    c.paragraph_blocks[paragraph] = {first, blocks.size()};
    return {};
  }
  // Each hyperlink in a changed paragraph needs a relationship id that resolves to a known link.
  // One without an id, such as a link to a bookmark, is refused too.
  for (NodeId n = paragraph + 1; n < x[paragraph].subtree_end; ++n) {
    if (!is_w(x, n, "hyperlink")) continue;
    auto id = attribute_in(x, n, kRelNs, "id");
    if (!id || !c.hyperlinks.contains(*id))
      return std::unexpected(refusal("a reviewed paragraph contains a hyperlink that cannot be restored"));
  }
  // The list holds distinct authors, and an unknown author is a value of its own. One mark by a
  // named author beside one without an author makes two entries and is refused.
  std::vector<std::optional<std::string>> authors;
  for (NodeId m : marks) {
    auto a = mark_author(x, m);
    if (std::find(authors.begin(), authors.end(), a) == authors.end()) authors.push_back(std::move(a));
  }
  if (authors.size() > 1) return std::unexpected(refusal("one paragraph contains changes by multiple authors"));
  const std::optional<std::string> author = authors.front();

  // Only marks directly in the paragraph's own pPr/rPr say that the paragraph break itself was
  // inserted or deleted. Marks around runs leave both flags false and lead to a Modified record.
  bool inserted = false, deleted = false;
  if (NodeId ppr = child_element(x, paragraph, "pPr"); ppr != px::kNoNode)
    if (NodeId rpr = child_element(x, ppr, "rPr"); rpr != px::kNoNode) {
      inserted = child_element(x, rpr, "ins") != px::kNoNode;
      deleted = child_element(x, rpr, "del") != px::kNoNode;
    }
  if (inserted && deleted) return std::unexpected(refusal("a paragraph has both insertion and deletion marks"));
  // A tracked break can be kept only if the whole paragraph was added or removed with it. The
  // other marks must then be of the same kind, and all text, tabs, breaks and special hyphens must
  // lie under such a mark. An inserted break with one untracked word in the paragraph is refused,
  // because undoing it would have to merge that word into a neighbour.
  if (inserted || deleted) {
    const std::string_view k = inserted ? "ins" : "del";
    bool split = std::any_of(marks.begin(), marks.end(), [&](NodeId m) { return !is_w(x, m, k); });
    for (NodeId n = paragraph + 1; n < x[paragraph].subtree_end && !split; ++n) {
      if (!x[n].is_element()) continue;
      const std::string_view name = x[n].name;
      if ((name == "t" || name == "br" || name == "cr" || name == "tab" || name == "delText" || name == "softHyphen" ||
           name == "noBreakHyphen") &&
          !has_ancestor(x, n, k))
        split = true;
    }
    if (split) return std::unexpected(refusal("a tracked paragraph break splits or joins existing untracked text"));
  }

  // Converting a paragraph can advance the list numbering, and a modified paragraph is converted
  // twice. The earlier text has to start from the same counters as the current text, and the
  // counters must then continue as if only the current text had been converted.
  const auto counters_before = c.list_counters;
  std::vector<nd::BlockData> current, prior;
  if (!deleted) {
    auto converted = paragraph_to_blocks(c, paragraph);
    if (!converted) return std::unexpected(converted.error());
    current = std::move(*converted);
  }
  // For a deleted paragraph the conversion above was skipped, so these equal counters_before and
  // the deleted item takes no number in the list.
  const auto counters_after = c.list_counters;
  if (!inserted) {
    c.list_counters = counters_before;
    c.prior_text_view = true;
    auto converted = paragraph_to_blocks(c, paragraph);
    // Reset before the result is checked, so that an error does not leave the converter in the
    // earlier view.
    c.prior_text_view = false;
    c.list_counters = counters_after;
    if (!converted) return std::unexpected(converted.error());
    prior = std::move(*converted);
  }
  // A record points to one block index and holds one block, so each view that was converted must
  // give exactly one block.
  if ((!deleted && current.size() != 1) || (!inserted && prior.size() != 1))
    return std::unexpected(refusal("a reviewed paragraph does not map to one text block"));

  nd::RevisionKind kind = nd::RevisionKind::Modified;
  // The snapshot holds the earlier text for modified and deleted paragraphs. An inserted paragraph
  // has no earlier text, so its current block is recorded below.
  const nd::BlockData* recorded = prior.empty() ? nullptr : &prior.front();
  if (inserted) {
    kind = nd::RevisionKind::Inserted;
    recorded = &current.front();
  } else if (deleted) {
    kind = nd::RevisionKind::Deleted;
  }
  // recorded may point into current, whose block is moved away further down, so the snapshot has
  // to be written first. Parsing it back proves that it can be read again.
  std::string snapshot = nd::write_block_annotation(*recorded);
  if (!nd::parse_block_annotation(snapshot))
    return std::unexpected(refusal("the original paragraph cannot be restored from its Markdown representation"));
  // The index is taken before the block is added. With three blocks present it is 3, which is the
  // paragraph's own block if it is inserted or modified, and the place where the next block will
  // land if it is deleted.
  c.review_changes.push_back({.text = std::move(snapshot), .extra = author, .block = blocks.size(), .kind = kind});
  if (c.review_changes.size() > kMaxReviewRecords) return std::unexpected(OfficeImportError::limit());
  if (!inserted && !deleted) c.note(notes::kInlineChanges);
  if (std::any_of(marks.begin(), marks.end(), [&](NodeId m) { return w_attribute(x, m, "date").has_value(); }))
    c.note(notes::kTimestamps);
  const std::size_t first = blocks.size();
  if (!deleted) blocks.push_back(std::move(current.front()));
  // A deleted paragraph gets an empty range, since nothing was pushed. import_comments relies on
  // this to refuse comments on deleted text.
  c.paragraph_blocks[paragraph] = {first, blocks.size()};
  return {};
}

// Joins the markers in the document with the entries of comments.xml and turns each comment into
// one that targets a block index. It must run after the paragraphs are converted, because the
// targets come from c.paragraph_blocks.
Result<std::vector<nd::FrontMatterComment>> import_comments(const DocxPackage& package, const XmlPart& document,
                                                            DocxConverter& c) {
  // Marker nodes by comment id, in document order. Each comment removes its own entry, so what is
  // left after the loop are markers without a comment.
  std::map<std::string, std::vector<NodeId>> anchors;
  for (NodeId n = 1; n < document.size(); ++n) {
    if (!is_comment_marker(document, n)) continue;
    auto id = read_comment_id(document, n);
    if (!id) return std::unexpected(id.error());
    anchors[*id].push_back(n);
  }
  auto part = read_optional_part(package, "word/comments.xml");
  if (!part) return std::unexpected(part.error());
  if (!*part) {
    if (!anchors.empty()) return std::unexpected(refusal("comment anchors reference a missing comments.xml part"));
    return std::vector<nd::FrontMatterComment>();
  }
  const XmlPart& x = **part;
  const NodeId root = x.root();
  if (!is_w(x, root, "comments")) return std::unexpected(refusal("comments.xml has an unsupported namespace or root"));
  auto rels = read_optional_part(package, "word/_rels/document.xml.rels");
  if (!rels) return std::unexpected(rels.error());
  bool related = false;
  if (*rels) {
    const XmlPart& r = **rels;
    for (NodeId n = 1; n < r.size() && !related; ++n) {
      if (!r[n].is_element()) continue;
      auto type = attribute_in(r, n, "", "Type");
      auto target = attribute_in(r, n, "", "Target");
      auto mode = attribute_in(r, n, "", "TargetMode");
      // The type must end in the relationships namespace plus "/comments", and the target must be
      // the part read above, in absolute or relative form. A missing TargetMode counts as
      // internal.
      related = type && type->ends_with(std::string(kRelNs) + "/comments") && target &&
                (*target == "/word/comments.xml" || *target == "comments.xml") && (!mode || *mode != "External");
    }
  }
  if (!related) return std::unexpected(refusal("comments.xml has no supported internal comments relationship"));

  std::vector<nd::FrontMatterComment> out;
  std::set<std::string> seen;
  for (NodeId comment = x[root].first_child; comment != px::kNoNode; comment = x[comment].next_sibling) {
    if (!is_w(x, comment, "comment")) continue;
    auto id = read_comment_id(x, comment);
    if (!id) return std::unexpected(id.error());
    // Tested before the anchors are looked up. The first comment with this id has already removed
    // its anchors, so a repeat would otherwise be reported as having none.
    if (!seen.insert(*id).second) return std::unexpected(refusal("duplicate comment identifiers"));
    auto found = anchors.find(*id);
    if (found == anchors.end()) return std::unexpected(refusal("a comment has no document anchor"));
    const std::vector<NodeId> own = std::move(found->second);
    anchors.erase(found);
    NodeId reference = px::kNoNode, start = px::kNoNode, end = px::kNoNode;
    std::size_t references = 0, starts = 0, ends = 0;
    for (NodeId a : own) {
      if (is_w(document, a, "commentReference")) ++references, reference = a;
      else if (is_w(document, a, "commentRangeStart")) ++starts, start = a;
      else ++ends, end = a;
    }
    // Two shapes pass: a single reference, or a single reference with one start and one end. A
    // start without an end fails on the unequal counts, and two full ranges fail on the last test.
    if (references != 1 || starts != ends || starts > 1)
      return std::unexpected(refusal("comment range markers are missing, duplicated, or unbalanced"));
    // Node ids grow in document order, so comparing them compares positions.
    if (starts == 1 && start > end) return std::unexpected(refusal("comment range markers are reversed"));
    const NodeId paragraph = enclosing_paragraph(document, reference);
    if (paragraph == px::kNoNode) return std::unexpected(refusal("a comment reference has no paragraph"));
    for (NodeId a : own)
      if (enclosing_paragraph(document, a) != paragraph)
        return std::unexpected(refusal("a comment spans several paragraphs"));
    auto range = c.paragraph_blocks.find(paragraph);
    if (range == c.paragraph_blocks.end()) return std::unexpected(refusal("a comment target was flattened or omitted"));
    // The width of the range is 0 for a deleted paragraph and 2 or more for a split one. Only a
    // width of 1 names a single block.
    if (range->second.second - range->second.first != 1)
      return std::unexpected(refusal("a comment targets deleted text or a paragraph split into multiple blocks"));
    auto author = w_attribute(x, comment, "author");
    if (!author || author->find_first_not_of(" \t\r\n\f\v") == std::string_view::npos)
      return std::unexpected(refusal("a comment author is missing or empty"));
    auto body = comment_text(x, comment);
    if (!body) return std::unexpected(body.error());
    nd::FrontMatterComment built{std::string(*author), std::move(*body), range->second.first};

    // Writes the comment alone to Markdown and reads it back. It has to return as exactly one
    // comment, otherwise saving the document would lose or split it.
    nd::FrontMatter alone;
    alone.comments.push_back(built);
    const std::string text = nd::document_to_markdown(alone, {}, true);
    nd::ParsedDocument parsed = nd::parse_markdown_with_mode(text, nd::kAlignedMode);
    if (!parsed.front_matter || parsed.front_matter->comments.size() != 1)
      return std::unexpected(refusal("a comment cannot survive rich Markdown save and reopen"));
    if (!(parsed.front_matter->comments.front() == built)) c.note(notes::kCommentSpacing);
    // Keeps the version that was read back, not the one built from Word, so the imported comment
    // already equals what reopening a saved file gives. A difference between the two is only
    // noted.
    out.push_back(std::move(parsed.front_matter->comments.front()));
    if (out.size() > kMaxReviewRecords) return std::unexpected(OfficeImportError::limit());
  }
  if (!anchors.empty()) return std::unexpected(refusal("a comment anchor references an undefined comment"));
  if (!out.empty()) c.note(notes::kComments);
  return out;
}

}  // namespace nuv_office_import::docx::review
