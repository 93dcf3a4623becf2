// Feeds arbitrary text, read as Markdown, to the DOCX, EPUB and RTF writers.
// Every XML part they write must be well-formed, and RTF must stay 7-bit.
#include <libxml/parser.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "nuv_document/lib.h"
#include "office_export/docx.h"
#include "office_export/epub.h"
#include "office_export/rtf.h"
#include "platform/zip/zip.h"

namespace {

// A part counts as well-formed when libxml2 can build a tree from it. The options keep the parser
// off the network and silence its messages, so a broken part shows just as a null document.
bool well_formed(const std::string& xml) {
  xmlDocPtr doc = xmlReadMemory(xml.data(), static_cast<int>(xml.size()), "part.xml", nullptr,
                                XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  if (!doc) return false;
  xmlFreeDoc(doc);
  return true;
}

// Failures abort instead of returning, since the fuzzer records a crash as a finding. Entries with
// other endings, such as PNG files, are passed over.
void check_archive(const std::string& archive) {
  auto reader = platform::zip::ZipReader::open(archive);
  if (!reader) abort();
  for (std::size_t i = 0; i < reader->size(); ++i) {
    const std::string& name = reader->entry(i).name;
    const bool xml = name.ends_with(".xml") || name.ends_with(".rels") || name.ends_with(".opf") ||
                     name.ends_with(".xhtml") || name.ends_with(".svg");
    if (!xml) continue;
    auto data = reader->read(i);
    if (!data || !well_formed(*data)) abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 4096) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto parsed = nuv_document::parse_markdown_with_mode(text, nuv_document::kAlignedMode);
  nuv_document::FrontMatter fields;
  // The title and author reuse the first 64 and 16 bytes, so a cut can fall inside a UTF-8
  // sequence; substr accepts shorter input.
  fields.fields = {{"title", std::string(text.substr(0, 64))}, {"author", std::string(text.substr(0, 16))}};
  if (auto docx = office_export::write_docx(parsed.blocks, {}, {}, {}, std::nullopt, false)) check_archive(*docx);
  office_export::EpubInput in;
  in.blocks = parsed.blocks;
  in.front_matter = &fields;
  // A fixed time keeps the book independent of the clock, which helps a failing input fail again
  // when replayed.
  in.now = 0;
  if (auto epub = office_export::write_epub(in)) check_archive(*epub);
  if (auto rtf = office_export::rtf::write_rtf(parsed.blocks, {}, {}, std::nullopt, false))
    for (unsigned char c : *rtf)
      if (c >= 0x80) abort();
  return 0;
}
