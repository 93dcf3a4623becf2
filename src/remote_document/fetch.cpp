/*
 * Turns a checked link into a parsed document, from the network or from the saved copy.
 * fetch_snapshot notes the start time, lets fetch_network look up the commit and download the file
 * at that commit, and hands the outcome to complete_load. There the outcome and the fetch mode
 * decide between the fresh snapshot, the cache and an error. Both sources pass through
 * prepare_snapshot and prepare_blocks, so the same limits hold for each. The final flag on a
 * failure travels with it and rules out the cache.
 */
#include "remote_document/fetch.h"

#include <chrono>

#include "nuv_document/destinations.h"
#include "nuv_document/lib.h"
#include "platform/json/json.h"
#include "platform/url/url.h"
#include "remote_document/cache.h"

namespace remote_document {

namespace http = platform::http;

namespace {

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

std::string status_text(int status) {
  return "Provider returned HTTP " + std::to_string(status) +
         ". Check that the file is public and the link exists; API limits may apply.";
}

// Skips byte order marks and then white space, since either may precede the markup. The 14 bytes
// compared are the length of "<!doctype html"; only this head is lowercased, and HTML further down
// in a Markdown file does not matter.
bool looks_like_html(std::string_view text) {
  while (text.starts_with("\xef\xbb\xbf")) text.remove_prefix(3);
  text = skip_leading_space(text);
  std::string head(text.substr(0, 14));
  for (char& c : head)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return head.starts_with("<!doctype html") || head.starts_with("<html");
}

// A destination that does not parse without a base is taken as relative and allowed, because it is
// resolved against the repository later. Only absolute URLs are held to the list of schemes.
bool allowed_scheme(std::string_view destination) {
  auto parsed = platform::url::parse(destination);
  if (!parsed) return true;
  const auto& s = parsed->scheme;
  return s == "https" || s == "http" || s == "mailto" || s == "xmpp";
}

}  // namespace

bool is_commit_id(std::string_view text) {
  if (text.size() != 40 && text.size() != 64) return false;
  for (char c : text)
    if (!is_hex(c)) return false;
  return true;
}

unsigned __int128 now_nanoseconds() {
  auto d = std::chrono::system_clock::now().time_since_epoch();
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(d).count();
  return ns < 0 ? 0 : static_cast<unsigned __int128>(ns);
}

// Failures that may pass with time leave final false, so a saved copy can stand in: no connection,
// status 429 and 500 to 599. Others, such as 404 or a redirect status, are final, because an old
// copy would hide that the link no longer works as given.
std::expected<std::string, Failed> fetch_bytes(const http::Client& client, const std::string& url,
                                               const std::atomic<bool>* cancel) {
  // The response head is checked before the body counts: a refused status
  // or an HTML page is reported as such whatever its length.
  http::BodyLimit limit{.max_announced = UINT64_MAX, .max_read = MAX_FILE_BYTES, .truncate = true};
  auto r = client.send(http::Request{.url = url}, limit, {}, cancel);
  if (!r) return std::unexpected(Failed{"Could not reach the repository: " + r.error().message, false});
  if (r->status < 200 || r->status > 299)
    return std::unexpected(Failed{status_text(r->status), !(r->status == 429 || (r->status >= 500 && r->status <= 599))});
  // A header with bytes outside printable ASCII is not judged here; prepare_snapshot still
  // examines the start of the content.
  if (auto type = r->header("Content-Type")) {
    bool visible = true;
    for (char c : *type) visible = visible && (static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) < 0x7f);
    if (visible && type->starts_with("text/html"))
      return std::unexpected(Failed{"The provider returned an HTML page instead of a public file.", true});
  }
  // The body is cut at the limit rather than refused by the client, so an oversized file is
  // detected here, by the cut or by the announced length.
  if (r->truncated || (r->content_length && *r->content_length > MAX_FILE_BYTES))
    return std::unexpected(Failed{remote_http::limit_message(MAX_FILE_BYTES), true});
  return std::move(r->body);
}

// Runs for downloads and for cached sources alike. The cheap checks on commit, size and encoding
// come before the link rewriting, which needs valid text and a valid commit to build URLs from.
std::expected<RepositorySnapshot, std::string> prepare_snapshot(const RepositoryLink& link, std::string_view commit,
                                                                std::string_view bytes) {
  if (!is_commit_id(commit)) return std::unexpected(std::string("The provider did not return a valid commit ID."));
  if (bytes.size() > MAX_FILE_BYTES) return std::unexpected(std::string("Repository Markdown supports files up to 2 MiB."));
  if (!platform::json::is_valid_utf8(bytes)) return std::unexpected(std::string("The file is not valid UTF-8 Markdown."));
  if (bytes.find('\0') != std::string_view::npos || looks_like_html(bytes))
    return std::unexpected(std::string("The provider returned HTML or binary content instead of Markdown."));
  bool unsupported = false;
  // Counts the source size plus the growth of each link. A 5-byte destination that resolves to 85
  // bytes adds 80; one that shrinks subtracts nothing, so the count errs on the high side.
  std::size_t running = bytes.size();
  auto rewritten = nuv_document::destinations::rewrite_link_destinations(bytes, [&](std::string_view d) {
    if (!allowed_scheme(d)) unsupported = true;
    // Past the limit the result will be refused anyway, so further destinations go back unchanged
    // and no more long URLs are built.
    if (running > MAX_RESOLVED_BYTES) return std::string(d);
    std::string out = resolve_resource_url(link, commit, d);
    if (out.size() > d.size()) running += out.size() - d.size();
    return out;
  });
  if (!rewritten) return std::unexpected("Cannot safely resolve document links: " + rewritten.error());
  if (unsupported)
    return std::unexpected(std::string("This document contains unsupported resource URLs. Open the original in your browser."));
  // The finished text is measured as well, since the running count covers only the destinations.
  if (running > MAX_RESOLVED_BYTES || rewritten->size() > MAX_RESOLVED_BYTES)
    return std::unexpected(std::string("The resolved Markdown exceeds 8 MiB."));
  auto secs = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  // The untouched bytes are kept next to the rewritten text. The cache stores them, and a later
  // load resolves the links again.
  return RepositorySnapshot{link, std::string(commit), std::move(*rewritten), std::string(bytes),
                            secs < 0 ? 0 : static_cast<std::uint64_t>(secs)};
}

// The snapshot must not be null. The blocks are copied into the load before the parse result is
// moved into it, so both members stay filled; swapping these steps would leave the blocks empty.
std::expected<RepositoryLoad, std::string> prepare_blocks(SharedSnapshot snapshot, bool from_cache) {
  auto doc = nuv_document::parse_markdown(snapshot->resolved_markdown, false);
  if (doc.blocks.size() > MAX_BLOCKS) return std::unexpected(std::string(kTooManyBlocks));
  RepositoryLoad load{doc.blocks, std::move(snapshot), from_cache, false, std::nullopt};
  load.parsed = std::move(doc);
  return load;
}

std::expected<RepositoryLoad, std::string> complete_load(const std::optional<std::string>& cache_folder, FetchMode mode,
                                                         NetworkOutcome outcome, const RepositoryLink& link,
                                                         unsigned __int128 request_started) {
  SharedSnapshot snapshot;
  bool from_cache = false;
  // Gives null for a missing folder as well as for an absent or refused record, so the callers
  // below need one test only.
  auto saved_copy = [&]() -> SharedSnapshot {
    if (!cache_folder) return nullptr;
    auto s = load_cached_snapshot(*cache_folder, link);
    return s ? std::make_shared<const RepositorySnapshot>(std::move(*s)) : nullptr;
  };
  if (auto* failed = std::get_if<Failed>(&outcome)) {
    // Refresh asks for the current state, so it reports the failure even when a saved copy exists.
    if (mode == FetchMode::Refresh || failed->final) return std::unexpected(failed->message);
    snapshot = saved_copy();
    if (!snapshot) return std::unexpected(failed->message + ". " + std::string(kNoSavedCopy));
    from_cache = true;
  } else if (std::holds_alternative<Skipped>(outcome)) {
    snapshot = saved_copy();
    if (!snapshot) return std::unexpected(std::string(kNoSavedCopy));
    from_cache = true;
  } else {
    snapshot = std::get<SharedSnapshot>(outcome);
  }
  // Parsing comes before saving, so a document with too many blocks is reported as an error and
  // never reaches the cache.
  auto load = prepare_blocks(snapshot, from_cache);
  if (!load) return load;
  if (!from_cache) {
    // Failing to save does not fail the load; the flag only tells the caller. A store that yields
    // to a newer record counts as saved.
    load->offline_copy_not_saved =
        !cache_folder || !store_snapshot(*cache_folder, *snapshot, request_started).has_value();
  }
  return load;
}

namespace {

// The reference is resolved to a commit first and the file is then requested at that commit. A
// branch that moves between the two requests therefore cannot pair one commit's ID with another's
// content.
NetworkOutcome fetch_network(const RepositoryLink& link, const std::atomic<bool>* cancel, const FetchOptions& options) {
  auto client = remote_http::build_client(remote_http::RedirectLimit::none(), options.trust);
  if (!client) return Failed{client.error(), false};
  auto commit_body = fetch_bytes(**client, commit_api_url(link), cancel);
  if (!commit_body) return commit_body.error();
  auto json = platform::json::parse(*commit_body);
  if (!json) return Failed{"Invalid provider commit response.", true};
  // The two providers name the commit ID differently in their replies.
  const char* member = link.provider == RepositoryProvider::GitHub ? "sha" : "id";
  const platform::json::Value* id = json->is_object() ? json->find(member) : nullptr;
  if (!id || !id->is_string() || !is_commit_id(id->as_string())) return Failed{"Invalid provider commit ID.", true};
  const std::string commit = id->as_string();
  auto raw = fetch_bytes(**client, raw_file_url(link, commit), cancel);
  if (!raw) return raw.error();
  auto snapshot = prepare_snapshot(link, commit, *raw);
  // Content that fails the checks is final: the provider did answer, so this is no passing network
  // fault.
  if (!snapshot) return Failed{snapshot.error(), true};
  return std::make_shared<const RepositorySnapshot>(std::move(*snapshot));
}

}  // namespace

std::expected<RepositoryLoad, std::string> fetch_snapshot(const RepositoryLink& link, FetchMode mode,
                                                          const std::optional<std::string>& cache_folder,
                                                          const std::atomic<bool>* cancel, const FetchOptions& options) {
  // Taken before the first request, because store_snapshot orders overlapping fetches by when they
  // began and not by when they finished.
  const unsigned __int128 started = now_nanoseconds();
  NetworkOutcome outcome = mode == FetchMode::SavedCopyOnly ? NetworkOutcome(Skipped{}) : fetch_network(link, cancel, options);
  // The lambda refers to locals of this function and moves the outcome out, so it must run at most
  // once and finish before this call returns.
  auto done = remote_http::http_runtime().run_blocking<std::expected<RepositoryLoad, std::string>>(
      [&] { return complete_load(cache_folder, mode, std::move(outcome), link, started); });
  if (!done) return std::unexpected("Could not prepare the repository document: " + done.error());
  return std::move(*done);
}

}  // namespace remote_document
