/*
 * Holds the fallback words and answers exact lookups and spelling suggestions from them. Added
 * lines are normalized into one text buffer and kept as sorted spans until finish() packs them,
 * with the words of an earlier index, into a graph that shares common beginnings and endings.
 * Lookups consult both the graph and the spans, suggestions the graph alone. The loader runs a
 * build function once, normally on a detached thread, and publishes the finished set through an
 * atomic pointer.
 */
#include "spellcheck/word_list.h"

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <system_error>
#include <unordered_set>
#include <thread>

#include "platform/os/files.h"
#include "platform/os/process.h"
#include "platform/unicode/unicode.h"
#include "text_analysis/text_analysis.h"

namespace spellcheck {

namespace uni = platform::unicode;

namespace {

// The constructor takes these as they stand, without normalizing or removing duplicates, so each
// entry must be distinct and in lower case. Short words such as "a" are fine here, as the length
// rule applies only to list lines. The order need not be exact ("inspector" stands before
// "inside"), because the constructor sorts a copy.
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
    // Setting bit 0x20 maps "A" (0x41) to "a" (0x61) and leaves lower case alone. Neighbours of
    // the letters stay outside the range: "@" becomes 0x60 and "[" becomes 0x7B.
    if ((c | 0x20) >= 'a' && (c | 0x20) <= 'z')
      buffer.push_back(static_cast<char>(c | 0x20));
    else if (c == '\'')
      buffer.push_back('\'');
  }
  // The result is a view into the buffer, so it holds only until the buffer is next changed.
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

// The word a word list line gives, if any; its text may live in `buffer`.
bool word_of_line(std::string_view line, std::string& buffer, std::string_view& word) {
  if (is_ascii(line)) {
    word = normalize_ascii(line, buffer);
  } else {
    buffer = text_analysis::normalize_word(line);
    // The index walks bytes, and nearest() compares each edge byte with one code point of the
    // query, so a letter of two or more bytes would be measured wrongly.
    if (has_non_ascii_letter(buffer)) return false;
    word = buffer;
  }
  // Drops words of one or two bytes, including lines that normalize to nothing: "ab" goes, "the"
  // stays.
  return word.size() > 2;
}

}  // namespace

std::span<const std::string_view> builtin_words() { return kBuiltinWords; }

// ---- Suggestion index ------------------------------------------------------------

namespace {

// A node of the graph while it is made: whether a word ends there and its
// edges in letter order.
struct Draft {
  bool terminal = false;
  std::vector<std::pair<char, uint32_t>> edges;
  // Compares edges by target number, so two equal branches are recognised only if their children
  // have already been merged. That is why nodes are closed from the deepest up.
  bool operator==(const Draft&) const = default;
};

}  // namespace

// Expects words in ascending byte order and an index that is still empty, since it appends to the
// arrays and adds to the counters. Without words the arrays stay empty, which the queries test
// for.
template <class Words>
void SuggestionIndex::build(const Words& sorted_words) {
  if (sorted_words.size() == 0) return;
  // Made as a trie along each word. Once the words have left a branch (they
  // come in byte order), its nodes are closed from the deepest up: a node
  // equal to one closed before (the same word end, the same edges to the
  // same nodes) gives way to it, else it is kept.
  std::vector<Draft> drafts(1);  // the root first
  std::vector<uint32_t> spare;   // nodes that gave way, to be used again
  auto hash = [&drafts](uint32_t id) noexcept {
    const Draft& d = drafts[id];
    uint64_t h = d.terminal ? 1 : 0;
    for (const auto& [letter, to] : d.edges)
      h = (h * 0x9E3779B97F4A7C15u) ^ (uint64_t{static_cast<unsigned char>(letter)} << 32 | to);
    return static_cast<size_t>(h ^ (h >> 29));
  };
  auto equal = [&drafts](uint32_t a, uint32_t b) noexcept { return drafts[a] == drafts[b]; };
  // Holds node numbers, and hashes and compares the drafts behind them. A draft must therefore not
  // change while its number is in here; a node enters only after it has left the open path.
  std::unordered_set<uint32_t, decltype(hash), decltype(equal)> closed(64, hash, equal);
  std::vector<uint32_t> path{0};  // the open nodes along the last word, the root first
  auto close_below = [&](size_t depth) {
    // Leaves path[0] to path[depth] open. With "cat" followed by "cot" the common length is 1, so
    // the nodes after "cat" and "ca" are closed while the root and the "c" node stay open.
    while (path.size() > depth + 1) {
      const uint32_t node = path.back();
      path.pop_back();
      const auto [kept, fresh] = closed.insert(node);
      if (fresh) continue;
      // The parent is still open and its newest edge is the one that led to this node, so only
      // that edge has to be redirected. Nothing else points to the node, which can then be emptied
      // and reused.
      drafts[path.back()].edges.back().second = *kept;
      drafts[node].terminal = false;
      drafts[node].edges.clear();
      spare.push_back(node);
    }
  };
  std::string_view before;
  for (size_t i = 0; i < sorted_words.size(); ++i) {
    const std::string_view word = sorted_words[i];
    size_t common = 0;
    while (common < word.size() && common < before.size() && word[common] == before[common]) ++common;
    close_below(common);
    for (size_t k = common; k < word.size(); ++k) {
      uint32_t node = 0;
      if (!spare.empty()) {
        node = spare.back();
        spare.pop_back();
      } else {
        node = static_cast<uint32_t>(drafts.size());
        drafts.emplace_back();
      }
      // Byte order of the input means that each new edge sorts after the parent's earlier ones, so
      // edges need no sorting.
      drafts[path.back()].edges.emplace_back(word[k], node);
      path.push_back(node);
    }
    // A repeated word ends at a node already marked, so it is not counted twice. The empty word is
    // skipped, which leaves the root unmarked.
    if (!word.empty() && !drafts[path.back()].terminal) {
      drafts[path.back()].terminal = true;
      ++word_count_;
    }
    longest_ = std::max(longest_, word.size());
    before = word;
  }
  close_below(0);

  // The nodes reached from the root, numbered as a walk by levels meets them.
  constexpr uint32_t kUnseen = UINT32_MAX;
  // Spare drafts are not reachable from the root, so they keep kUnseen and do not reach the final
  // arrays.
  std::vector<uint32_t> number(drafts.size(), kUnseen);
  std::vector<uint32_t> order{0};
  number[0] = 0;
  size_t edges = 0;
  // The list grows while it is walked, hence the index loop. Each node is entered once, even when
  // several edges lead to it.
  for (size_t i = 0; i < order.size(); ++i) {
    for (const auto& [letter, to] : drafts[order[i]].edges) {
      ++edges;
      if (number[to] != kUnseen) continue;
      number[to] = static_cast<uint32_t>(order.size());
      order.push_back(to);
    }
  }
  first_edge_.reserve(order.size() + 1);
  terminal_.reserve(order.size());
  edge_letters_.reserve(edges);
  edge_targets_.reserve(edges);
  for (const uint32_t node : order) {
    // The edges of node n occupy first_edge_[n] up to, but not including, first_edge_[n + 1].
    // "cat" and "cot" share the node after their vowel, so four nodes remain and first_edge_
    // becomes 0, 1, 3, 4, 4.
    first_edge_.push_back(static_cast<uint32_t>(edge_letters_.size()));
    terminal_.push_back(drafts[node].terminal);
    for (const auto& [letter, to] : drafts[node].edges) {
      edge_letters_.push_back(letter);
      edge_targets_.push_back(number[to]);
    }
  }
  // The closing entry gives the last node an end, so queries can read node + 1 without a special
  // case.
  first_edge_.push_back(static_cast<uint32_t>(edge_letters_.size()));
}

SuggestionIndex::SuggestionIndex(const std::vector<std::string>& sorted_words) { build(sorted_words); }

bool SuggestionIndex::contains(std::string_view word) const {
  if (terminal_.empty()) return false;
  uint32_t node = 0;
  for (char c : word) {
    uint32_t edge = first_edge_[node];
    const uint32_t end = first_edge_[node + 1];
    while (edge < end && edge_letters_[edge] != c) ++edge;
    if (edge == end) return false;
    node = edge_targets_[edge];
  }
  // Following every letter is not enough: with only "cat" stored, "ca" reaches a node where no
  // word ends.
  return terminal_[node];
}

std::vector<std::string> SuggestionIndex::words() const {
  std::vector<std::string> out;
  if (terminal_.empty()) return out;
  out.reserve(word_count_);
  std::string path;
  struct Frame {
    uint32_t next, end;  // the edges of this depth still to follow
  };
  // The stack is one longer than the path, because the root's frame has no letter. That is why the
  // path may be empty when the last frame is popped.
  std::vector<Frame> stack{{first_edge_[0], first_edge_[1]}};
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.next == top.end) {
      stack.pop_back();
      if (!path.empty()) path.pop_back();
      continue;
    }
    // Everything needed from the frame is taken here, as the push below may move the stack's
    // storage and leave the reference dangling.
    const uint32_t edge = top.next++;
    const uint32_t child = edge_targets_[edge];
    path.push_back(edge_letters_[edge]);
    // A word is emitted before its longer continuations, and edges run in letter order, so the
    // result is in byte order; finish() relies on this when merging.
    if (terminal_[child]) out.push_back(path);
    stack.push_back({first_edge_[child], first_edge_[child + 1]});
  }
  return out;
}

std::vector<std::string> SuggestionIndex::nearest(std::string_view word, size_t max_distance, size_t limit) const {
  const std::vector<char32_t> query = uni::to_code_points(word);
  const size_t m = query.size();
  // Each surplus letter of the query costs at least one deletion, so no word can be within the
  // bound. The test also keeps a huge query from sizing the table.
  if (terminal_.empty() || m > longest_ + max_distance) return {};
  const size_t width = m + 1;
  // One row of the distance table per trie level: rows[k] compares the
  // first k letters of the trie path with every prefix of the query.
  std::vector<uint32_t> rows((longest_ + 1) * width);
  // Against the empty path, a query prefix of j letters is j edits away.
  for (size_t j = 0; j <= m; ++j) rows[j] = static_cast<uint32_t>(j);
  std::string path;
  std::vector<std::pair<uint32_t, std::string>> found;  // in byte order, as the walk goes

  struct Frame {
    uint32_t next, end;  // the edges of this depth still to follow
  };
  std::vector<Frame> stack{{first_edge_[0], first_edge_[1]}};
  const auto bound = static_cast<uint32_t>(max_distance);
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.next == top.end) {
      stack.pop_back();
      if (!path.empty()) path.pop_back();
      continue;
    }
    const uint32_t edge = top.next++;
    const uint32_t child = edge_targets_[edge];
    const auto letter = static_cast<char32_t>(static_cast<unsigned char>(edge_letters_[edge]));
    const size_t depth = stack.size();  // the child's depth
    // The walk goes depth first, so the parent's row is still intact here; only siblings and their
    // branches overwrite the rows below it.
    const uint32_t* above = &rows[(depth - 1) * width];
    uint32_t* row = &rows[depth * width];
    row[0] = static_cast<uint32_t>(depth);
    uint32_t smallest = row[0];
    for (size_t j = 1; j <= m; ++j) {
      const uint32_t substitute = above[j - 1] + (query[j - 1] == letter ? 0u : 1u);
      row[j] = std::min({above[j] + 1, row[j - 1] + 1, substitute});
      smallest = std::min(smallest, row[j]);
    }
    if (terminal_[child] && row[m] <= bound) found.emplace_back(row[m], path + edge_letters_[edge]);
    // The smallest value of a row cannot fall further down the branch, so a row wholly above the
    // bound rules out all words beneath it. For "cat" with bound 1, the path "do" has the row 2,
    // 2, 2, 3, and "dog" is given up without looking at its "g".
    if (smallest <= bound && first_edge_[child] != first_edge_[child + 1]) {
      path.push_back(edge_letters_[edge]);
      stack.push_back({first_edge_[child], first_edge_[child + 1]});
    }
  }
  // Stability keeps words of equal distance in byte order, so the cut at the limit is predictable.
  std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::string> out;
  for (size_t i = 0; i < found.size() && i < limit; ++i) out.push_back(std::move(found[i].second));
  return out;
}

// ---- The word set ------------------------------------------------------------------

FallbackWords::FallbackWords() {
  // contains() searches the pending spans by bisection, so they must be in byte order from the
  // start.
  std::vector<std::string_view> builtin(std::begin(kBuiltinWords), std::end(kBuiltinWords));
  std::sort(builtin.begin(), builtin.end());
  for (std::string_view w : builtin) append_pending(w, pending_);
}

void FallbackWords::append_pending(std::string_view w, std::vector<WordAt>& to) {
  // Spans are offsets and not pointers because the text buffer may move as it grows.
  to.push_back({static_cast<uint32_t>(pending_text_.size()), static_cast<uint32_t>(w.size())});
  pending_text_.append(w);
}

bool FallbackWords::contains(std::string_view normalized) const {
  if (index_.contains(normalized)) return true;
  auto at = std::lower_bound(pending_.begin(), pending_.end(), normalized,
                             [this](WordAt w, std::string_view text) { return word(w) < text; });
  return at != pending_.end() && word(*at) == normalized;
}

size_t FallbackWords::add_list(std::string_view text) {
  std::vector<WordAt> added;
  // Room for one word per line, a last line without a newline, and the words already pending.
  added.reserve(static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) + 1 + pending_.size());
  pending_text_.reserve(pending_text_.size() + text.size());
  std::string buffer;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // The word may lie in the buffer that the next line overwrites, so its bytes are copied at
    // once.
    if (std::string_view w; word_of_line(line, buffer, w)) append_pending(w, added);
    start = end + 1;
  }
  // Counted before duplicates go, so the result is the number of accepted lines and not of new
  // words.
  const size_t lines = added.size();
  // Keeps the pending words and the index disjoint. The bytes of dropped words stay in the text
  // buffer until finish().
  std::erase_if(added, [this](WordAt w) { return index_.contains(word(w)); });
  added.insert(added.end(), pending_.begin(), pending_.end());
  auto by_bytes = [this](WordAt a, WordAt b) { return word(a) < word(b); };
  std::sort(added.begin(), added.end(), by_bytes);
  added.erase(std::unique(added.begin(), added.end(), [this](WordAt a, WordAt b) { return word(a) == word(b); }),
              added.end());
  pending_ = std::move(added);
  return lines;
}

void FallbackWords::finish() {
  if (index_.word_count() > 0) {
    const auto middle = static_cast<std::ptrdiff_t>(pending_.size());
    // The graph can only be built from a complete sorted list, so the words of the old index are
    // spelled out again behind the pending ones. Both runs are sorted, and a merge is enough.
    for (const std::string& w : index_.words()) append_pending(w, pending_);
    std::inplace_merge(pending_.begin(), pending_.begin() + middle, pending_.end(),
                       [this](WordAt a, WordAt b) { return word(a) < word(b); });
  }
  // Lets build() read the spans as a sorted list of words without a string being made for each.
  struct Sorted {
    const FallbackWords& set;
    size_t size() const { return set.pending_.size(); }
    std::string_view operator[](size_t i) const { return set.word(set.pending_[i]); }
  };
  // Built apart from the current index because build() needs an empty one. The spans and their
  // text must live until it is done, so they are released last.
  SuggestionIndex built;
  built.build(Sorted{*this});
  index_ = std::move(built);
  // Their storage too (a string assigned an empty one keeps its own).
  std::vector<WordAt>().swap(pending_);
  std::string().swap(pending_text_);
}

FallbackWords load_fallback_words(std::span<const std::string_view> paths) {
  FallbackWords words;
  for (std::string_view path : paths) {
    std::error_code error;
    // With the error code, a path that cannot be examined gives false instead of an exception, and
    // the next one is tried.
    if (!std::filesystem::is_regular_file(std::filesystem::path(path), error)) continue;
    auto text = platform::os::read_file_capped(std::string(path), kMaxWordListBytes);
    if (!text || !uni::is_valid_utf8(*text)) continue;
    // The first readable list ends the search even if it yields no word; the flag then stays
    // false.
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
  // The closure copies the shared pointer, so the state outlives a source that is destroyed while
  // its thread still runs. Later calls do nothing, and calls made at the same time wait until the
  // first has returned.
  std::call_once(shared_->started, [shared = shared_] {
    shared->was_started.store(true, std::memory_order_release);
    auto run = [shared] {
      platform::os::lower_current_thread_priority();
      auto words = std::make_unique<const FallbackWords>(shared->build());
      {
        // Publishing under the mutex closes the gap between a waiter's check and its sleep, where
        // a notification could otherwise be lost.
        std::lock_guard lock(shared->mutex);
        // Moving the owner on the next line does not move the set, so this address stays valid.
        // The release order lets a reader that loads the pointer see the finished set.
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

// Null until the set is complete; it takes no lock and does not wait.
const FallbackWords* WordListSource::ready() const { return shared_->built.load(std::memory_order_acquire); }

const FallbackWords& WordListSource::wait() {
  // Starting here means that a wait cannot hang on a loader nobody started.
  start();
  if (const FallbackWords* words = ready()) return *words;
  std::unique_lock lock(shared_->mutex);
  // The condition is checked before sleeping and after every wake-up, which covers a set finished
  // in the meantime and spurious wake-ups.
  shared_->done.wait(lock, [&] { return shared_->built.load(std::memory_order_acquire) != nullptr; });
  return *shared_->words;
}

}  // namespace spellcheck
