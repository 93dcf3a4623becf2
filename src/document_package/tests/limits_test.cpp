/*
 * Checks the size rules from names and declared byte counts alone, so limits of many megabytes are
 * tested without building an archive. The first test gives single entries to check_entry_size, the
 * second gives whole lists to check_archive_size, and both compare the exact message through
 * outcome.
 */
#include <gtest/gtest.h>

#include "document_package/package.h"

namespace nuv_package {
namespace {

constexpr std::uint64_t MiB = 1 << 20;
const std::string kTooLarge = "Cannot save NUV package: archive exceeds its size limit";

// Success becomes an empty string, so one table column can hold accepted and refused cases alike.
std::string outcome(const std::expected<void, std::string>& r) { return r ? "" : r.error(); }

TEST(PackageLimits, OneEntry) {
  struct Case { std::string name; std::uint64_t size; std::string message; };
  // Limits are inclusive: 8 * MiB is 8388608 bytes and passes, one byte more is refused.
  const Case cases[] = {
      {"document.nuv.md", 8 * MiB, ""},
      {"document.nuv.md", 8 * MiB + 1, "Cannot save NUV package: document.nuv.md exceeds its 8388608-byte size limit"},
      {"manifest.yaml", 131072, ""},
      {"styles.yaml", 131073, "Cannot save NUV package: styles.yaml exceeds its 131072-byte size limit"},
      {"assets/image-3.png", 32 * MiB, ""},
      {"assets/image-3.png", 32 * MiB + 1,
       "Cannot save NUV package: assets/image-3.png exceeds its 33554432-byte size limit"},
  };
  for (const Case& c : cases) EXPECT_EQ(outcome(check_entry_size(c.name, c.size)), c.message) << c.name << c.size;
}

TEST(PackageLimits, EntryLists) {
  const auto images = [](std::size_t count, std::uint64_t size) {
    std::vector<PlannedEntry> list{{"document.nuv.md", 0}, {"manifest.yaml", 0}};
    for (std::size_t i = 1; i <= count; ++i) list.push_back({"assets/image-" + std::to_string(i) + ".png", size});
    return list;
  };
  std::vector<PlannedEntry> count512(512, PlannedEntry{"assets/x", 0});
  std::vector<PlannedEntry> count513(513, PlannedEntry{"assets/x", 0});
  // Gives 512 + 3 = 515 entries whose last is also over its own limit, so the expected message
  // proves that the count is checked first.
  std::vector<PlannedEntry> big_first = images(1, 33 * MiB);
  big_first.insert(big_first.begin(), count512.begin(), count512.end());
  struct Case { const char* what; std::vector<PlannedEntry> list; std::string message; };
  // Two images of 30 MiB (60 in total) pass; two of 32 MiB pass singly but are refused at 64.
  const Case cases[] = {
      {"512 entries", count512, ""},
      {"513th entry", count513, "Cannot save NUV package: more than 512 archive entries"},
      {"count before size", big_first, "Cannot save NUV package: more than 512 archive entries"},
      {"one image at the limit", images(1, 32 * MiB), ""},
      {"two images of 30 MiB", images(2, 30 * MiB), ""},
      {"three images of 30 MiB", images(3, 30 * MiB), kTooLarge},
      {"two images of 32 MiB", images(2, 32 * MiB), kTooLarge},
      {"an image over its limit", images(1, 32 * MiB + 1),
       "Cannot save NUV package: assets/image-1.png exceeds its 33554432-byte size limit"},
  };
  for (const Case& c : cases) EXPECT_EQ(outcome(check_archive_size(c.list)), c.message) << c.what;
}

}  // namespace
}  // namespace nuv_package
