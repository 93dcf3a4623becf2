// Rewriting the front matter of a window's cached Markdown source after a
// review action. The result is always the document model's rewrite of the
// whole front matter; when the source is still as the last rewrite left it,
// only the lines of the comment and change entries that differ are spliced
// in place, so that settling one change of a thousand in a large document
// neither writes every entry again nor builds a second copy of the text.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "nuv_document/block.h"
#include "review/review_state.h"

namespace review {

class FrontMatterRewriter {
 public:
  // Makes `source` what source_document::replace_front_matter(source,
  // front_matter) returns.
  void rewrite(std::string& source, const nuv_document::FrontMatter& front_matter);
  // The same with the comment and change lists of `state` in place of those
  // of `front_matter`.
  void rewrite(std::string& source, const nuv_document::FrontMatter& front_matter, const ReviewState& state);

  // Forgets the last rewrite: the next one writes the whole front matter.
  void reset() { last_.reset(); }

 private:
  // What the last rewrite left in the source.
  struct Written {
    nuv_document::FrontMatter front_matter;
    std::string line_ending;
    std::string before_fields;  // the source up to the managed lines
    std::string fields;         // the managed lines
    std::size_t style_bytes = 0;  // style lines in front of the comment lines
    std::vector<std::size_t> comment_lines;   // byte length of each entry's line
    std::vector<std::size_t> revision_lines;
    std::string closing_rest;  // the closing dash line after its dashes
    std::size_t source_size = 0;
  };

  void rewrite_whole(std::string& source, nuv_document::FrontMatter front_matter);
  template <typename Comments, typename Revisions>
  bool rewrite_entries(std::string& source, const nuv_document::FrontMatter& others, const Comments& comments,
                       const Revisions& revisions);

  std::optional<Written> last_;
};

}  // namespace review
