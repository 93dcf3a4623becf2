// Bare web addresses, scheme links and e-mail addresses in plain text.
#include <algorithm>

#include "nuv_document/lib.h"
#include "nuv_document/text_util.h"
#include "nuv_document/work_count.h"

namespace nuv_document {

namespace {

using detail::decode_at;
using detail::decode_before;
using detail::is_ascii_alnum;
using detail::is_white;

bool is_local_char(unsigned char c) { return is_ascii_alnum(c) || c == '+' || c == '-' || c == '.' || c == '_'; }
bool is_domain_char(unsigned char c) { return is_ascii_alnum(c) || c == '-' || c == '.' || c == '_'; }
bool is_label_char(unsigned char c) { return is_ascii_alnum(c) || c == '_' || c == '-'; }

// Every label non-empty and of label characters; at least two labels.
bool valid_labels(std::string_view host, bool last_two_without_underscore) {
  std::size_t count = 0;
  std::string_view before_last;
  std::string_view last;
  std::size_t from = 0;
  while (true) {
    std::size_t dot = host.find('.', from);
    std::string_view label = host.substr(from, dot == std::string_view::npos ? std::string_view::npos : dot - from);
    if (label.empty()) return false;
    for (char c : label)
      if (!is_label_char(static_cast<unsigned char>(c))) return false;
    before_last = last;
    last = label;
    ++count;
    if (dot == std::string_view::npos) break;
    from = dot + 1;
  }
  if (count < 2) return false;
  if (last_two_without_underscore &&
      (before_last.find('_') != std::string_view::npos || last.find('_') != std::string_view::npos))
    return false;
  return true;
}

// The matches found so far, which never overlap. Each search of the text
// (web addresses, each scheme, bare e-mail addresses) adds its matches in the
// order of their start, so a candidate is checked against the matches of the
// earlier searches by a cursor that only moves forward, and against those of
// its own search by the end of the last one.
class Matches {
 public:
  explicit Matches(std::vector<Autolink>& list) : list_(list) {}

  // Starts the next search; its candidates come in the order of their start.
  void next_search() {
    std::size_t from = earlier_.size();
    for (std::size_t i = own_from_; i < list_.size(); ++i) earlier_.push_back(list_[i].range);
    auto before = [](const TextRange& a, const TextRange& b) { return a.start < b.start; };
    std::inplace_merge(earlier_.begin(), earlier_.begin() + static_cast<std::ptrdiff_t>(from), earlier_.end(), before);
    detail::count_steps(earlier_.size());
    own_from_ = list_.size();
    cursor_ = 0;
    own_end_ = 0;
  }
  // A match of this search already covers `at`.
  bool covered(std::size_t at) const { return at < own_end_; }
  bool overlaps(std::size_t s, std::size_t e) {
    while (cursor_ < earlier_.size() && earlier_[cursor_].end <= s) {
      ++cursor_;
      detail::count_steps(1);
    }
    if (cursor_ < earlier_.size() && earlier_[cursor_].start < e) return true;
    return s < own_end_;
  }
  void add(std::string url, std::size_t s, std::size_t e) {
    if (overlaps(s, e)) return;
    list_.push_back(Autolink{std::move(url), TextRange{s, e}});
    own_end_ = e;
  }

 private:
  std::vector<Autolink>& list_;
  std::vector<TextRange> earlier_;  // matches of the earlier searches, by start
  std::size_t own_from_ = 0;        // where this search's matches begin in `list_`
  std::size_t cursor_ = 0;          // the first match of `earlier_` that may reach past a candidate
  std::size_t own_end_ = 0;         // the end of this search's last match
};

// The first white space or "<" at or after `from`, a character boundary.
std::size_t run_end(std::string_view text, std::size_t from) {
  std::size_t i = from;
  while (i < text.size()) {
    auto d = decode_at(text, i);
    if (is_white(d.c) || d.c == '<') break;
    i += d.len;
  }
  detail::count_steps(i - from);
  return i;
}

// `stop`: where the run of the text that holds `p` ends (run_end).
std::optional<std::size_t> web_match_end(std::string_view text, std::size_t p, std::size_t prefix, std::size_t stop) {
  if (p > 0) {
    auto before = decode_before(text, p);
    if (!(is_white(before.c) || before.c == '(' || before.c == '*' || before.c == '_' || before.c == '~'))
      return std::nullopt;
  }
  std::size_t e = stop;
  while (e > p && std::string_view("!*,.:?_~").find(text[e - 1]) != std::string_view::npos) --e;
  if (e > p && text[e - 1] == ')') {
    detail::count_steps(e - p);
    std::size_t open = 0, close = 0;
    for (std::size_t i = p; i < e; ++i) {
      if (text[i] == '(') ++open;
      else if (text[i] == ')') ++close;
    }
    while (open < close && e > p && text[e - 1] == ')') {
      --e;
      --close;
    }
  }
  if (e > p && text[e - 1] == ';') {
    detail::count_steps(e - p);
    std::size_t amp = text.substr(p, e - p).rfind('&');
    if (amp != std::string_view::npos) {
      amp += p;
      bool all = amp + 1 < e - 1;
      for (std::size_t i = amp + 1; i < e - 1 && all; ++i) all = is_ascii_alnum(static_cast<unsigned char>(text[i]));
      if (all) e = amp;
    }
  }
  if (e <= p + prefix) return std::nullopt;
  std::size_t host_start = p + prefix;
  std::size_t host_end = host_start;
  while (host_end < e && std::string_view("/?:#").find(text[host_end]) == std::string_view::npos) ++host_end;
  detail::count_steps(host_end - host_start);
  if (!valid_labels(text.substr(host_start, host_end - host_start), true)) return std::nullopt;
  return e;
}

}  // namespace

std::optional<std::size_t> match_email_address(std::string_view text, std::size_t start) {
  std::size_t i = start;
  while (i < text.size() && is_local_char(static_cast<unsigned char>(text[i]))) ++i;
  if (i == start || i >= text.size() || text[i] != '@') return std::nullopt;
  std::size_t d0 = ++i;
  while (i < text.size() && is_domain_char(static_cast<unsigned char>(text[i]))) ++i;
  std::size_t d1 = i;
  while (d1 > d0 && text[d1 - 1] == '.') --d1;
  std::string_view domain = text.substr(d0, d1 - d0);
  if (domain.empty() || domain.back() == '-' || domain.back() == '_') return std::nullopt;
  if (!valid_labels(domain, false)) return std::nullopt;
  return d1;
}

std::vector<Autolink> find_autolinks(std::string_view text) {
  std::vector<Autolink> out;
  find_autolinks(text, out);
  return out;
}

void find_autolinks(std::string_view text, std::vector<Autolink>& out) {
  out.clear();
  Matches m{out};
  // Web addresses start with "www.", "http://" or "https://": the places of
  // "www." and of "://" give them in order, without a look at every byte.
  // "www." is found from its dot and the scheme links from their colon, as
  // both characters are rarer in text than the letters.
  auto find_www = [&](std::size_t from) {
    for (std::size_t dot = text.find('.', from + 3); dot != std::string_view::npos; dot = text.find('.', dot + 1))
      if (text.substr(dot - 3, 3) == "www") return dot - 3;
    return std::string_view::npos;
  };
  const bool has_colon = text.find(':') != std::string_view::npos;
  m.next_search();
  std::size_t stop = 0;  // the end of the run of the last candidate
  std::size_t www = find_www(0);
  std::size_t scheme_end = has_colon ? text.find("://") : std::string_view::npos;
  while (www != std::string_view::npos || scheme_end != std::string_view::npos) {
    std::size_t p = std::string_view::npos;
    std::size_t prefix = 0;
    if (www != std::string_view::npos && (scheme_end == std::string_view::npos || www < scheme_end)) {
      p = www;
      prefix = 4;
      www = find_www(www + 1);
    } else {
      if (scheme_end >= 5 && text.substr(scheme_end - 5, 5) == "https") {
        p = scheme_end - 5;
        prefix = 8;
      } else if (scheme_end >= 4 && text.substr(scheme_end - 4, 4) == "http") {
        p = scheme_end - 4;
        prefix = 7;
      }
      scheme_end = text.find("://", scheme_end + 1);
      if (p == std::string_view::npos) continue;
    }
    detail::count_steps(1);
    // A candidate inside a match overlaps it.
    if (m.covered(p)) continue;
    // Candidates come in order: the run of one is that of the one before
    // while that ends after it.
    if (stop <= p) stop = run_end(text, p);
    if (auto e = web_match_end(text, p, prefix, stop)) {
      std::string url = prefix == 4 ? "http://" : "";
      url.append(text.substr(p, *e - p));
      m.add(std::move(url), p, *e);
    }
  }
  for (std::string_view scheme : {std::string_view("mailto:"), std::string_view("xmpp:")}) {
    if (!has_colon) break;  // both schemes end with one
    m.next_search();
    const std::string_view name = scheme.substr(0, scheme.size() - 1);
    for (std::size_t colon = text.find(':'); colon != std::string_view::npos; colon = text.find(':', colon + 1)) {
      if (colon < name.size() || text.substr(colon - name.size(), name.size()) != name) continue;
      std::size_t s = colon - name.size();
      if (s > 0 && is_local_char(static_cast<unsigned char>(text[s - 1]))) continue;
      auto end = match_email_address(text, s + scheme.size());
      if (!end) continue;
      std::size_t e = *end;
      if (scheme == "xmpp:" && e < text.size() && text[e] == '/') {
        std::size_t r = e + 1;
        while (r < text.size() && (is_ascii_alnum(static_cast<unsigned char>(text[r])) || text[r] == '@' || text[r] == '.'))
          ++r;
        if (r > e + 1) e = r;
      }
      m.add(std::string(text.substr(s, e - s)), s, e);
    }
  }
  m.next_search();
  for (std::size_t at = text.find('@'); at != std::string_view::npos; at = text.find('@', at + 1)) {
    if (at == 0 || !is_local_char(static_cast<unsigned char>(text[at - 1]))) continue;
    std::size_t s = at;
    while (s > 0 && is_local_char(static_cast<unsigned char>(text[s - 1]))) --s;
    auto end = match_email_address(text, s);
    if (!end || *end <= at) continue;
    std::string url;
    url.reserve(7 + (*end - s));
    url += "mailto:";
    url.append(text.substr(s, *end - s));
    m.add(std::move(url), s, *end);
  }
  auto before = [](const Autolink& a, const Autolink& b) {
    return a.range.start != b.range.start ? a.range.start < b.range.start : a.range.end < b.range.end;
  };
  if (!std::is_sorted(out.begin(), out.end(), before)) std::stable_sort(out.begin(), out.end(), before);
}

}  // namespace nuv_document
