#include "spellcheck/word_list.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <thread>

#include "platform/os/files.h"
#include "platform/os/process.h"
#include "platform/unicode/unicode.h"
#include "text_analysis/text_analysis.h"

namespace spellcheck {

namespace uni = platform::unicode;

namespace {

constexpr std::string_view kBuiltinWords[] = {
    "a",         "able",     "about",   "above",  "add",       "after",    "again",     "all",        "also",
    "an",        "and",      "any",     "app",    "are",       "as",       "at",        "be",         "because",
    "been",      "before",   "block",   "by",     "can",       "change",   "chapter",   "check",      "click",
    "code",      "content",  "create",  "current", "data",     "document", "documents", "does",       "done",
    "edit",      "editor",   "error",   "export", "file",      "files",    "find",      "first",      "for",
    "format",    "from",     "has",     "have",   "heading",   "help",     "here",      "home",       "if",
    "image",     "in",       "index",   "inline", "inspector", "inside",   "is",        "it",         "layout",
    "line",      "link",     "list",    "markdown", "may",     "md",       "mode",      "more",       "new",
    "next",      "no",       "not",     "of",     "on",        "open",     "or",        "outline",    "page",
    "paragraph", "path",     "print",   "read",   "replace",   "root",     "save",      "scan",       "search",
    "selected",  "sidebar",  "spellcheck", "style", "support", "table",    "text",      "that",       "the",
    "this",      "to",       "tree",    "type",   "ui",        "update",   "use",       "view",       "when",
    "with",      "word",     "workspace", "you",  "your",
};
static_assert(std::size(kBuiltinWords) == 113);

// The normalized form of a word list line of ASCII bytes: its letters in
// lower case and its inner apostrophes (text_analysis::normalize_word for
// ASCII text).
std::string_view normalize_ascii(std::string_view line, std::string& buffer) {
  buffer.clear();
  for (char ch : line) {
    const auto c = static_cast<unsigned char>(ch);
    if ((c | 0x20) >= 'a' && (c | 0x20) <= 'z')
      buffer.push_back(static_cast<char>(c | 0x20));
    else if (c == '\'')
      buffer.push_back('\'');
  }
  std::string_view out = buffer;
  while (!out.empty() && out.front() == '\'') out.remove_prefix(1);
  while (!out.empty() && out.back() == '\'') out.remove_suffix(1);
  return out;
}

bool has_non_ascii_letter(std::string_view word) {
  for (size_t i = 0; i < word.size();) {
    uni::CodePoint cp = uni::decode(word, i);
    if (cp.value >= 0x80 && uni::is_alphabetic(cp.value)) return true;
    i += cp.length;
  }
  return false;
}

bool is_ascii(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace

std::span<const std::string_view> builtin_words() { return kBuiltinWords; }

// ---- Suggestion index ------------------------------------------------------------

SuggestionIndex::SuggestionIndex(const std::vector<std::string>& sorted_words) {
  nodes_.push_back({});  // the root
  std::vector<uint32_t> path{0};        // the nodes of the previous word, from the root
  std::vector<uint32_t> last_child{0};  // per depth: the last child made under path[depth]
  std::vector<char32_t> previous, letters;
  for (const std::string& word : sorted_words) {
    letters = uni::to_code_points(word);
    size_t common = 0;
    while (common < letters.size() && common < previous.size() && letters[common] == previous[common]) ++common;
    path.resize(common + 1);
    last_child.resize(common + 1);
    for (size_t depth = common; depth < letters.size(); ++depth) {
      const auto node = static_cast<uint32_t>(nodes_.size());
      nodes_.push_back({0, 0, letters[depth], false});
      if (last_child[depth] != 0)
        nodes_[last_child[depth]].next_sibling = node;
      else
        nodes_[path[depth]].first_child = node;
      last_child[depth] = node;
      path.push_back(node);
      last_child.push_back(0);
    }
    nodes_[path[letters.size()]].terminal = true;
    longest_ = std::max(longest_, letters.size());
    previous.swap(letters);
  }
}

std::vector<std::string> SuggestionIndex::nearest(std::string_view word, size_t max_distance, size_t limit) const {
  const std::vector<char32_t> query = uni::to_code_points(word);
  const size_t m = query.size();
  if (nodes_.empty() || m > longest_ + max_distance) return {};
  const size_t width = m + 1;
  // One row of the distance table per trie level: rows[k] compares the
  // first k letters of the trie path with every prefix of the query.
  std::vector<uint32_t> rows((longest_ + 1) * width);
  for (size_t j = 0; j <= m; ++j) rows[j] = static_cast<uint32_t>(j);
  std::vector<char32_t> path;
  std::vector<std::pair<uint32_t, std::string>> found;  // in byte order, as the walk goes

  struct Frame {
    uint32_t node;  // the next child to visit at this depth (0: done)
  };
  std::vector<Frame> stack{{nodes_[0].first_child}};
  const auto bound = static_cast<uint32_t>(max_distance);
  while (!stack.empty()) {
    const uint32_t child = stack.back().node;
    if (child == 0) {
      stack.pop_back();
      if (!path.empty()) path.pop_back();
      continue;
    }
    const Node& n = nodes_[child];
    stack.back().node = n.next_sibling;
    const size_t depth = stack.size();  // the child's depth
    const uint32_t* above = &rows[(depth - 1) * width];
    uint32_t* row = &rows[depth * width];
    row[0] = static_cast<uint32_t>(depth);
    uint32_t smallest = row[0];
    for (size_t j = 1; j <= m; ++j) {
      const uint32_t substitute = above[j - 1] + (query[j - 1] == n.letter ? 0u : 1u);
      row[j] = std::min({above[j] + 1, row[j - 1] + 1, substitute});
      smallest = std::min(smallest, row[j]);
    }
    if (n.terminal && row[m] <= bound) {
      std::string text;
      for (char32_t c : path) uni::append_utf8(text, c);
      uni::append_utf8(text, n.letter);
      found.emplace_back(row[m], std::move(text));
    }
    if (smallest <= bound && n.first_child != 0) {
      path.push_back(n.letter);
      stack.push_back({n.first_child});
    }
  }
  std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::string> out;
  for (size_t i = 0; i < found.size() && i < limit; ++i) out.push_back(std::move(found[i].second));
  return out;
}

// ---- The word set ------------------------------------------------------------------

FallbackWords::FallbackWords() {
  words_.reserve(std::size(kBuiltinWords));
  for (std::string_view w : kBuiltinWords) words_.emplace(w);
}

bool FallbackWords::add(std::string_view line) {
  std::string buffer;
  std::string_view normalized;
  std::string owned;
  if (is_ascii(line)) {
    normalized = normalize_ascii(line, buffer);
  } else {
    owned = text_analysis::normalize_word(line);
    if (has_non_ascii_letter(owned)) return false;
    normalized = owned;
  }
  if (normalized.size() <= 2) return false;
  if (!contains(normalized)) words_.emplace(normalized);
  return true;
}

size_t FallbackWords::add_list(std::string_view text) {
  words_.reserve(words_.size() + text.size() / 8);
  size_t added = 0;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    added += add(line) ? 1 : 0;
    start = end + 1;
  }
  return added;
}

void FallbackWords::finish() {
  std::vector<std::string> sorted(words_.begin(), words_.end());
  std::sort(sorted.begin(), sorted.end());
  index_ = SuggestionIndex(sorted);
}

FallbackWords load_fallback_words(std::span<const std::string_view> paths) {
  FallbackWords words;
  for (std::string_view path : paths) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(std::filesystem::path(path), error)) continue;
    auto text = platform::os::read_file_capped(std::string(path), kMaxWordListBytes);
    if (!text || !uni::is_valid_utf8(*text)) continue;
    words.set_word_list_loaded(words.add_list(*text) > 0);
    break;
  }
  words.finish();
  return words;
}

// ---- The loader ------------------------------------------------------------------------

WordListSource::WordListSource(std::function<FallbackWords()> build) : shared_(std::make_shared<Shared>()) {
  shared_->build = std::move(build);
}

std::shared_ptr<WordListSource> WordListSource::system() {
  // Never destroyed: the loader thread is not joined and may outlive every
  // window.
  static auto* source = new std::shared_ptr<WordListSource>(std::make_shared<WordListSource>(
      [] { return load_fallback_words(std::span<const std::string_view>(kSystemWordLists)); }));
  return *source;
}

void WordListSource::start() {
  std::call_once(shared_->started, [shared = shared_] {
    shared->was_started.store(true, std::memory_order_release);
    auto run = [shared] {
      platform::os::lower_current_thread_priority();
      auto words = std::make_unique<const FallbackWords>(shared->build());
      {
        std::lock_guard lock(shared->mutex);
        shared->built.store(words.get(), std::memory_order_release);
        shared->words = std::move(words);
      }
      shared->done.notify_all();
    };
    try {
      std::thread(run).detach();
    } catch (const std::system_error&) {
      run();  // no thread to be had: build the set here
    }
  });
}

bool WordListSource::started() const { return shared_->was_started.load(std::memory_order_acquire); }

const FallbackWords* WordListSource::ready() const { return shared_->built.load(std::memory_order_acquire); }

const FallbackWords& WordListSource::wait() {
  start();
  if (const FallbackWords* words = ready()) return *words;
  std::unique_lock lock(shared_->mutex);
  shared_->done.wait(lock, [&] { return shared_->built.load(std::memory_order_acquire) != nullptr; });
  return *shared_->words;
}

}  // namespace spellcheck
