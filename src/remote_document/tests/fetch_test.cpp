/*
 * Runs repository fetches end to end against a local TLS server and checks the on-disk cache
 * behind them. A fetch asks the commit route for an ID, then requests the raw file under that ID,
 * so a test steers the outcome by setting those two paths on a Provider. Cache tests store, read,
 * damage or prune record files directly in a TempDir. The fetch mode decides what a failure means:
 * Open may fall back to a saved record, Refresh reports the failure, and SavedCopyOnly reads the
 * folder without a request.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>

#include "platform/os/files.h"
#include "remote_document/cache.h"
#include "remote_document/fetch.h"
#include "tls_test_server.h"

namespace rd = remote_document;
namespace fs = std::filesystem;
using platform::http::test::Reply;
using platform::http::test::TlsTestServer;

namespace {

// Forty hex digits, a length the fetch accepts. The refusal table shows 39 digits failing, and the
// GitLab test shows 64 passing.
const std::string kCommit = "0123456789abcdef0123456789abcdef01234567";

// Content-Length comes from the body's byte count, so empty bodies and bodies with NUL bytes are
// framed exactly.
Reply reply(int status, const std::string& body, const std::string& type = "text/plain") {
  return {"HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Type: " + type +
          "\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body};
}

// A provider on 127.0.0.1 whose answers each test sets by path.
struct Provider {
  // Taken by the server's handler and by set(), so a route can be replaced while the server is up.
  std::mutex mutex;
  std::map<std::string, Reply> routes;
  // Counts requests that reach the handler, including those answered 404, so a test can show that
  // a call stayed off the network.
  int requests = 0;
  // Declared after the mutex, routes and counter that its handler uses: they are built before the
  // server starts and destroyed after it stops.
  TlsTestServer server{[this](const std::string& head) {
    auto sp = head.find(' ');
    // Cuts the target out from between the first two spaces: in "GET /a HTTP/1.1" they are at 3
    // and 6, giving two characters, "/a". Escapes stay as sent, so a route with %2F must be set in
    // that form.
    std::string path = head.substr(sp + 1, head.find(' ', sp + 1) - sp - 1);
    std::lock_guard lock(mutex);
    ++requests;
    auto it = routes.find(path);
    // A path without a route answers 404, so a wrongly built URL shows up as a failed fetch.
    return it == routes.end() ? reply(404, "no") : it->second;
  }};
  rd::ProviderOrigins origins() {
    std::string o = "https://127.0.0.1:" + std::to_string(server.port());
    // All the origins name the one server, so the provider and the kind of request are told apart
    // by path alone.
    return {o, o, o, o};
  }
  rd::RepositoryLink link(rd::RepositoryProvider p = rd::RepositoryProvider::GitHub) {
    rd::RepositoryLink l;
    // GitLab projects can sit in nested groups, hence three segments there against two for GitHub.
    l.repository = p == rd::RepositoryProvider::GitHub ? std::vector<std::string>{"o", "r"}
                                                       : std::vector<std::string>{"g", "sub", "p"};
    l.reference = "main";
    l.path = {"docs", "README.md"};
    l.provider = p;
    l.origins = origins();
    return l;
  }
  // The last call for a path wins. Tests rely on this to lay down a good pair of routes and then
  // spoil one of them.
  void set(const std::string& path, Reply r) {
    std::lock_guard lock(mutex);
    routes[path] = std::move(r);
  }
  // Sets both steps of a GitHub fetch. The raw route contains the commit and not "main", so a
  // fetch that skipped resolving the reference would get a 404.
  void serve_file(const std::string& body, const std::string& commit = kCommit) {
    set("/repos/o/r/commits/main", reply(200, "{\"sha\":\"" + commit + "\"}", "application/json"));
    set("/o/r/" + commit + "/docs/README.md", reply(200, body));
  }
  // Hands the client the server's own CA file as an extra authority for the TLS handshake.
  rd::FetchOptions options() { return {remote_http::ClientTrust{server.ca_file()}}; }
  // An empty `cache` means there is no folder to save to or read from. No cancel flag is passed,
  // so the cancel test calls fetch_snapshot itself.
  std::expected<rd::RepositoryLoad, std::string> fetch(rd::FetchMode mode, const std::optional<std::string>& cache,
                                                       rd::RepositoryProvider p = rd::RepositoryProvider::GitHub) {
    return rd::fetch_snapshot(link(p), mode, cache, nullptr, options());
  }
};

struct TempDir {
  std::string path;
  TempDir() {
    // mkdtemp writes the chosen name over the X's, so the template must be a writable array and
    // not a string literal.
    char tmpl[] = "/tmp/remote-doc-XXXXXX";
    path = ::mkdtemp(tmpl);
  }
  // Runs on an early return from a failed ASSERT too, so no folder is left behind.
  ~TempDir() { fs::remove_all(path); }
};

// Counts records by extension; the comparison adds 1 or 0. The cache.lock file is left out, so 0
// means no record even where a lock file exists.
std::size_t json_files(const std::string& folder) {
  std::size_t n = 0;
  for (auto& e : fs::directory_iterator(folder)) n += e.path().extension() == ".json";
  return n;
}

}  // namespace

TEST(RepositoryFetch, FetchesResolvesAndSaves) {
  Provider p;
  // A byte order mark, then one destination of each kind: relative to the document, relative to
  // the repository root, and absolute.
  p.serve_file("\xef\xbb\xbf# Title\n\n![a](img/a.png) [root](/x.md) [web](https://example.com)\n");
  TempDir cache;
  auto load = p.fetch(rd::FetchMode::Open, cache.path);
  ASSERT_TRUE(load) << load.error();
  EXPECT_FALSE(load->from_cache);
  EXPECT_FALSE(load->offline_copy_not_saved);
  EXPECT_EQ(load->snapshot->commit, kCommit);
  // The mark stays in the stored source and is not stripped.
  EXPECT_TRUE(load->snapshot->source.starts_with("\xef\xbb\xbf# Title"));
  const std::string raw = "https://127.0.0.1:" + std::to_string(p.server.port()) + "/o/r/" + kCommit + "/";
  // The relative image resolves below docs, the document's folder, while the leading slash of
  // /x.md starts from the repository root. Both are pinned to the commit.
  EXPECT_NE(load->snapshot->resolved_markdown.find("](" + raw + "docs/img/a.png)"), std::string::npos);
  EXPECT_NE(load->snapshot->resolved_markdown.find("](" + raw + "x.md)"), std::string::npos);
  // The heading and the paragraph.
  EXPECT_EQ(load->blocks.size(), 2u);
  EXPECT_TRUE(fs::exists(rd::record_path(cache.path, p.link())));
  EXPECT_TRUE(fs::exists(cache.path + "/cache.lock"));

  auto saved = p.fetch(rd::FetchMode::SavedCopyOnly, cache.path);
  ASSERT_TRUE(saved) << saved.error();
  EXPECT_TRUE(saved->from_cache);
  EXPECT_EQ(saved->snapshot->resolved_markdown, load->snapshot->resolved_markdown);
  // An equal time shows that the stored record came back and was not stamped again on reading.
  EXPECT_EQ(saved->snapshot->fetched_at, load->snapshot->fetched_at);

  auto no_folder = p.fetch(rd::FetchMode::Open, std::nullopt);
  ASSERT_TRUE(no_folder);
  // A missing folder does not fail the fetch; it is reported through this flag.
  EXPECT_TRUE(no_folder->offline_copy_not_saved);
}

TEST(RepositoryFetch, GitLabReadsId) {
  Provider p;
  // The project path travels as one segment, so its slashes become %2F. The "sha" value is a
  // decoy: "zz" is not hex, so the fetch can succeed only by reading "id".
  p.set("/api/v4/projects/g%2Fsub%2Fp/repository/commits/main",
        reply(200, "{\"sha\":\"zz\",\"id\":\"" + std::string(64, 'A') + "\"}"));
  p.set("/g/sub/p/-/raw/" + std::string(64, 'A') + "/docs/README.md", reply(200, "text\n"));
  auto load = p.fetch(rd::FetchMode::Refresh, std::nullopt, rd::RepositoryProvider::GitLab);
  ASSERT_TRUE(load) << load.error();
  // Upper-case digits are accepted and kept as sent; the raw route above matches them exactly.
  EXPECT_EQ(load->snapshot->commit, std::string(64, 'A'));
}

TEST(RepositoryFetch, RefusalsTable) {
  const std::string http_404 =
      "Provider returned HTTP 404. Check that the file is public and the link exists; API limits may apply.";
  // A row spoils the commit reply or the raw reply, and the other stays good, so the message can
  // be tied to one check. The HTML body row begins with a byte order mark and blanks, which must
  // not hide the doctype. The NUL row gives its length explicitly, since a plain literal would end
  // at the NUL.
  struct Case {
    std::string name;
    std::string commit_body;  // empty: the usual
    int raw_status;
    std::string raw_body;
    std::string raw_type;
    std::string message;
  } cases[] = {
      {"not json", "{nope", 200, "x", "text/plain", "Invalid provider commit response."},
      {"short id", "{\"sha\":\"" + std::string(39, 'a') + "\"}", 200, "x", "text/plain", "Invalid provider commit ID."},
      {"number id", "{\"sha\":12}", 200, "x", "text/plain", "Invalid provider commit ID."},
      {"g in id", "{\"sha\":\"" + std::string(39, 'a') + "g\"}", 200, "x", "text/plain", "Invalid provider commit ID."},
      {"404", "", 404, "x", "text/plain", http_404},
      {"redirect", "", 302, "", "text/plain",
       "Provider returned HTTP 302. Check that the file is public and the link exists; API limits may apply."},
      {"html type", "", 200, "x", "text/html; charset=utf-8", "The provider returned an HTML page instead of a public file."},
      {"html body", "", 200, "\xef\xbb\xbf\n  <!DOCTYPE HTML><p>", "text/plain",
       "The provider returned HTML or binary content instead of Markdown."},
      {"nul", "", 200, std::string("a\0b", 3), "text/plain",
       "The provider returned HTML or binary content instead of Markdown."},
      {"not utf8", "", 200, "\xff", "text/plain", "The file is not valid UTF-8 Markdown."},
      {"file scheme", "", 200, "![x](file:///etc/passwd)\n", "text/plain",
       "This document contains unsupported resource URLs. Open the original in your browser."},
      {"javascript", "", 200, "[x](javascript:alert(1))\n", "text/plain",
       "This document contains unsupported resource URLs. Open the original in your browser."},
      {"too large", "", 200, std::string(rd::MAX_FILE_BYTES + 1, 'a'), "text/plain",
       "remote response exceeds 2097152 bytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Provider p;
    // Lays down a valid commit route first; the lines below override what the row changes.
    p.serve_file("unused");
    if (!c.commit_body.empty()) p.set("/repos/o/r/commits/main", reply(200, c.commit_body, "application/json"));
    p.set("/o/r/" + kCommit + "/docs/README.md", reply(c.raw_status, c.raw_body, c.raw_type));
    TempDir cache;
    auto load = p.fetch(rd::FetchMode::Open, cache.path);
    ASSERT_FALSE(load);
    // Compared whole: these refusals, the 404 included, carry no added sentence about a saved
    // copy, unlike the 503 in OfflineFallback.
    EXPECT_EQ(load.error(), c.message);
    EXPECT_EQ(json_files(cache.path), 0u);  // nothing written, no fallback
  }
}

TEST(RepositoryFetch, SizeAndBlockLimits) {
  Provider p;
  // Exactly the limit passes; the "too large" row above sends one byte more and fails.
  p.serve_file(std::string(rd::MAX_FILE_BYTES, 'a'));
  auto exact = p.fetch(rd::FetchMode::Refresh, std::nullopt);
  ASSERT_TRUE(exact) << exact.error();

  std::string blocks;
  // A blank line ends each paragraph, so 2048 short paragraphs make 2048 blocks.
  for (int i = 0; i < 2048; ++i) blocks += "p" + std::to_string(i) + "\n\n";
  p.serve_file(blocks);
  auto most = p.fetch(rd::FetchMode::Refresh, std::nullopt);
  ASSERT_TRUE(most) << most.error();
  EXPECT_EQ(most->blocks.size(), 2048u);
  // Adds block 2049, one past the limit. The file is still small, so the block count and not the
  // size causes the refusal.
  p.serve_file(blocks + "last\n");
  TempDir cache;
  auto over = p.fetch(rd::FetchMode::Open, cache.path);
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error(), rd::kTooManyBlocks);
  EXPECT_EQ(json_files(cache.path), 0u);
}

TEST(RepositoryFetch, OfflineFallback) {
  Provider p;
  TempDir cache;
  p.serve_file("# Saved\n");
  ASSERT_TRUE(p.fetch(rd::FetchMode::Open, cache.path));
  // The raw route still works, so the failure comes from resolving the commit.
  p.set("/repos/o/r/commits/main", reply(503, "busy"));
  auto fallback = p.fetch(rd::FetchMode::Open, cache.path);
  ASSERT_TRUE(fallback) << fallback.error();
  EXPECT_TRUE(fallback->from_cache);
  // A copy read from the cache does not count as one that could not be saved.
  EXPECT_FALSE(fallback->offline_copy_not_saved);

  // Refresh fails although the record that Open just used is still there.
  auto refresh = p.fetch(rd::FetchMode::Refresh, cache.path);
  ASSERT_FALSE(refresh);
  EXPECT_EQ(refresh.error(),
            "Provider returned HTTP 503. Check that the file is public and the link exists; API limits may apply.");

  // A second, empty folder shows the same 503 with nothing to fall back on; the error then ends
  // with an extra sentence.
  TempDir empty;
  auto none = p.fetch(rd::FetchMode::Open, empty.path);
  ASSERT_FALSE(none);
  EXPECT_TRUE(none.error().ends_with(". No saved copy is available for this link.")) << none.error();

  // A 404 is final even in Open mode: the saved record exists but is not shown in its place.
  p.set("/repos/o/r/commits/main", reply(404, "gone"));
  auto missing = p.fetch(rd::FetchMode::Open, cache.path);
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().starts_with("Provider returned HTTP 404"));

  // The unchanged count proves that SavedCopyOnly fails without asking the provider.
  const int before = p.requests;
  auto no_folder = p.fetch(rd::FetchMode::SavedCopyOnly, std::nullopt);
  ASSERT_FALSE(no_folder);
  EXPECT_EQ(no_folder.error(), rd::kNoSavedCopy);
  EXPECT_EQ(p.requests, before);
}

TEST(RepositoryFetch, UnreachableProviderFallsBack) {
  TempDir cache;
  rd::RepositoryLink link;
  {
    Provider p;
    p.serve_file("# Saved\n");
    // Copied out before the server goes away. The link holds the origins with the server's port,
    // so the second fetch looks for the same record and tries the same, now closed, port.
    link = p.link();
    ASSERT_TRUE(rd::fetch_snapshot(link, rd::FetchMode::Open, cache.path, nullptr, p.options()));
  }
  // The server is gone: the connection fails.
  auto load = rd::fetch_snapshot(link, rd::FetchMode::Open, cache.path);
  ASSERT_TRUE(load) << load.error();
  EXPECT_TRUE(load->from_cache);
}

TEST(RepositoryCache, DamagedOrForeignRecordsReadAsNone) {
  Provider p;
  TempDir cache;
  p.serve_file("# One\n");
  ASSERT_TRUE(p.fetch(rd::FetchMode::Open, cache.path));
  const std::string path = rd::record_path(cache.path, p.link());
  // Read back for its URL, which the bad records below reuse so that each fails for its own defect
  // and not for a wrong address.
  auto good = rd::read_cache_record(path);
  ASSERT_TRUE(good);
  auto write = [&](const std::string& text) { std::ofstream(path, std::ios::binary | std::ios::trunc) << text; };
  // In order: JSON cut short, a repeated member, another document's URL, a commit that is not hex,
  // and HTML as source. The last two are well-formed records, so loading must check the content as
  // well as the syntax.
  const std::string bad_records[] = {
      "{\"url\":\"x\"",
      "{\"url\":\"" + good->url + "\",\"url\":\"" + good->url + "\",\"commit\":\"" + kCommit +
          "\",\"source\":\"a\",\"fetched_at\":1,\"request_started\":2}",
      rd::serialize_record({"https://elsewhere/a.md", kCommit, "a", 1, 2}),
      rd::serialize_record({good->url, "nothex", "a", 1, 2}),
      rd::serialize_record({good->url, kCommit, "<html>", 1, 2}),
  };
  for (const auto& text : bad_records) {
    SCOPED_TRACE(text);
    write(text);
    EXPECT_FALSE(rd::load_cached_snapshot(cache.path, p.link()));
  }
  // A damaged entry does not stop the next fetch from saving over it.
  ASSERT_TRUE(p.fetch(rd::FetchMode::Open, cache.path));
  // The record is readable again after the fetch has replaced the last bad one.
  EXPECT_TRUE(rd::load_cached_snapshot(cache.path, p.link()));

  // One byte over the record limit.
  write(std::string(rd::MAX_RECORD_BYTES + 1, ' '));
  EXPECT_FALSE(rd::read_cache_record(path));
  // Unknown members and another order are fine.
  write("{\"request_started\":340282366920938463463374607431768211455,\"x\":[1],\"fetched_at\":7,\"source\":\"# A\","
        "\"commit\":\"" + kCommit + "\",\"url\":\"" + good->url + "\"}");
  // The request_started written above is 2^128 - 1, so the reader must take numbers beyond 64
  // bits.
  auto odd = rd::load_cached_snapshot(cache.path, p.link());
  ASSERT_TRUE(odd);
  EXPECT_EQ(odd->fetched_at, 7u);
}

TEST(RepositoryCache, RecordsAreSharedByFormsAndOrderedByStart) {
  auto blob = rd::parse_repository_link("https://github.com/o/r/blob/main/a.md#x");
  auto raw = rd::parse_repository_link("https://raw.githubusercontent.com/o/r/main/a.md");
  auto other = rd::parse_repository_link("https://github.com/o/r/blob/dev/a.md");
  ASSERT_TRUE(blob && raw && other);
  TempDir cache;
  // The web form and the raw form share one record, and the fragment plays no part in its name. A
  // different branch gets its own.
  EXPECT_EQ(rd::record_path(cache.path, *blob), rd::record_path(cache.path, *raw));
  EXPECT_NE(rd::record_path(cache.path, *blob), rd::record_path(cache.path, *other));

  auto snap = [&](const std::string& text) { return *rd::prepare_snapshot(*blob, kCommit, text); };
  // The later start wins whatever the order of the saves.
  ASSERT_TRUE(rd::store_snapshot(cache.path, snap("new"), 20));
  // Storing an older start reports success but leaves the newer record in place.
  ASSERT_TRUE(rd::store_snapshot(cache.path, snap("old"), 10));
  EXPECT_EQ(rd::read_cache_record(rd::record_path(cache.path, *raw))->source, "new");
  // On equal starts the later save wins: 20 replaces 20.
  ASSERT_TRUE(rd::store_snapshot(cache.path, snap("same"), 20));
  EXPECT_EQ(rd::read_cache_record(rd::record_path(cache.path, *raw))->source, "same");
  // Pins the exact bytes: member order, no spaces, and plain numbers.
  EXPECT_EQ(rd::serialize_record({"u", "c", "s", 1, 2}),
            "{\"url\":\"u\",\"commit\":\"c\",\"source\":\"s\",\"fetched_at\":1,\"request_started\":2}");

  auto big = snap("x");
  // The source alone fills the limit, so the JSON around it pushes the record over.
  big.source = std::string(rd::MAX_RECORD_BYTES, 'a');
  auto refused = rd::store_snapshot(cache.path, big, 30);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), rd::kRecordTooLarge);
  // The refusal comes without touching the existing record, although start 30 would have won over
  // 20.
  EXPECT_EQ(rd::read_cache_record(rd::record_path(cache.path, *raw))->source, "same");
}

TEST(RepositoryCache, PruningKeepsNewestWithinLimits) {
  TempDir cache;
  // Pads to the 64-character stem of a record name: 7 becomes 63 zeros, a 7 and ".json".
  auto name = [](int i) {
    std::string s = std::to_string(i);
    return std::string(64 - s.size(), '0') + s + ".json";
  };
  // 30 records written one second apart (record 29 is newest); record 28 is large.
  for (int i = 0; i < 30; ++i) {
    const std::string path = cache.path + "/" + name(i);
    // Record 28 is 8 bytes short of 48 MiB (50,331,648). It would fit alone, but the 3 bytes of
    // the written file and the 10 of record 29 bring the total to 50,331,653.
    std::ofstream(path) << std::string(i == 28 ? 50'331'640 : 10, 'r');
    // Sets the age explicitly, from 100 seconds for record 0 to 71 for record 29, because files
    // written in a quick loop may share a timestamp.
    fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::seconds(100 - i));
  }
  // None of these has a 64-character stem, so pruning must not treat them as records.
  const std::string keep_always[] = {"cache.lock", "notes.json", std::string(63, 'a') + ".json"};
  for (const auto& k : keep_always) std::ofstream(cache.path + "/" + k) << "k";
  // The name fits a record, but a directory must be left alone.
  fs::create_directory(cache.path + "/" + std::string(64, 'b') + ".json");
  const std::string written = cache.path + "/" + std::string(64, 'f') + ".json";
  std::ofstream(written) << "new";

  // The 3 is the size in bytes of the file just written.
  ASSERT_TRUE(rd::prune_cache(cache.path, written, 3));
  EXPECT_TRUE(fs::exists(written));
  EXPECT_FALSE(fs::exists(cache.path + "/" + name(28)));  // over 48 MiB
  // Removing the oversized record does not end the walk: smaller, older ones after it stay.
  // Records 29 and 27 down to 7 survive, 22 in all, or 23 files with the written one.
  for (int i = 29; i >= 7; --i) EXPECT_EQ(fs::exists(cache.path + "/" + name(i)), i != 28) << i;
  for (int i = 6; i >= 0; --i) EXPECT_FALSE(fs::exists(cache.path + "/" + name(i))) << i;
  for (const auto& k : keep_always) EXPECT_TRUE(fs::exists(cache.path + "/" + k)) << k;
  EXPECT_TRUE(fs::is_directory(cache.path + "/" + std::string(64, 'b') + ".json"));
}

TEST(RepositoryFetch, CancelStopsAStalledDownload) {
  Provider p;
  p.serve_file("x");
  // The raw file announces more than it sends, then the server stalls.
  p.set("/o/r/" + kCommit + "/docs/README.md",
        Reply{"HTTP/1.1 200 OK\r\nContent-Length: 1000\r\nConnection: close\r\n\r\npartial", std::chrono::seconds(20)});
  // Declared before the thread and the fetch that share it, so it outlives both uses.
  std::atomic<bool> cancel{false};
  std::thread canceller([&] {
    // Gives the fetch time to reach the stalled body, which has sent 7 of its announced 1000
    // bytes.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    cancel = true;
  });
  TempDir cache;
  // Refresh rules out a fallback, so the cancellation has to surface as an error.
  auto load = rd::fetch_snapshot(p.link(), rd::FetchMode::Refresh, cache.path, &cancel, p.options());
  // Joined before the assertions: an early return would destroy a joinable thread, which ends the
  // process.
  canceller.join();
  ASSERT_FALSE(load);
  // A cancelled transfer is reported in the same form as a connection failure.
  EXPECT_TRUE(load.error().starts_with("Could not reach the repository: ")) << load.error();
  EXPECT_EQ(json_files(cache.path), 0u);
}
