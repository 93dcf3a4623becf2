/*
 * Checks how GitHub and GitLab file URLs are parsed into links and how links are turned back into
 * URLs. Parsing splits an address into repository, reference and path, or returns one of a fixed
 * set of refusals. The later tests take a parsed link and build the web, raw and commit API
 * addresses from it, then resolve a document's own destinations against it. Nothing here uses the
 * network.
 */
#include "remote_document/link.h"

#include <gtest/gtest.h>

namespace rd = remote_document;

namespace {

using Segs = std::vector<std::string>;

// The fields after `error` describe an accepted link and have defaults, so a refusal row gives
// just its text and message.
struct LinkCase {
  std::string text;
  std::string error;  // empty: accepted
  Segs repository = {};
  std::string reference = {};
  Segs path = {};
  rd::RepositoryProvider provider = rd::RepositoryProvider::GitHub;
};

// Accepted rows show what is normalised: outer blanks are trimmed, refs/heads/ is dropped, port
// 443 counts as the default, and the extension matches in either case. GitLab splits at the first
// "-" segment, so a later one stays in the path, as in x/-/a.md. An encoded slash or backslash and
// an empty segment are refused, since they leave the split between segments unclear.
const LinkCase kCases[] = {
    {"https://github.com/owner/repo/blob/main/docs/README.md", "", {"owner", "repo"}, "main", {"docs", "README.md"}},
    {"  https://raw.githubusercontent.com/owner/repo/main/docs/README.md\n", "", {"owner", "repo"}, "main",
     {"docs", "README.md"}},
    {"https://raw.githubusercontent.com/owner/repo/refs/heads/main/docs/README.md", "", {"owner", "repo"}, "main",
     {"docs", "README.md"}},
    {"https://github.com/o/r/raw/v1/README.MD", "", {"o", "r"}, "v1", {"README.MD"}},
    {"https://github.com:443/o/r/blob/main/a.md", "", {"o", "r"}, "main", {"a.md"}},
    {"https://gitlab.com/group/sub/project/-/blob/release-2/README.markdown", "", {"group", "sub", "project"},
     "release-2", {"README.markdown"}, rd::RepositoryProvider::GitLab},
    {"https://gitlab.com/g/p/-/raw/main/x/-/a.md", "", {"g", "p"}, "main", {"x", "-", "a.md"},
     rd::RepositoryProvider::GitLab},
    {"https://github.com/o/r/blob/main/my%20notes.md", "", {"o", "r"}, "main", {"my notes.md"}},
    {"github.com/o/r/blob/main/a.md", std::string(rd::kNotAbsolute)},
    {"http://github.com/o/r/blob/main/a.md", std::string(rd::kNotPublicHttps)},
    {"https://github.com:8443/o/r/blob/main/a.md", std::string(rd::kNotPublicHttps)},
    {"https://me@github.com/o/r/blob/main/a.md", std::string(rd::kNotPublicHttps)},
    {"https://github.com/o/r/tree/main/a.md", std::string(rd::kUnknownForm)},
    {"https://github.com/o/r/blob/main", std::string(rd::kUnknownForm)},
    {"https://raw.githubusercontent.com/o/r/a.md", std::string(rd::kUnknownForm)},
    {"https://gist.github.com/o/r/blob/main/a.md", std::string(rd::kUnknownForm)},
    {"https://example.com/a.md", std::string(rd::kUnknownForm)},
    {"https://gitlab.com/group/-/blob/main/a.md", std::string(rd::kGitLabForm)},
    {"https://gitlab.com/g/p/blob/main/a.md", std::string(rd::kGitLabForm)},
    {"https://gitlab.com/g/p/-/tree/main/a.md", std::string(rd::kGitLabForm)},
    {"https://gitlab.com/g/p/-/blob/main", std::string(rd::kGitLabForm)},
    {"https://github.com/o/r/blob/feature%2Fx/a.md", std::string(rd::kAmbiguous)},
    {"https://github.com/o/r/blob/main/a%5Cb.md", std::string(rd::kAmbiguous)},
    {"https://github.com/o/r/blob/main//a.md", std::string(rd::kAmbiguous)},
    {"https://github.com/o/r/blob/main/README.txt", std::string(rd::kNotMarkdown)},
};

}  // namespace

TEST(RepositoryLinks, ParsesAndRefusesTable) {
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    auto link = rd::parse_repository_link(c.text);
    if (!c.error.empty()) {
      ASSERT_FALSE(link.has_value());
      EXPECT_EQ(link.error(), c.error);
      // A refused link has no value, so the field checks below must be skipped.
      continue;
    }
    // A failed ASSERT leaves the whole test, so later rows do not run; the trace names the row
    // that stopped it.
    ASSERT_TRUE(link.has_value()) << link.error();
    EXPECT_EQ(link->repository, c.repository);
    EXPECT_EQ(link->reference, c.reference);
    EXPECT_EQ(link->path, c.path);
    EXPECT_EQ(link->provider, c.provider);
  }
}

TEST(RepositoryLinks, FormsShareOneWebUrlAndFragmentIsKeptQueryDropped) {
  auto blob = rd::parse_repository_link("https://github.com/owner/repo/blob/main/docs/README.md?plain=1#Install%20it");
  auto raw = rd::parse_repository_link("https://raw.githubusercontent.com/owner/repo/refs/heads/main/docs/README.md");
  ASSERT_TRUE(blob && raw);
  // The fragment keeps its escapes; %20 is not decoded here.
  EXPECT_EQ(blob->fragment, "Install%20it");
  EXPECT_FALSE(raw->fragment);
  // The query is gone from the rebuilt address, and so is the fragment, which lives in its own
  // field.
  EXPECT_EQ(rd::original_file_url(*blob, blob->reference), "https://github.com/owner/repo/blob/main/docs/README.md");
  EXPECT_EQ(rd::original_file_url(*blob, blob->reference), rd::original_file_url(*raw, raw->reference));
}

TEST(RepositoryLinks, LengthLimitCountsTrimmedBytes) {
  const std::string head = "https://github.com/o/r/blob/main/";
  // Fills the space between the 33-byte head and the 3-byte ".md" so that the total is exactly the
  // limit.
  std::string exact = head + std::string(rd::MAX_LINK_BYTES - head.size() - 3, 'a') + ".md";
  ASSERT_EQ(exact.size(), rd::MAX_LINK_BYTES);
  // The added blanks take the raw text over the limit, but they are trimmed before it is measured.
  EXPECT_TRUE(rd::parse_repository_link("  " + exact + " \t").has_value());
  // Inserts one more "a" after the head, giving the limit plus one.
  auto longer = rd::parse_repository_link(head + "a" + exact.substr(head.size()));
  ASSERT_FALSE(longer.has_value());
  EXPECT_EQ(longer.error(), rd::kLinkTooLong);
}

TEST(RepositoryLinks, PercentDecoding) {
  // A broken escape stays as written while valid ones around it are decoded: "%41%zz" gives
  // "A%zz". "%FF" decodes to a byte that is not valid UTF-8, so the input is kept, while the three
  // bytes e2 82 ac form one character and are accepted. A plus sign is not a space.
  const std::pair<std::string, std::string> cases[] = {
      {"a%2", "a%2"}, {"%41%zz", "A%zz"}, {"%FF", "%FF"}, {"a+b", "a+b"}, {"%e2%82%ac", "\xe2\x82\xac"}, {"%", "%"}};
  for (const auto& [in, out] : cases) EXPECT_EQ(rd::percent_decode(in), out) << in;
}

TEST(RepositoryLinks, BuildsProviderUrls) {
  // The unescaped space is accepted on input and comes out as %20 in the raw address.
  auto gh = rd::parse_repository_link("https://github.com/o/r/blob/main/docs/a b.md");
  auto gl = rd::parse_repository_link("https://gitlab.com/group/sub/project/-/raw/release-2/README.markdown");
  ASSERT_TRUE(gh && gl);
  const std::string c(40, 'a');
  EXPECT_EQ(rd::raw_file_url(*gh, c), "https://raw.githubusercontent.com/o/r/" + c + "/docs/a%20b.md");
  // Uses the reference and not a commit, because this is the request that finds the commit.
  EXPECT_EQ(rd::commit_api_url(*gh), "https://api.github.com/repos/o/r/commits/main");
  EXPECT_EQ(rd::original_file_url(*gl, gl->reference),
            "https://gitlab.com/group/sub/project/-/blob/release-2/README.markdown");
  EXPECT_EQ(rd::raw_file_url(*gl, c), "https://gitlab.com/group/sub/project/-/raw/" + c + "/README.markdown");
  // The nested project becomes a single path segment, so the slashes between its groups are
  // written as %2F.
  EXPECT_EQ(rd::commit_api_url(*gl),
            "https://gitlab.com/api/v4/projects/group%2Fsub%2Fproject/repository/commits/release-2");
  // Characters with a meaning in URLs are escaped inside a segment, so "a/b" cannot split in two.
  // The "." segment disappears from the result.
  EXPECT_EQ(rd::url_from_segments("https://h", {"a/b", "?#%", "."}), "https://h/a%2Fb/%3F%23%25");
}

TEST(RepositoryLinks, ResolvesDestinations) {
  auto link = rd::parse_repository_link("https://github.com/o/r/blob/main/docs/README.md");
  ASSERT_TRUE(link);
  const std::string c(40, 'b');
  const std::string raw = "https://raw.githubusercontent.com/o/r/" + c + "/";
  // Empty text, fragments and addresses with a scheme pass through unchanged. From docs/README.md,
  // "img/a.png" lands in docs, "../top.md" climbs to the root, and a leading slash starts at the
  // root. A double slash names another host and gains https.
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"#install", "#install"},
      {"https://example.com/x.png", "https://example.com/x.png"},
      {"mailto:a@b.c", "mailto:a@b.c"},
      {"img/a.png", raw + "docs/img/a.png"},
      {"../top.md", raw + "top.md"},
      {"/img/a.png", raw + "img/a.png"},
      {"//cdn.example.com/x.png", "https://cdn.example.com/x.png"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(rd::resolve_resource_url(*link, c, in), out) << in;
}
