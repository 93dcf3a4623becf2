// Reads arbitrary bytes as the local feedback store and checks that a store
// that reads keeps every limit, writes as compact JSON that reads back as
// the same store, and writes the same bytes a second time.
#include <cstddef>
#include <cstdint>
#include <set>
#include <string_view>

#include "fuzz/check.h"
#include "local_review/local_review.h"

using nuv_fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto store = local_review::parse_store(bytes);
  if (!store) {
    check(!store.error().empty(), "a refusal without a message");
    return 0;
  }
  check(store->schema == local_review::kSchema, "a store of another schema was read");
  for (const auto& [key, entry] : store->files) {
    check(entry.remarks.size() <= local_review::kMaxRemarksPerDocument, "too many remarks read");
    std::set<std::string_view> ids;
    for (const local_review::Remark& remark : entry.remarks) {
      check(!remark.id.empty() && ids.insert(remark.id).second, "an empty or repeated id read");
      check(!remark.anchors.empty() && remark.anchors.size() <= local_review::kMaxAnchors, "anchor count read");
      for (const local_review::RemarkAnchor& anchor : remark.anchors)
        check(!anchor.quote.empty() && anchor.headings.size() <= local_review::kMaxHeadings, "anchor limits read");
    }
  }
  auto text = local_review::serialize_store(*store);
  if (!text) return 0;  // a path without a UTF-8 form is refused, not written
  auto again = local_review::parse_store(*text);
  check(again.has_value(), "a written store does not read back");
  check(*again == *store, "a written store reads back as another store");
  auto text_again = local_review::serialize_store(*again);
  check(text_again.has_value() && *text_again == *text, "writing the store twice gives other bytes");
  return 0;
}
