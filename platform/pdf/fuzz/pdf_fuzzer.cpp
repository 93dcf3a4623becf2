// Reads arbitrary bytes as a PDF file, walks its pages and their entries as
// the link and drawing steps do, adds an annotation, saves, and checks that
// what was saved from a file read without repairs reads back with the same
// number of pages (the reader's guess at a damaged file need not save as a
// file that reads; the editor only reads the files it wrote itself).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/check.h"
#include "platform/pdf/objects.h"

namespace pdf = platform::pdf;

using nuv_fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 16 * 1024) return -1;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto doc = pdf::Document::load(bytes);
  if (!doc) return 0;
  auto pages = doc->pages();
  if (pages.size() > 64) return 0;
  for (pdf::Object& page : pages) {
    for (const char* key : {"MediaBox", "Resources", "Annots", "Contents"}) {
      auto value = page.get(key);
      if (value && value->is_array()) (void)value->items();
      if (value && value->is_dictionary()) (void)value->keys();
    }
  }
  if (!pages.empty()) {
    auto annot = pdf::Object::dictionary();
    (void)annot.set("Type", pdf::Object::name("Annot"));
    if (auto ref = doc->add(annot)) (void)pages[0].set("Annots", pdf::Object::array({*ref}));
  }
  auto saved = doc->save();
  if (!saved || doc->repaired()) return 0;
  auto again = pdf::Document::load(*saved);
  check(again.has_value(), "a saved file does not read back");
  check(again->pages().size() == pages.size(), "a saved file has another number of pages");
  return 0;
}
