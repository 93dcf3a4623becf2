// Any bytes given to the DOCX importer end in a result or an error, within
// its limits; seeds are small Word packages.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "nuv_office_import/docx.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto cancel = std::make_shared<std::atomic<bool>>(false);
  for (auto mode : {nuv_office_import::DocxImportMode::PreserveReview, nuv_office_import::DocxImportMode::FinalText}) {
    auto result = nuv_office_import::docx::import_docx_bytes(bytes, cancel, mode);
    if (result && result->blocks.empty()) __builtin_trap();
  }
  return 0;
}
