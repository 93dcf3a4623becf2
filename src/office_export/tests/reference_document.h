// A reference document for the office writers: every block kind, nested
// lists, a table with alignments, images, a diagram, formulas, footnotes,
// several scripts, and review comments and tracked changes.
#pragma once

#include <string>
#include <vector>

#include "nuv_document/block.h"

namespace office_export::test_support {

struct ReferenceDocument {
  std::string folder;  // holds the image files the document names
  std::vector<nuv_document::BlockData> blocks;
  nuv_document::FrontMatter review;    // comments and tracked changes
  nuv_document::FrontMatter metadata;  // title, author, language
  std::vector<std::string> expected_texts;  // words every reader must find
};

// Writes the image files into `folder` (created when missing).
ReferenceDocument make_reference_document(const std::string& folder);

// A long document of about `pages` pages of mixed blocks, with images in
// `folder`.
std::vector<nuv_document::BlockData> make_long_document(const std::string& folder, int pages);
// Its Markdown (images named relative to that folder).
std::string make_long_markdown(int pages);

// Text that exercises XML escaping: markup characters, control characters,
// noncharacters and bytes that are not UTF-8.
std::string hostile_text();

// A fresh temporary folder.
std::string make_temp_folder();

}  // namespace office_export::test_support
