/*
 * Resolves both paths, counts the leading components they share, then climbs out of the rest of
 * the base and descends into the rest of the target.
 */
#include "url_utils/relative_path.h"

#include <climits>
#include <cstdlib>

#include "platform/os/paths.h"

namespace url_utils {
namespace {

// When realpath fails, as for a file that does not exist, the path is used as given.
std::string canonical_or_same(const std::string& path) {
    char buffer[PATH_MAX];
    return realpath(path.c_str(), buffer) ? std::string(buffer) : path;
}

}  // namespace

std::optional<std::string> relative_path(const std::string& base, const std::string& target) {
    constexpr auto flavor = platform::os::native_path_flavor();
    auto from = platform::os::path_components(canonical_or_same(base), flavor);
    auto to = platform::os::path_components(canonical_or_same(target), flavor);
    size_t common = 0;
    while (common < from.size() && common < to.size() && from[common] == to[common]) ++common;
    if (from.empty() || to.empty() || common == 0) return std::nullopt;
    std::string out;
    auto append = [&out](const std::string& part) {
        if (!out.empty()) out += '/';
        out += part;
    };
    // From /docs/notes to /docs/img/a.png, notes becomes one ".." and img/a.png follows. Equal
    // paths give an empty string, not nullopt.
    for (size_t i = common; i < from.size(); ++i) append("..");
    for (size_t i = common; i < to.size(); ++i) append(to[i]);
    return out;
}

}  // namespace url_utils
