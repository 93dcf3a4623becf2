// Where the store lives and how a document's path becomes its key.
#include "local_review/local_review.h"
#include "platform/crypto/crypto.h"
#include "platform/os/files.h"
#include "platform/os/paths.h"

namespace local_review {

namespace os = platform::os;

std::expected<std::string, std::string> store_path() {
  auto folder = os::user_data_folder();
  if (!folder) return std::unexpected(std::string(kAppDataUnavailable));
  return os::join_path(*folder, kStoreFileName, os::native_path_flavor());
}

std::string normalize_path(std::string_view path) {
  const os::PathFlavor flavor = os::native_path_flavor();
  if (auto canonical = os::canonical_path(std::string(path))) return std::move(*canonical);
  // A file that does not exist yet: its nearest existing folder's canonical
  // form followed by the remaining names.
  auto name = os::file_name(path, flavor);
  auto parent = os::parent_path(path, flavor);
  if (name && parent && !parent->empty() && !os::paths_equal(*parent, path, flavor))
    return os::join_path(normalize_path(*parent), *name, flavor);
  if (os::is_absolute_path(path, flavor)) return std::string(path);
  auto absolute = os::absolute_path(path);
  if (absolute) return std::move(*absolute);
  return std::string(path);
}

std::string document_key(std::string_view document_path) {
  return platform::crypto::to_hex(platform::crypto::sha256(normalize_path(document_path)));
}

}  // namespace local_review
