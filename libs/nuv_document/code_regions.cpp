#include "nuv_document/code_regions.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "nuv_document/lib.h"
#include "nuv_document/parse_internal.h"
#include "nuv_document/text_util.h"
#include "platform/markdown/markdown.h"

namespace nuv_document::code_regions {

namespace md = platform::markdown;

std::vector<FencedCodeRegion> fenced_code_regions(std::string_view source, bool full_syntax) {
  return scan_code_regions(source, full_syntax).regions;
}

namespace {

// Gathers the code blocks and raw blocks from the events as they come: the
// events of a long text are never held all at once. Each block found is
// noted with the start of the top-level block it lies in.
class RegionSink final : public md::EventSink {
 public:
  RegionSink(std::string_view source, std::size_t offset, CodeRegionScan& scan)
      : source_(source), offset_(offset), scan_(scan) {}

  void on_event(const md::Event& ev) override {
    std::size_t s = ev.start + offset_, e = ev.end + offset_;
    if (depth_ == 0) {
      before_last_ = last_end_;
      last_top_ = top_ = s;
    }
    if (ev.type == md::EventType::kStart) ++depth_;
    if (ev.type == md::EventType::kEnd && depth_ > 0) --depth_;
    if (depth_ == 0) last_end_ = e;
    if (ev.type == md::EventType::kStart && (ev.tag == md::Tag::kHtmlBlock || ev.tag == md::Tag::kMetadataBlock)) {
      scan_.raw_blocks.push_back({s, e});
      raw_tops_.push_back(top_);
    } else if (ev.type == md::EventType::kStart && ev.tag == md::Tag::kCodeBlock) {
      open_.emplace();
      if (ev.fenced) open_->info = std::string(ev.text);
      open_->range = {s, e};
      std::size_t nl = source_.substr(s, e - s).find('\n');
      content_end_ = nl == std::string_view::npos ? e : s + nl + 1;
    } else if (ev.type == md::EventType::kText && open_) {
      std::size_t old_len = open_->code.size();
      open_->code.append(ev.text);
      if (detail::is_char_boundary(source_, s) && detail::is_char_boundary(source_, e) &&
          source_.substr(s, e - s) == ev.text) {
        // A line that follows on from the last one both in the code and in
        // the source lengthens it: a fenced block's lines make one segment.
        std::vector<CodeSegment>& segments = open_->segments;
        if (!segments.empty() && segments.back().code_end == old_len && segments.back().source_end == s) {
          segments.back().code_end = open_->code.size();
          segments.back().source_end = e;
        } else {
          segments.push_back(CodeSegment{old_len, open_->code.size(), s, e});
        }
      }
      content_end_ = e;
    } else if (ev.type == md::EventType::kEnd && ev.tag == md::Tag::kCodeBlock && open_) {
      if (open_->info) {
        std::size_t bs = open_->range.start, be = open_->range.end;
        std::size_t nl = source_.substr(bs, be - bs).find('\n');
        std::size_t line_end = nl == std::string_view::npos ? be : bs + nl + 1;
        open_->fence_ranges.push_back({bs, line_end});
        if (content_end_ < be) open_->fence_ranges.push_back({content_end_, be});
      }
      // Held for as long as the text is shown: without the room grown for more.
      open_->code.shrink_to_fit();
      open_->segments.shrink_to_fit();
      scan_.regions.push_back(std::move(*open_));
      region_tops_.push_back(top_);
      open_.reset();
    }
  }

  // Moves what was found in top-level blocks starting before `before` to
  // `out` (everything when none is given).
  void take(CodeRegionScan& out, std::optional<std::size_t> before) {
    for (std::size_t i = 0; i < scan_.regions.size(); ++i)
      if (!before || region_tops_[i] < *before) out.regions.push_back(std::move(scan_.regions[i]));
    for (std::size_t i = 0; i < scan_.raw_blocks.size(); ++i)
      if (!before || raw_tops_[i] < *before) out.raw_blocks.push_back(scan_.raw_blocks[i]);
  }
  // Where the last top-level block read starts (none before the first),
  // where the one before it ends (none when it is the first) and where the
  // last one that ended ends.
  std::optional<std::size_t> last_top() const { return last_top_; }
  std::optional<std::size_t> before_last() const { return before_last_; }
  std::optional<std::size_t> last_end() const { return last_end_; }

 private:
  std::string_view source_;
  std::size_t offset_;
  CodeRegionScan& scan_;
  std::optional<FencedCodeRegion> open_;
  std::size_t content_end_ = 0;
  std::size_t depth_ = 0;
  std::size_t top_ = 0;
  std::optional<std::size_t> last_top_, before_last_, last_end_;
  std::vector<std::size_t> region_tops_, raw_tops_;
};

// Reads `text`, the stretch of `source` from `offset` on, and moves to `out`
// what lies in its top-level blocks starting before the last one (all of
// them when `whole`); answers where the block before that last one ends
// (none when there is no such block). A long stretch is read in parts side
// by side.
std::optional<std::size_t> scan_stretch(std::string_view source, std::size_t offset, std::string_view text,
                                        md::Options options, bool whole, CodeRegionScan& out) {
  const std::size_t wanted = parts::part_count(text.size());
  std::vector<CodeRegionScan> part_scans(1);
  std::vector<std::unique_ptr<RegionSink>> sinks;
  if (wanted < 2) {
    sinks.push_back(std::make_unique<RegionSink>(source, offset, part_scans[0]));
    md::parse(text, options, *sinks[0]);
  } else {
    md::parse_in_parts(text, options, wanted, [&](std::size_t index, std::size_t count) -> md::EventSink& {
      if (sinks.empty()) part_scans.resize(count), sinks.resize(count);
      sinks[index] = std::make_unique<RegionSink>(source, offset, part_scans[index]);
      return *sinks[index];
    }, parts::settings().threads);
  }
  std::optional<std::size_t> last, before_last, last_end;
  for (const auto& sink : sinks) {
    if (!sink->last_top()) continue;
    before_last = sink->before_last() ? sink->before_last() : last_end;
    last = sink->last_top();
    last_end = sink->last_end();
  }
  for (const auto& sink : sinks) sink->take(out, whole ? std::nullopt : last);
  return before_last;
}

}  // namespace

CodeRegionScan scan_code_regions(std::string_view source, bool full_syntax) {
  std::string_view body = split_front_matter(source).body;
  const std::size_t offset = source.size() - body.size();
  CodeRegionScan scan;
  if (offset > 0) scan.raw_blocks.push_back({0, offset});
  const md::Options options = full_syntax ? md::kExtended : md::kPlain;
  const std::size_t stretch = std::max<std::size_t>(parts::settings().stretch_bytes, 1);
  // A long body is read a stretch at a time, each ending at a line's end.
  // A top-level block, once the next has begun, reads the same whatever
  // follows, so each stretch keeps what lies in blocks before its last one,
  // and the next stretch starts at the line after the one before it. A
  // stretch holding only one block grows until it holds two or reaches the
  // end.
  std::size_t from = 0, want = stretch;
  while (true) {
    std::size_t to = body.size();
    if (body.size() - from > want) {
      const std::size_t nl = body.find('\n', from + want);
      if (nl != std::string_view::npos) to = nl + 1;
    }
    const bool whole = to == body.size();
    const auto ended = scan_stretch(source, offset + from, body.substr(from, to - from), options, whole, scan);
    if (whole) break;
    // The next stretch starts with the line after the block before the last
    // one: where the last one starts in its events can lie past what began
    // it (an indent, link definitions).
    std::size_t next = 0;
    if (ended && *ended > offset) {
      const std::size_t nl = body.find('\n', *ended - offset - 1);
      next = nl == std::string_view::npos ? body.size() : nl + 1;
    }
    if (next <= from) {
      want *= 2;
      continue;
    }
    from = next;
    want = stretch;
  }
  scan.regions.shrink_to_fit();
  return scan;
}

namespace {

bool refused_language(std::string_view language) {
  for (std::size_t i = 0; i < language.size();) {
    auto d = detail::decode_at(language, i);
    if (d.c <= 32 || detail::is_white(d.c) || d.c == '`' || (d.c >= 0x7E && d.c <= 0x9F)) return true;
    i += d.len;
  }
  return detail::ascii_lower(language) == "mermaid";
}

}  // namespace

std::optional<CodeLanguageChange> change_code_language(std::string_view source, std::size_t block_start,
                                                       std::string_view language, bool full_syntax) {
  if (refused_language(language)) return std::nullopt;
  auto regions = fenced_code_regions(source, full_syntax);
  const FencedCodeRegion* region = nullptr;
  std::size_t index = 0;
  for (; index < regions.size(); ++index) {
    if (regions[index].range.start == block_start) {
      region = &regions[index];
      break;
    }
  }
  if (region == nullptr || !region->info || region->fence_ranges.empty()) return std::nullopt;
  TextRange fence_line = region->fence_ranges.front();
  std::string_view line = source.substr(fence_line.start, fence_line.end - fence_line.start);
  if (line.empty() || (line[0] != '`' && line[0] != '~')) return std::nullopt;
  std::size_t fence = line.find_first_not_of(line[0]);
  if (fence == std::string_view::npos) fence = line.size();
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
  std::size_t at = std::min(fence, line.size());
  while (at < line.size()) {
    auto d = detail::decode_at(line, at);
    if (!detail::is_white(d.c)) break;
    at += d.len;
  }
  std::size_t word_end = at;
  while (word_end < line.size()) {
    auto d = detail::decode_at(line, word_end);
    if (detail::is_white(d.c)) break;
    word_end += d.len;
  }
  if (region->info->empty()) word_end = at;
  CodeLanguageChange change{{fence_line.start + at, fence_line.start + word_end}, std::string(language)};
  std::string changed(source.substr(0, change.range.start));
  changed += language;
  changed += source.substr(change.range.end);
  auto after = fenced_code_regions(changed, full_syntax);
  if (after.size() != regions.size()) return std::nullopt;
  for (std::size_t i = 0; i < after.size(); ++i)
    if (after[i].code != regions[i].code) return std::nullopt;
  if (!after[index].info || info_first_word(*after[index].info) != language) return std::nullopt;
  return change;
}

}  // namespace nuv_document::code_regions
