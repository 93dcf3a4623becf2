// Feeds arbitrary bytes to the package reader as a package: it must refuse
// or accept without fault, and an accepted package's images stay inside the
// private folder it staged them in, which goes away with the result.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "document_package/package.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  auto read = nuv_package::read_package_bytes(std::move(bytes));
  if (!read) {
    if (!read.error().starts_with(nuv_package::kReadPrefix)) abort();
    return 0;
  }
  if (read->staged_images) {
    const std::filesystem::path folder = read->staged_images->folder();
    for (const std::string& name : read->staged_images->files()) {
      const std::filesystem::path file = folder / name;
      if (file.parent_path() != folder || !std::filesystem::is_regular_file(file)) abort();
    }
    read->staged_images.reset();
    if (std::filesystem::exists(folder)) abort();
  }
  return 0;
}
