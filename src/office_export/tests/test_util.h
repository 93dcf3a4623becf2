// Helpers of the office writer tests: blocks, archive entries and XML checks.
#pragma once

#include <libxml/parser.h>

#include <string>
#include <string_view>
#include <vector>

#include "nuv_document/lib.h"
#include "platform/zip/zip.h"

namespace office_export::test_support {

inline nuv_document::BlockData block(nuv_document::BlockType type, std::string text = {}) {
  nuv_document::BlockData b;
  b.block_type = std::move(type);
  b.text = std::move(text);
  return b;
}

// Uses the same parse mode as the reference document, so both give blocks of the same form.
inline std::vector<nuv_document::BlockData> parse(std::string_view md) {
  return nuv_document::parse_markdown_with_mode(md, nuv_document::kAlignedMode).blocks;
}

struct Entry {
  std::string name;
  std::string data;
};

// An archive that cannot be opened gives an empty list. An entry that cannot be read keeps its
// name but has empty data, which looks the same as an entry that is truly empty.
inline std::vector<Entry> read_entries(std::string_view archive) {
  auto reader = platform::zip::ZipReader::open(archive, platform::zip::ReadLimits{});
  std::vector<Entry> out;
  if (!reader) return out;
  for (std::size_t i = 0; i < reader->entries().size(); ++i) {
    auto data = reader->read(i);
    out.push_back({reader->entries()[i].name, data ? *data : std::string()});
  }
  return out;
}

// The first entry of that name wins, and a missing name gives an empty string.
inline std::string entry(std::string_view archive, std::string_view name) {
  for (Entry& e : read_entries(archive))
    if (e.name == name) return e.data;
  return {};
}

// Whether the text is a well-formed XML document.
inline bool well_formed(const std::string& xml) {
  // Without the recover option, libxml2 returns null for ill-formed input. "part.xml" is just a
  // label for messages, and no file is read.
  xmlDocPtr doc = xmlReadMemory(xml.data(), static_cast<int>(xml.size()), "part.xml", nullptr,
                                XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  if (!doc) return false;
  xmlFreeDoc(doc);
  return true;
}

// Matches do not overlap: "aa" occurs twice in "aaaa". The searched text must not be empty, or the
// position would never advance.
inline std::size_t count(std::string_view text, std::string_view what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string_view::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

}  // namespace office_export::test_support
